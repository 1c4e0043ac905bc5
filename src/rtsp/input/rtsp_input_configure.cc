// Configure: a new camera answer brings the owner input into line with the camera's current settings for
// its channel and stream, and remembers under which names the camera answered, for later setparam requests.
#include <string>

#include "camera/cgi/param_candidates.h"
#include "camera/input/input.h"
#include "camera/input/setting_discovery.h"
#include "framework/host/host_interface.h"
#include "rtsp/input/rtsp_input_impl.h"

namespace corvane {
namespace {

constexpr std::uint32_t kStreamMode = 3;

}  // namespace

std::int32_t CRtspInputImpl::Configure(CHTTPConfigConnection* connection, const CameraParams& params, bool* changed,
                                       const std::string& model) {
  bool unused = false;
  bool& change = changed != nullptr ? *changed : unused;
  change = false;
  CInput& owner = *owner_;
  owner.model = model;
  const bool ok = ReadCameraSetup(params);
  if (ok) change = true;
  owner.streamMode = kStreamMode;

  const std::uint32_t c = owner.CameraChannel();
  const std::uint32_t s = owner.streamIndex;
  CameraParams::const_iterator found;

  if (FindParam(params, candidates::CodecType(c, s), found)) {
    owner.restartRequested = 0;
    const CodecSettings* codec = MatchCodecType(found->second, kCodecSettings);
    if (codec == nullptr) {
      Disconnect(false);
      Log(kLogError, "Input(%s): Unsupported codec.", owner.name.c_str());
      return 0;
    }
    owner.standard = codec->id;
    owner.codecParam = SetparamName(found->first);
    change = true;
  }

  KeepStreamSettings(owner, connection, params, ok);

  switch (TakeResolution(owner, params)) {
    case ResolutionReading::kAbsent: break;
    case ResolutionReading::kUnrecognized:
      owner.restartRequested = 0;
      Disconnect(false);
      Log(kLogError, "Input(%s): Unrecognized resolution.", owner.name.c_str());
      return 0;
    case ResolutionReading::kTaken:
      owner.restartRequested = 0;
      change = true;
      break;
  }

  if (TakeCurrentSettings(owner, params, kCodecSettings, ok)) change = true;

  if (!ok) return 1;
  if (owner.channel == 0 && s == 0) {
    owner.dio.ParseCapabilities(params);
    owner.dio.BuildSetOutputRequest(connection, owner.outputRequests);
  }
  owner.audio.ProbeAndConfigure(params, owner.channel, connection);
  TurnOnWatermark(owner, params, connection);
  return 1;
}

}  // namespace corvane
