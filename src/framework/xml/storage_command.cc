#include "framework/xml/storage_command.h"

#include <tinyxml.h>

#include <boost/uuid/string_generator.hpp>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "framework/descriptor/storage_reservation.h"
#include "framework/host/host_interface.h"

namespace corvane::xml {
namespace {

// Gigabytes as a whole signed decimal; 0 when the text is not one or lies outside 0..4294967295.
std::uint32_t ReadGigabytes(const char* text) {
  std::int64_t value = 0;
  const char* end = text + std::strlen(text);
  if (*text == '+') ++text;  // from_chars takes a minus sign only
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || value < 0 || value > UINT32_MAX) return 0;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

void ApplyStorageReservation(const TiXmlElement& reservation, ipcam::ITidepoolPlugIn& storage) {
  const char* guid = reservation.Attribute("GUID");
  const char* gigabytes = reservation.Attribute("ReserveGB");
  if (guid == nullptr || gigabytes == nullptr) return;
  Log(kLogInfo, "Tidepool - Storage reservation GUID %s space %s", guid, gigabytes);

  const std::uint32_t size = ReadGigabytes(gigabytes);
  const boost::uuids::uuid id = boost::uuids::string_generator()(guid);
  const char* tmp_dir = reservation.Attribute("TmpDir");
  const char* out_dir = reservation.Attribute("OutDir");
  if (size != 0 && tmp_dir != nullptr && out_dir != nullptr)
    storage.ReserveStorage(id, tmp_dir, out_dir);
  else
    storage.ReleaseStorage(id);
}

}  // namespace corvane::xml
