// The host's stream and output requests, the device tick that expires them and reports video loss, and the
// motion state that the device's edge detector hands each input.
#include <array>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/events/event_senders.h"
#include "rtsp/input/rtsp_input_impl.h"

namespace corvane {
namespace {

using Requests = std::map<int, RequestRecord>;

// Time in the upper 32 bits, milliseconds in the lower.
std::uint64_t Stamp(std::int32_t time, std::int32_t milliseconds) {
  return std::uint64_t{static_cast<std::uint32_t>(time)} << 32 | static_cast<std::uint32_t>(milliseconds);
}

bool HoldsOutput(const Requests& requests, std::uint32_t output) {
  for (const auto& [action, record] : requests)
    if (record.output == output) return true;
  return false;
}

// Records the request under its action; an end without a start changes nothing.
void Record(Requests& requests, std::int32_t action, bool on, std::uint64_t stamp, std::uint32_t output) {
  if (on) {
    requests[action] = {stamp, 0, output};
  } else if (const auto found = requests.find(action); found != requests.end()) {
    found->second.end = stamp;
  }
}

// Removes the requests that have ended by `now`.
void Expire(Requests& requests, std::time_t now) {
  const auto limit = static_cast<std::int64_t>(static_cast<std::uint64_t>(now) << 32);
  std::erase_if(requests, [limit](const auto& item) {
    return item.second.end != 0 && static_cast<std::int64_t>(item.second.end) <= limit;
  });
}

}  // namespace

void CRtspInputImpl::RequestStream(bool video, bool output, std::int32_t number, std::int32_t time,
                                   std::int32_t milliseconds, std::int32_t action, bool on,
                                   CHTTPConfigConnection* connection) {
  const std::uint64_t stamp = Stamp(time, milliseconds);
  if (video) {
    const bool none_before = owner_->streamRequests.empty();
    Record(owner_->streamRequests, action, on, stamp, 0);
    if (none_before) stream_requested_ = true;
    return;
  }
  // The camera's outputs belong to its first channel.
  if (!output || owner_->CameraChannel() != 0) return;
  const auto port = static_cast<std::uint32_t>(number);
  const bool was_on = HoldsOutput(owner_->outputRequests, port);
  Record(owner_->outputRequests, action, on, stamp, port);
  if (was_on || !HoldsOutput(owner_->outputRequests, port)) return;
  owner_->dio.BuildSetOutputRequest(connection, owner_->outputRequests);
  if (owner_->dio.OutputPresent(port))
    SendOutputAlarm(device_number(), port, 1, static_cast<std::uint64_t>(static_cast<std::uint32_t>(time)),
                    static_cast<std::uint16_t>(milliseconds));
}

void CRtspInputImpl::Service(std::time_t now, CHTTPConfigConnection* connection) {
  Expire(owner_->streamRequests, now);
  if (owner_->streamRequests.empty()) stream_requested_ = false;

  if (owner_->CameraChannel() == 0) {
    std::array<bool, DioState::kPorts> held{};
    for (std::uint32_t port = 0; port < DioState::kPorts; ++port)
      held[port] = HoldsOutput(owner_->outputRequests, port);
    Expire(owner_->outputRequests, now);
    bool sent = false;
    for (std::uint32_t port = 0; port < DioState::kPorts; ++port) {
      if (!held[port] || HoldsOutput(owner_->outputRequests, port) || !owner_->dio.OutputPresent(port)) continue;
      SendOutputAlarm(device_number(), port, 0, static_cast<std::uint64_t>(now), 0);
      sent = true;
    }
    if (sent) owner_->dio.BuildSetOutputRequest(connection, owner_->outputRequests);
  }

  // On a multi-channel camera every change goes to the edge detector; on a single-channel camera only the
  // end of a loss does.
  std::int32_t& reported = owner_->videoLossState;
  if (video_loss_ == reported) return;
  const bool send = owner_->multiChannel != 0 || (reported == 1 && video_loss_ == 0);
  reported = video_loss_;
  if (send && owner_->device != nullptr)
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
