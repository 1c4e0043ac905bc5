// The input's life, its implementation and what it offers the implementations.
#include "camera/input/input.h"

#include <tinyxml.h>

#include <algorithm>

#include "camera/device/address_options.h"
#include "camera/device/device.h"
#include "camera/input/input_impl_factory.h"
#include "camera/input/input_number.h"
#include "framework/events/connection_status.h"
#include "framework/host/host_interface.h"

namespace corvane {

namespace {

constexpr std::int32_t kChannelKind = 2;   // the event identity of a video input's channel
constexpr std::int32_t kDefaultApi = 100;  // cameras that do not name their HTTP API are legacy
constexpr std::int32_t kFirstRtspApi = 301;
// A reported "0301b" is cut to "0301" before it is read as a number, so text after the version
// digits has no part in the choice.
constexpr std::size_t kApiDigits = 4;
constexpr std::int64_t kLargestModelArea = 999999;  // ip7138/ip7139: larger sizes only for MJPEG

// The HTTP API version a camera reports: its first four characters as a number.
std::int32_t ApiVersion(const CameraParams& params) {
  CameraParams::const_iterator at;
  if (!FindParam(params, {"capability_api_httpversion"}, at)) return kDefaultApi;
  return LeadingNumber(std::string_view(at->second).substr(0, kApiDigits));
}

// The device option "support", up to its first white space.
std::string SupportOption(const AddressOptions* options) {
  if (options == nullptr) return {};
  const std::optional<std::string> option = options->Find("support");
  if (!option) return {};
  // Without white space find_first_of gives npos and the whole option is kept; an option that
  // begins with white space gives an empty string, which counts as no preference.
  return option->substr(0, option->find_first_of(" \t\r\n\v\f"));
}

// The option outranks the reported version: "onefw" gives RTSP even to a camera reporting 0200,
// and "legacy" holds even at 0301. Any other text leaves the choice to the version, and a camera
// that reports none counts as 100, below 301, and so gets the legacy kind.
InputImplKind ChooseKind(const CameraParams& params, const AddressOptions* options) {
  const std::string support = SupportOption(options);
  if (support == "onefw") return InputImplKind::kRtsp;
  if (support == "legacy" || ApiVersion(params) < kFirstRtspApi) return InputImplKind::kLegacy;
  return InputImplKind::kRtsp;
}

}  // namespace

// The number in the name is computed in 64 bits, so the largest channel number does not wrap to 0
// when 1 is added. A null owner is accepted and gives device number 0. channelBase is still 0
// here, because the device sets it later.
CInput::CInput(CDevice* owner, std::uint32_t channelNumber, std::uint32_t stream, AddressOptions* addressOptions,
               ResolutionEntry* largest, const std::string& cameraUser, const std::string& cameraPassword,
               const std::string& modelName)
    : device(owner),
      name(modelName + " " + std::to_string(std::uint64_t{channelNumber} + 1)),
      channel(channelNumber),
      streamIndex(stream),
      user(cameraUser),
      password(cameraPassword),
      options(addressOptions),
      maxResolution(largest),
      audio(owner != nullptr ? owner->number() : 0, channelNumber),
      ptz(channelNumber) {
  channelId = {kChannelKind, static_cast<std::int32_t>(owner != nullptr ? owner->number() : 0),
               static_cast<std::int32_t>(channelNumber), static_cast<std::int32_t>(stream)};
  ResetCameraState();  // numbers the windows and makes the mask
}

// The implementation works on the input's public fields, so it is disconnected and released here
// in the body, while those members still exist. Disconnect is called explicitly because impl is a
// shared pointer, and resetting it gives up only this input's reference.
CInput::~CInput() {
  schedule.reset();
  osd.reset();
  digPtz.reset();
  if (impl) impl->Disconnect(false);
  inputSettings.reset();
  streamSettings.reset();
  impl.reset();
}

// The host's codec, size, frame rate and quality values, the pending request maps and the
// implementation are left as they are. The device's largest-resolution record is not lowered
// either, although this input's own list of sizes is emptied.
void CInput::ResetCameraState() {
  cameraGeneration = 0;
  streamMode = 0;
  httpAccessName.clear();
  rtspAccessName.clear();
  rtspAuth = 0;
  rtspPort = kDefaultRtspPort;
  resolutions.clear();
  frameRates.clear();
  privacyMask.Reset(false, 0);
  for (std::size_t i = 0; i < motionWindows.size(); ++i) motionWindows[i].Reset(true, static_cast<std::int32_t>(i));
  restartRequested = 0;
  restartDelayMs = 0;
  // Empty names matter beyond tidiness: ApplyMotionWindows takes a non-empty sensitivityParam to
  // mean one sensitivity for all windows, so a name left from an earlier reading would keep that
  // mode on.
  for (std::string* param : {&codecParam, &resolutionParam, &frameRateParamH265, &frameRateParamH264,
                             &frameRateParamMpeg4, &frameRateParamMjpeg, &qualityParamH265, &qualityParamH264,
                             &qualityParamMpeg4, &qualityParamMjpeg, &sensitivityParam})
    param->clear();
  if (channel == 0) dio.Reset();
  for (ImageSetting* setting : {&brightness, &contrast, &hue, &saturation, &sharpness}) {
    setting->cameraName.clear();
    setting->percentMode = 0;
  }
  forcedFrameRate = 0;
}

// Dropping the implementation also reopens the choice of kind, which CreateImplementation makes
// only while there is none. Until then the forwarders do nothing and PrepareSelect returns -1.
void CInput::SetCredentials(const std::string& cameraUser, const std::string& cameraPassword, std::uint32_t port) {
  user = cameraUser;
  password = cameraPassword;
  httpPort = port;
  Disconnect(false);
  impl.reset();
}

std::uint32_t CInput::MarkPirRule() {
  if (CameraChannel() == 0) dio.pir = 1;
  return CameraChannel();
}

bool CInput::HasPirRule() const { return CameraChannel() == 0 && dio.pir != 0; }

// Later calls keep the existing implementation and only configure it again, even if the parameters
// would now lead to the other kind.
std::int32_t CInput::CreateImplementation(CHTTPConfigConnection* connection, const CameraParams& params, bool* changed,
                                          const std::string& cameraModel) {
  if (!impl) {
    const InputImplKind kind = ChooseKind(params, options);
    impl = CreateInputImpl(kind, *this, maxResolution, model);
    if (!impl) return 0;
    if (streamIndex == 0 && kind == InputImplKind::kRtsp)
      Log(kLogStatus, "(%s) Constructed using RtspInputImpl.", name.c_str());
    else if (streamIndex == 0)
      Log(kLogStatus, "(%s) Constructed using LegacyInputImpl.", name.c_str());
  }
  // Repeated on every call because the name can change without the implementation being told, as
  // in ApplyStreamInput.
  impl->SetName(name);
  const std::int32_t result = impl->Configure(connection, params, changed, cameraModel);

  // Cameras with one sensitivity for all windows of a channel.
  CameraParams::const_iterator at;
  // This follows Configure so that the channel's common value is the last one written to the
  // windows.
  if (FindParam(params, {ParamName("motion_c%u_win_sensitivity", CameraChannel())}, at)) {
    sensitivityParam = SetparamName(at->first);
    const std::int32_t common = LeadingNumber(at->second);
    for (DetectionWindow& window : motionWindows) {
      if (window.sensitivity == common) continue;
      window.sensitivity = common;
      // A disabled window takes the new value silently; only a difference in an enabled one is
      // reported. The flag is raised but never cleared here, so a change noted earlier survives.
      if (window.enabled != 0 && changed != nullptr) *changed = true;
    }
  }
  return result;
}

std::int32_t CInput::PrepareSelect(fd_set* rd, fd_set* wr, fd_set* ex) {
  return impl ? impl->PrepareSelect(rd, wr, ex) : -1;
}

std::int32_t CInput::HandleSelect(fd_set* rd, fd_set* wr, fd_set* ex) {
  return impl ? impl->HandleSelect(rd, wr, ex) : 0;
}

bool CInput::IsConnected() { return impl && impl->IsConnected(); }

void CInput::Disconnect(bool stamp) {
  if (impl) impl->Disconnect(stamp);
}

void CInput::Reconnect() {
  if (impl) impl->Reconnect();
}

void CInput::RequestStream(bool streamRequest, bool outputCommand, std::int32_t number, std::int32_t time,
                           std::int32_t milliseconds, std::int32_t action, bool recordOrAlarm,
                           CHTTPConfigConnection* connection) {
  if (impl)
    impl->RequestStream(streamRequest, outputCommand, number, time, milliseconds, action, recordOrAlarm, connection);
}

void CInput::Service(std::time_t now, CHTTPConfigConnection* connection) {
  if (impl) impl->Service(now, connection);
}

void CInput::OnMotion(bool state, std::time_t time, std::uint16_t milliseconds) {
  if (impl) impl->OnMotion(state, time, milliseconds);
}

// lastStatus is shared with ReportConnectionState, so a status of 1 stored here also silences a
// following report of "connected".
void CInput::SetInputStatus(std::int32_t status) {
  if (status == lastStatus) return;
  lastStatus = status;
  SendChannelStatus(channelId, status);
}

// Repeats are judged by `connected` alone: a second call with another `status` but the same
// `connected` sends nothing. As lastStatus starts at 0, a first report of "not connected" is
// silent too.
void CInput::ReportConnectionState(std::int32_t status, bool connected) {
  const std::int32_t state = connected ? 1 : 0;
  if (state == lastStatus) return;
  lastStatus = state;
  SendChannelConnectionState(channelId, status, connected);
}

// The limits are applied before the loop, so a range of -5 to 5000 inserts 1 to 1000 and a huge
// `to` costs no extra rounds.
void CInput::AddFrameRateRange(std::int32_t from, std::int32_t to) {
  // A camera's numbers are not believed beyond what a camera can do; below 1 there is no frame rate.
  for (std::int32_t rate = std::max(from, 1); rate <= std::min(to, kMaxFrameRate); ++rate) frameRates.insert(rate);
}

void CInput::AddFrameRateTable(const std::int32_t* table, std::int32_t bound) {
  if (table == nullptr) return;
  // The walk stops at the first entry above a limit, which is why the table must ascend: 1, 5, 10,
  // 15, -1 with bound 10 inserts 1, 5 and 10.
  for (; *table != -1 && *table <= bound && *table <= kMaxFrameRate; ++table) frameRates.insert(*table);
}

void CInput::AddStreamCapability(std::int32_t generation, std::int32_t sizeCode, std::int32_t entryWidth,
                                 std::int32_t entryHeight, bool flag, const std::string& cameraValue,
                                 std::int32_t maxFrameRate) {
  // A generation 2 entry with size code 3 is stored under "3", any other under text such as
  // "640x480". ResolutionParam can later send this key as the value.
  const std::string key =
      generation == 2 ? std::to_string(sizeCode) : std::to_string(entryWidth) + "x" + std::to_string(entryHeight);
  resolutions[key] = {channel,     entryWidth,  entryHeight, static_cast<std::uint8_t>(flag ? 1 : 0),
                      cameraValue, maxFrameRate};
  UpdateMaxResolution(entryWidth, entryHeight);
}

// Areas are compared in 64 bits because a product such as 50000 x 50000 overflows 32. An equal
// area keeps the record: 1920x1000 does not replace 1600x1200.
void CInput::UpdateMaxResolution(std::int32_t newWidth, std::int32_t newHeight) {
  if (maxResolution == nullptr) return;
  const std::int64_t area = std::int64_t{newWidth} * newHeight;
  if (area <= std::int64_t{maxResolution->width} * maxResolution->height) return;
  maxResolution->width = newWidth;
  maxResolution->height = newHeight;
}

bool CInput::IsResolutionAllowedForModel(const ResolutionEntry& entry, const std::string& modelName) const {
  return IsResolutionAllowedForModel(entry, modelName, standard);
}

// Codec 0 is MJPEG and has no limit. For other codecs on these two models 1280x720 (921600) passes
// and 1280x1024 (1310720) does not.
bool CInput::IsResolutionAllowedForModel(const ResolutionEntry& entry, const std::string& modelName,
                                         std::uint32_t codec) {
  if (codec == 0 || !(EqualsNoCase(modelName, "ip7138") || EqualsNoCase(modelName, "ip7139"))) return true;
  return std::int64_t{entry.width} * entry.height <= kLargestModelArea;
}

std::map<std::string, ResolutionEntry>::const_iterator CInput::BestResolution(const std::string& modelName) const {
  auto best = resolutions.end();
  std::int64_t bestArea = 0;
  for (auto entry = resolutions.begin(); entry != resolutions.end(); ++entry) {
    if (!IsResolutionAllowedForModel(entry->second, modelName)) continue;
    const std::int64_t area = std::int64_t{entry->second.width} * entry->second.height;
    // The map is ordered by key text, so "1280x720" comes before "640x480", and "later" in a tie
    // means later in that order. The first allowed entry is taken whatever its area.
    if (best == resolutions.end() || area >= bestArea) {
      best = entry;
      bestArea = area;
    }
  }
  return best;
}

std::int32_t CInput::MaxFrameRate() const {
  if (forcedFrameRate != 0) return input::Saturate(forcedFrameRate);
  if (!frameRates.empty()) return *frameRates.rbegin();
  return 1;
}

// The camera's own text wins over the name rules. Otherwise a "video_size" name gets the map key,
// and a resolution name gets width x height. With stream 1, "videoin_c0_s1_resolution" matches and
// could give "640x480"; with stream 2 the same name matches nothing and `value` keeps what the
// caller put there.
void CInput::ResolutionParam(const std::string& paramName, std::string& value, const std::string& key,
                             std::int32_t entryWidth, std::int32_t entryHeight, const std::string& cameraValue,
                             std::int32_t stream) {
  const auto contains = [&paramName](const std::string& part) { return paramName.find(part) != std::string::npos; };
  const std::string size = std::to_string(entryWidth) + "x" + std::to_string(entryHeight);
  if (!cameraValue.empty())
    value = cameraValue;
  else if (contains("video_size"))
    value = key;
  else if (contains("video_resolution") ||
           (contains("videoin_c") && contains("_s" + std::to_string(stream) + "_resolution")))
    value = size;
}

}  // namespace corvane
