#include "rtsp/session/client_registry.h"

#include <map>

#include "rtsp/session/dovra_rtsp_command_handler.h"

namespace rtsp_session {
namespace {

using Registry = std::map<const transport::TransportRTSPClient*, DovraRtspCommandHandler*>;

Registry& Entries() {
  static Registry entries;
  return entries;
}

}  // namespace

DovraRtspCommandHandler* FindDriver(const transport::TransportRTSPClient* client) {
  if (client == nullptr) return nullptr;
  const auto found = Entries().find(client);
  return found == Entries().end() ? nullptr : found->second;
}

void RegisterClient(const transport::TransportRTSPClient* client, DovraRtspCommandHandler* driver) {
  if (client != nullptr) Entries().try_emplace(client, driver);
}

void UnregisterClient(const transport::TransportRTSPClient* client) { Entries().erase(client); }

void DropEntryOfStream(std::uint32_t device_number, std::uint32_t channel, std::uint32_t stream_index) {
  Registry& entries = Entries();
  for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
    const DovraRtspCommandHandler& driver = *entry->second;
    if (driver.device_number() == device_number && driver.channel() == channel &&
        driver.stream_index() == stream_index) {
      entries.erase(entry);
      return;
    }
  }
}

}  // namespace rtsp_session
