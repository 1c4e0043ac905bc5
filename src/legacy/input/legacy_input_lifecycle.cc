// The legacy input's stream: making it for the input's Stream Mode, replacing it, and deleting it.
#include <cstdlib>
#include <string>

#include "camera/device/address_options.h"
#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/host/host_interface.h"
#include "legacy/input/legacy_input_impl.h"
#include "legacy/streams/jpeg_stream.h"
#include "legacy/streams/rtsp_stream.h"
#include "legacy/streams/vcm_stream.h"

namespace corvane {
namespace {

constexpr std::uint32_t kMpeg4 = 4;
constexpr std::uint32_t kH264 = 5;
constexpr bool kStartDelay = true;

}  // namespace

CLegacyInputImpl::CLegacyInputImpl(CInput& owner) : owner_(&owner) {}

// The owner has called Disconnect; a stream still here goes with the implementation.
CLegacyInputImpl::~CLegacyInputImpl() = default;

bool CLegacyInputImpl::IsConnected() { return stream_ && stream_->IsConnected(); }

// A stamp is set even when there was no stream to delete, and a call without one leaves an earlier
// stamp standing. Service makes the next stream from it: stamped at 100, nothing happens at 104
// and Reconnect runs at 105.
void CLegacyInputImpl::Disconnect(bool stamp) {
  if (stream_) {
    Log(kLogInfo, "Input(%s): Deleting stream object.", owner_->name.c_str());
    stream_.reset();
  }
  if (stamp) reconnect_stamp_ = ConnectionClockSeconds();
}

// The old stream goes before its successor is made, and stream_ stays null when none can be made,
// so callers must test it again afterwards.
void CLegacyInputImpl::Reconnect() {
  owner_->restartRequested = 0;
  Disconnect(false);
  if (MayStream()) stream_ = MakeStream();
  // A stream that was made but did not initialise is dropped here, and the next check then logs as
  // well and returns.
  if (stream_ && !stream_->initialised()) {
    Disconnect(false);
    Log(kLogError, "Input(%s): Failed to allocate stream object.", owner_->name.c_str());
  }
  if (!stream_) {
    Log(kLogInfo, "Input(%s): Failed to create stream object.", owner_->name.c_str());
    return;
  }
  // The new stream waits for its start delay; PrepareSelect runs it from the next pass.
  stream_->SetName("Input(" + owner_->name + ")");
  // The constructors take neither address nor credentials, so both are handed over here, before
  // PrepareSelect first runs the stream. Without address options the host is empty.
  stream_->SetHost(owner_->options != nullptr ? owner_->options->address() : std::string());
  stream_->SetCredentials(owner_->user, owner_->password);
}

// A disabled input never streams; nor does a channel's later stream before the host has configured it.
bool CLegacyInputImpl::MayStream() const {
  return owner_->IsEnabled() && (owner_->streamIndex == 0 || owner_->IsConfigured());
}

std::unique_ptr<CVivotekStream> CLegacyInputImpl::MakeStream() {
  CInput& owner = *owner_;
  const std::uint32_t device = owner.device != nullptr ? owner.device->number() : 0;
  const std::uint32_t input = owner.channel;
  const std::uint32_t index = owner.streamIndex;
  // Requests recorded while no stream existed reach the new stream only through this flag, because
  // RequestStream can set it only on a stream that is there.
  const bool wanted = !owner.streamRequests.empty();
  // Only a channel's first stream carries its digital inputs and its audio.
  DioState* dio = index == 0 ? &owner.dio : nullptr;
  const char* name = owner.name.c_str();
  switch (owner.streamMode) {
    case kVcmTunnel: {
      Log(kLogInfo, "Input(%s): Creating CVivotek6000MPEGStream.", name);
      auto stream = std::make_unique<CVivotek6000MPEGStream>(device, input, index, wanted, kMpeg4, kStartDelay, dio);
      stream->SetPort(owner.httpPort);
      return stream;
    }
    case kHttpMjpeg:
      Log(kLogInfo, "Input(%s): Creating CVivotek7000JPEGStream.", name);
      return std::make_unique<CVivotek7000JPEGStream>(owner.httpPort, device, input, index, owner.httpAccessName,
                                                      wanted, kStartDelay, dio);
    case kRtspOverTcp: {
      const bool audio = owner.audio.supported != 0 && owner.audio.enabled != 0 && index == 0;
      const bool authorization = owner.rtspAuth != 0;
      // Codec 5 takes the H.264 stream and any other codec the MPEG one, so a generation 1 camera,
      // whose standard is 4, gets MPEG.
      if (owner.standard == kH264) {
        Log(kLogInfo, "Input(%s): Creating CVivotek7000H264Stream.", name);
        return std::make_unique<CVivotek7000H264Stream>(owner.rtspPort, device, input, index, owner.rtspAccessName,
                                                        wanted, authorization, kStartDelay, dio, audio);
      }
      Log(kLogInfo, "Input(%s): Creating CVivotek7000MPEGStream.", name);
      return std::make_unique<CVivotek7000MPEGStream>(owner.rtspPort, device, input, index, owner.rtspAccessName,
                                                      wanted, authorization, kStartDelay, dio, audio);
    }
    case kUndetermined: Log(kLogInfo, "Input(%s): Stream Mode could not be determined.", name); return nullptr;
    default: return nullptr;
  }
}

// The old stream's socket records die with it, so a caller looping over sockets() must leave the
// loop after this call, as ReportInactivity and HandleSelect do.
void CLegacyInputImpl::RecreateStream() {
  Reconnect();
  if (stream_) stream_->Restart();
}

// Runs before a reading fills the input, and again when the dotted reading ends without sizes or
// frame rates.
void CLegacyInputImpl::ResetOwner() {
  owner_->ResetCameraState();
  owner_->minStandard = 0;
  owner_->maxStandard = 0;
}

// Tests the input's mode as it is now, which Configure may have changed since the stream was made.
bool CLegacyInputImpl::StreamOfKnownMode() const {
  return stream_ &&
         (owner_->streamMode == kHttpMjpeg || owner_->streamMode == kVcmTunnel || owner_->streamMode == kRtspOverTcp);
}

void CLegacyInputImpl::SetName(const std::string& name) {
  if (stream_) stream_->SetName("Input(" + name + ")");
}

// Zero cancels a pending stream; another value counts only while no stream exists.
void CLegacyInputImpl::SetReconnectTime(std::time_t time) { reconnect_stamp_ = time; }

// Codecs between the bounds are not named: bounds 4 and 4 give "4", bounds 0 and 5 give "0,5".
std::string CLegacyInputImpl::GetCapabilityList() {
  if (owner_->minStandard == owner_->maxStandard) return std::to_string(owner_->minStandard);
  return std::to_string(owner_->minStandard) + "," + std::to_string(owner_->maxStandard);
}

}  // namespace corvane
