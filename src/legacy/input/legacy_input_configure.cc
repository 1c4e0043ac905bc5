// Configure: a camera answer brings the input into line with the camera. The setup reading recognises the
// camera's generation, which chooses the stream (the Stream Mode); the current settings follow under the
// names the camera answered with, for later setparam requests. A fresh reading also sets up the camera's
// digital I/O, audio and watermark; a later answer makes the stream of an enabled input that has none.
#include <string>

#include "camera/cgi/param_candidates.h"
#include "camera/input/input.h"
#include "camera/input/setting_discovery.h"
#include "framework/host/host_interface.h"
#include "legacy/input/legacy_input_impl.h"

namespace corvane {
namespace {

constexpr std::uint32_t kRtspGeneration = 1;
constexpr std::uint32_t kVcmGeneration = 2;
constexpr std::uint32_t kCapabilityGeneration = 3;

}  // namespace

std::int32_t CLegacyInputImpl::Configure(CHTTPConfigConnection* connection, const CameraParams& params, bool* changed,
                                         const std::string& /*model*/) {
  bool unused = false;
  bool& change = changed != nullptr ? *changed : unused;
  change = false;
  CInput& owner = *owner_;

  const bool fresh = ReadCameraSetup(params);
  if (fresh && owner.cameraGeneration == 0) return Reject("Input(%s): Unsupported codec.");
  if (fresh) change = true;
  if (!TakeStreamMode(params, change)) return Reject("Input(%s): Unsupported codec.");

  KeepStreamSettings(owner, connection, params, fresh);
  switch (TakeResolution(owner, params)) {
    case ResolutionReading::kAbsent: break;
    case ResolutionReading::kUnrecognized: return Reject("Input(%s): Unrecognized resolution.");
    case ResolutionReading::kTaken: change = true; break;
  }
  if (TakeCurrentSettings(owner, params, kLegacyCodecSettings, fresh)) change = true;

  if (fresh) {
    // The outputs follow the requests held by the channel's first stream, which the host addresses.
    if (owner.CameraChannel() == 0 && owner.streamIndex == 0) {
      owner.dio.ParseCapabilities(params);
      owner.dio.BuildSetOutputRequest(connection, owner.outputRequests);
    }
    owner.audio.ProbeAndConfigure(params, owner.channel, connection);
    TurnOnWatermark(owner, params, connection);
  } else if (!stream_ && owner.IsEnabled()) {
    reconnect_stamp_ = ConnectionClockSeconds();
  }
  return 1;
}

// Generations 1 and 2 have one stream each; generation 3 streams its current codec, MJPEG over HTTP and the
// others over RTSP. An answer that names no codec leaves the Stream Mode and Standard as they are.
bool CLegacyInputImpl::TakeStreamMode(const CameraParams& params, bool& changed) {
  CInput& owner = *owner_;
  switch (owner.cameraGeneration) {
    case kRtspGeneration: owner.streamMode = kRtspOverTcp; return true;
    case kVcmGeneration: owner.streamMode = kVcmTunnel; return true;
    case kCapabilityGeneration: break;
    default: return true;
  }
  CameraParams::const_iterator found;
  if (!FindParam(params, candidates::CodecType(owner.CameraChannel(), owner.streamIndex), found)) return true;
  const CodecSettings* codec = MatchCodecType(found->second, kLegacyCodecSettings);
  if (codec == nullptr) return false;
  owner.streamMode = codec->id == 0 ? kHttpMjpeg : kRtspOverTcp;
  owner.standard = codec->id;
  owner.codecParam = SetparamName(found->first);
  changed = true;
  // The codec in use is always one the host may choose.
  const auto standard = static_cast<std::int32_t>(owner.standard);
  if (standard != owner.minStandard && standard != owner.maxStandard) owner.maxStandard = standard;
  return true;
}

std::int32_t CLegacyInputImpl::Reject(const char* format) {
  Disconnect(false);
  Log(kLogError, format, owner_->name.c_str());
  return 0;
}

}  // namespace corvane
