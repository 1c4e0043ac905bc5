// The host's stream and output requests, the device tick that expires them and reports video loss, and the
// motion state that the device's edge detector hands each input.
#include "camera/device/device.h"
#include "camera/input/host_requests.h"
#include "camera/input/input.h"
#include "framework/events/event_senders.h"
#include "rtsp/input/rtsp_input_impl.h"

namespace corvane {

void CRtspInputImpl::RequestStream(bool video, bool output, std::int32_t number, std::int32_t time,
                                   std::int32_t milliseconds, std::int32_t action, bool on,
                                   CHTTPConfigConnection* connection) {
  if (video) {
    if (RecordStreamRequest(*owner_, action, on, RequestStamp(time, milliseconds))) stream_requested_ = true;
    return;
  }
  if (output)
    RecordOutputRequest(*owner_, static_cast<std::uint32_t>(number), action, on, time, milliseconds, connection);
}

void CRtspInputImpl::Service(std::time_t now, CHTTPConfigConnection* connection) {
  // Every pass ticks every input: one without requests and without a change of video loss has nothing to do.
  if (owner_->streamRequests.empty() && owner_->outputRequests.empty() && video_loss_ == owner_->videoLossState) {
    stream_requested_ = false;
    return;
  }
  if (!ExpireStreamRequests(*owner_, now)) stream_requested_ = false;
  ExpireOutputRequests(*owner_, now, connection);
  // The change goes through the device's edge detector, which combines the streams of a channel.
  if (TakeVideoLossChange(*owner_, video_loss_) && owner_->device != nullptr)
    owner_->device->alarm_state().Update(AlarmKind::kVideoLoss, video_loss_ > 0, device_number(), channel(),
                                         stream_index(), now, 0);
}

void CRtspInputImpl::OnMotion(bool state, std::time_t time, std::uint16_t milliseconds) {
  if (!connected_) return;
  motion_ = state ? 1 : 0;
  SendMotionEventWithContext(device_number(), channel(), stream_index(), state ? 1 : 0,
                             static_cast<std::uint64_t>(time), milliseconds);
}

}  // namespace corvane
