#include "camera/input/input_types.h"

#include <tinyxml.h>

#include <algorithm>
#include <optional>

#include "camera/cgi/camera_params.h"
#include "camera/cgi/config_connection.h"
#include "camera/input/input_number.h"

namespace {

constexpr std::int32_t kHostMin = 1;
constexpr std::int32_t kHostMax = 100;
// A camera's plain scale is -halfRange..+halfRange; readings beyond 5 steps are held there.
constexpr std::int32_t kCameraStepLimit = 5;
// The module byte of this plug-in's host address words.
constexpr std::uint32_t kModuleAddress = 0x190000;
constexpr int kLastHourOfWeek = 167;

// Host units per camera step: 100 spread over the camera's 2 x halfRange steps (0 for a range too wide).
std::int64_t HostStep(std::int32_t halfRange) { return kHostMax / (std::int64_t{2} * halfRange); }

}  // namespace

void ImageSetting::SetFromCamera(const std::string& name, const std::string& valueText, bool percent,
                                 std::int32_t range) {
  const std::optional<std::int32_t> number = corvane::input::ParseDecimal(valueText);
  if (!number || range <= 0) return;
  cameraName = SetparamName(name);
  halfRange = range;
  percentMode = percent ? 1 : 0;
  const std::int64_t steps = std::int64_t{range} + std::clamp(*number, -kCameraStepLimit, kCameraStepLimit);
  value = percent ? *number : corvane::input::Saturate(steps * HostStep(range));
}

void ImageSetting::SetFromHost(CHTTPConfigConnection* request, std::int32_t hostValue) {
  value = std::clamp(hostValue, kHostMin, kHostMax);
  if (request == nullptr || cameraName.empty() || halfRange == 0) return;
  if (percentMode != 0) {
    request->AddParam(cameraName.c_str(), value);
    return;
  }
  const std::int64_t step = HostStep(halfRange);
  if (step == 0) return;  // no camera step is that small
  request->AddParam(cameraName.c_str(), corvane::input::Saturate(value / step - halfRange));
}

std::uint32_t StreamAddressWord(std::uint32_t deviceNumber, std::uint32_t streamByte, std::uint32_t context) {
  return kModuleAddress | ((deviceNumber << 8) & 0xFFFF) | (streamByte & 0xFF) | (context << 28);
}

std::unique_ptr<TiXmlElement> WeekSchedule(int record) {
  auto schedule = std::make_unique<TiXmlElement>("Schedule");
  TiXmlElement entry("Entry");
  entry.SetAttribute("FirstHour", 0);
  entry.SetAttribute("LastHour", kLastHourOfWeek);
  entry.SetAttribute("Record", record);
  schedule->InsertEndChild(entry);
  return schedule;
}
