// The host's stream and output requests, and the device tick: request expiry, outputs, video loss and the
// stream that a stamped disconnect asked for.
#include <cstdlib>

#include "camera/device/device.h"
#include "camera/input/host_requests.h"
#include "camera/input/input.h"
#include "framework/events/event_senders.h"
#include "legacy/input/legacy_input_impl.h"

namespace corvane {

void CLegacyInputImpl::RequestStream(bool video, bool output, std::int32_t number, std::int32_t seconds,
                                     std::int32_t milliseconds, std::int32_t action, bool start,
                                     CHTTPConfigConnection* connection) {
  if (video) {
    // The first request marks the stream's frames as wanted.
    if (RecordStreamRequest(*owner_, action, start, RequestStamp(seconds, milliseconds)) && StreamOfKnownMode())
      stream_->SetStreamWanted(true);
    return;
  }
  if (output)
    RecordOutputRequest(*owner_, static_cast<std::uint32_t>(number), action, start, seconds, milliseconds, connection);
}

void CLegacyInputImpl::Service(std::time_t now, CHTTPConfigConnection* connection) {
  if (!ExpireStreamRequests(*owner_, now) && StreamOfKnownMode()) stream_->SetStreamWanted(false);
  ExpireOutputRequests(*owner_, now, connection);

  if (stream_) {
    const bool lost = StreamOfKnownMode() && stream_->IsVideoLost();
    if (TakeVideoLossChange(*owner_, lost ? 1 : 0))
      SendVideoLossEvent(owner_->device != nullptr ? owner_->device->number() : 0, owner_->channel, lost ? 1 : 0,
                         static_cast<std::uint64_t>(now), 0);
  }

  if (stream_ || reconnect_stamp_ == 0) return;
  if (std::llabs(static_cast<long long>(now - reconnect_stamp_)) < kReconnectDelaySeconds) return;
  reconnect_stamp_ = 0;
  Reconnect();
}

void CLegacyInputImpl::OnMotion(bool /*state*/, std::time_t /*time*/, std::uint16_t /*milliseconds*/) {}

}  // namespace corvane
