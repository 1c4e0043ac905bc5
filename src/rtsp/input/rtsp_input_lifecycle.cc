// The RTSP input's life: construction, the select pass, when a session opens, and how it is dropped.
#include <string>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "camera/settings/vivotek_input_settings.h"
#include "camera/settings/vivotek_stream_settings.h"
#include "framework/descriptor/plugin_instance.h"
#include "framework/events/connection_status.h"
#include "framework/events/event_senders.h"
#include "framework/host/host_interface.h"
#include "framework/util/ms_clock.h"
#include "platform/ptypes/datetime.h"
#include "rtsp/input/rtsp_input_impl.h"

namespace corvane {
namespace {

constexpr const char* kMonitorName = "Media";

ipcam::EncodingList::NameTable EncodingNames() {
  ipcam::EncodingList::NameTable names;
  for (std::size_t id = 0; id < names.size(); ++id) names[id] = ipcam::kEncodingNames[id];
  return names;
}

// The option's first blank-delimited word; empty when the device has no such option.
std::string OptionWord(const AddressOptions* options, std::string_view key) {
  if (options == nullptr) return {};
  const std::optional<std::string> value = options->Find(key);
  if (!value) return {};
  return value->substr(0, value->find(' '));
}

std::string DeviceAddress(const CInput& owner) {
  return owner.options != nullptr ? owner.options->address() : std::string();
}

}  // namespace

CRtspInputImpl::CRtspInputImpl(CInput& owner)
    : DovraRtspCommandHandler(owner.device != nullptr ? owner.device->number() : 0, owner.channel, owner.streamIndex),
      owner_(&owner),
      encodings_(EncodingNames(), ipcam::kEncodingHostCodes) {
  monitor_.SetName(kMonitorName);
  monitor_.Reset();
  if (!owner.streamSettings) owner.streamSettings.reset(new VivotekStreamSettings(&owner, "StreamSettings"));
  if (!owner.inputSettings) owner.inputSettings.reset(new VivotekInputSettings(&owner));

  transport::ContentStreamFragmentUri& uri = stream_uri();
  uri.host = DeviceAddress(owner);
  uri.port_text = std::to_string(static_cast<std::uint16_t>(owner.rtspPort));
  uri.user = owner.user;
  uri.password = owner.password;
  // Only a channel's first stream carries its audio.
  SetSkipAudio(owner.streamIndex != 0);
  SetUserAgent(kUserAgent);
  SetExtensionData(true);
  SetTlsVerification(VerifiesTls());
  owner.dio.ClearInputStates();
}

// The session ends while this object is whole, so that nothing the teardown sets off reaches a half-destroyed
// input; the driver's own destructor then finds nothing left to close.
CRtspInputImpl::~CRtspInputImpl() { ResetSession(); }

// --- The select pass ---

int CRtspInputImpl::PrepareSelect(fd_set* read, fd_set* write, fd_set* except) {
  if (!IsActive()) {
    if (HasSession() && !connected_ && !monitor_.IsActive(kNoDataSeconds)) {
      Log(kLogWarning, "%s: media session timeout.", owner_->name.c_str());
      DisconnectSession(false);
    }
    return -1;
  }
  if (!HasSession()) {
    if (MayOpen()) Open();
  } else if (!monitor_.IsActive(kNoDataSeconds)) {
    DisconnectSession(false);
  }
  return DovraRtspCommandHandler::PrepareSelect(read, write, except);
}

int CRtspInputImpl::HandleSelect(fd_set* read, fd_set* write, fd_set* except) {
  const int result = DovraRtspCommandHandler::HandleSelect(read, write, except);
  ReportSessionError();
  if (HasSession() && connected_ && !monitor_.IsActive(kNoDataSeconds)) {
    Log(kLogWarning, "%s: RTSP Connection timeout detected. Attempting to reconnect", owner_->name.c_str());
    DisconnectSession(false);
  }
  return result;
}

void CRtspInputImpl::ReportSessionError() {
  if (last_error().code == 0 && last_error().text.empty()) return;  // the usual pass: nothing to take
  const SessionError error = TakeLastError();
  if (error.code == 0) return;
  const std::uint32_t level = IsWarningCode(error.code) ? kLogStatus : kLogWarning;
  Log(level, "%s: [%d] %s.", owner_->name.c_str(), static_cast<int>(error.code), error.text.c_str());
}

// A channel's second and later streams stream only when the host has configured them.
bool CRtspInputImpl::IsActive() const {
  return (owner_->streamIndex == 0 || owner_->configured != 0) && owner_->enabled != 0;
}

bool CRtspInputImpl::MayOpen() {
  if (!ready_ || DeviceAddress(*owner_).empty() || RestartPending()) return false;
  if (!monitor_.IsRetryReady(static_cast<std::uint64_t>(GetPluginInstance().seconds_per_connect))) return false;
  return HasElapsed(disconnect_time_, owner_->restartDelayMs);
}

// A host change that needs the stream restarted holds it closed until the camera has taken the change. The
// camera's answer clears the hold when it names the codec or the resolution (Configure); a change answered
// without either would hold the stream closed for good, so the hold also ends once the restart delay has
// passed and the camera has answered everything queued for it.
bool CRtspInputImpl::RestartPending() {
  if (owner_->restartRequested == 0) return false;
  const bool answered = owner_->device == nullptr || owner_->device->IsIdle();
  if (!answered || !HasElapsed(disconnect_time_, owner_->restartDelayMs)) return true;
  owner_->restartRequested = 0;
  return false;
}

// The device option verify_tls turns the HTTPS tunnel's certificate and host-name checks off for one camera.
bool CRtspInputImpl::VerifiesTls() const {
  const std::string value = OptionWord(owner_->options, "verify_tls");
  return !(value == "off" || value == "0" || value == "false");
}

// The device option "transport" chooses the RTSP transport; without it, RTSP over TCP (interleaved RTP).
void CRtspInputImpl::TransportOption() {
  transport::ContentStreamFragmentUri& uri = stream_uri();
  uri.flags = 0;
  if (owner_->options == nullptr || !owner_->options->Find("transport")) {
    uri.scheme_type = transport::KoContentStreamUri::kSchemeRtspTcp;
    return;
  }
  uri.scheme_type = transport::KoContentStreamUri::SchemeFromText(OptionWord(owner_->options, "transport"));
  // The tunnel's own port (none in this system, so "0") replaces the RTSP port; the transport picks its
  // default for it.
  if (uri.IsHttpTunnel()) uri.port_text = std::to_string(uri.port_override);
}

void CRtspInputImpl::Open() {
  transport::ContentStreamFragmentUri& uri = stream_uri();
  uri.scheme = "rtsp";
  uri.host = DeviceAddress(*owner_);
  uri.port_text = std::to_string(static_cast<std::uint16_t>(owner_->rtspPort));
  uri.path = owner_->rtspAccessName;
  TransportOption();
  Log(kLogStatus, "Opening %s. Uri path: %s", owner_->name.c_str(), uri.ToString().c_str());
  const std::string attempt = monitor_.BeginAttempt();
  Log(kLogInfo, "%s    (%s)", attempt.c_str(), uri.host.c_str());
  SetTlsVerification(VerifiesTls());
  DovraRtspCommandHandler::Open();
}

// A session that had delivered video starts its reconnection schedule afresh; one that never did keeps the
// back-off running unless the caller resets it.
void CRtspInputImpl::DisconnectSession(bool resetRetry) {
  if (connected_) {
    SetConnected(false);
    Log(kLogStatus, "%s not connected", owner_->name.c_str());
    disconnect_time_ = owner_->restartRequested != 0 ? NowMs() : 0;
    monitor_.Reset();
  } else if (resetRetry) {
    monitor_.Reset();
    disconnect_time_ = 0;
  }
  report_all_io_ = true;
  ResetSession();
}

void CRtspInputImpl::SetConnected(bool connected) {
  if (connected == connected_) return;
  const pt::datetime now = pt::now(true);
  connected_ = connected;
  if (video_subsession() == nullptr && audio_subsession() != nullptr) {
    const pt::datetime unix_ms = now - pt::kUnixEpoch;
    SendAudioConnectedEvent(device_number(), channel(), connected ? 1 : 0, static_cast<std::uint64_t>(unix_ms / 1000),
                            static_cast<std::uint16_t>(unix_ms % 1000));
  } else {
    const std::int32_t status = connected || owner_->enabled == 0 ? 0 : 1;
    SendChannelConnectionState(owner_->channelId, status, connected);
  }
  Log(kLogStatus, "%s Context %d is %sconnected.", owner_->name.c_str(), static_cast<int>(owner_->streamIndex),
      connected ? "" : "NOT ");
}

void CRtspInputImpl::ResetOwner() {
  owner_->ResetCameraState();
  ready_ = false;
}

// --- The input's operations ---

bool CRtspInputImpl::IsConnected() { return connected_; }

void CRtspInputImpl::Disconnect(bool /*stamp*/) { DisconnectSession(true); }

void CRtspInputImpl::Reconnect() {
  owner_->restartRequested = 0;
  DisconnectSession(false);
}

void CRtspInputImpl::SetName(const std::string& /*name*/) {}

void CRtspInputImpl::SetReconnectTime(std::time_t /*now*/) {}

std::string CRtspInputImpl::GetCapabilityList() { return encodings_.ToIdString(); }

}  // namespace corvane
