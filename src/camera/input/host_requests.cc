#include "camera/input/host_requests.h"

#include <array>
#include <map>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/events/event_senders.h"

namespace corvane {
namespace {

using Requests = std::map<int, RequestRecord>;

bool HoldsOutput(const Requests& requests, std::uint32_t output) {
  for (const auto& [action, record] : requests)
    if (record.output == output) return true;
  return false;
}

void Record(Requests& requests, std::int32_t action, bool start, std::uint64_t stamp, std::uint32_t output) {
  if (start) {
    requests[action] = {stamp, 0, output};
  } else if (const auto found = requests.find(action); found != requests.end()) {
    found->second.end = stamp;
  }
}

// A request has ended once `now` is past its end second, or at it when the end has no milliseconds.
void Expire(Requests& requests, std::time_t now) {
  const auto limit = static_cast<std::int64_t>(static_cast<std::uint64_t>(now) << 32);
  std::erase_if(requests, [limit](const auto& item) {
    return item.second.end != 0 && static_cast<std::int64_t>(item.second.end) <= limit;
  });
}

std::uint32_t DeviceNumber(const CInput& input) { return input.device != nullptr ? input.device->number() : 0; }

}  // namespace

std::uint64_t RequestStamp(std::int32_t seconds, std::int32_t milliseconds) {
  return std::uint64_t{static_cast<std::uint32_t>(seconds)} << 32 | static_cast<std::uint32_t>(milliseconds);
}

bool RecordStreamRequest(CInput& input, std::int32_t action, bool start, std::uint64_t stamp) {
  const bool first = input.streamRequests.empty();
  Record(input.streamRequests, action, start, stamp, 0);
  return first;
}

bool ExpireStreamRequests(CInput& input, std::time_t now) {
  Expire(input.streamRequests, now);
  return !input.streamRequests.empty();
}

void RecordOutputRequest(CInput& input, std::uint32_t number, std::int32_t action, bool start, std::int32_t seconds,
                         std::int32_t milliseconds, CHTTPConfigConnection* connection) {
  if (input.CameraChannel() != 0) return;
  const bool was_on = HoldsOutput(input.outputRequests, number);
  Record(input.outputRequests, action, start, RequestStamp(seconds, milliseconds), number);
  if (was_on || !HoldsOutput(input.outputRequests, number)) return;
  input.dio.BuildSetOutputRequest(connection, input.outputRequests);
  if (input.dio.OutputPresent(number))
    SendOutputAlarm(DeviceNumber(input), number, 1, std::uint64_t{static_cast<std::uint32_t>(seconds)},
                    static_cast<std::uint16_t>(milliseconds));
}

void ExpireOutputRequests(CInput& input, std::time_t now, CHTTPConfigConnection* connection) {
  if (input.CameraChannel() != 0) return;
  std::array<bool, DioState::kPorts> held{};
  for (std::uint32_t port = 0; port < DioState::kPorts; ++port) held[port] = HoldsOutput(input.outputRequests, port);
  Expire(input.outputRequests, now);
  bool sent = false;
  for (std::uint32_t port = 0; port < DioState::kPorts; ++port) {
    if (!held[port] || HoldsOutput(input.outputRequests, port) || !input.dio.OutputPresent(port)) continue;
    SendOutputAlarm(DeviceNumber(input), port, 0, static_cast<std::uint64_t>(now), 0);
    sent = true;
  }
  if (sent) input.dio.BuildSetOutputRequest(connection, input.outputRequests);
}

bool TakeVideoLossChange(CInput& input, std::int32_t state) {
  std::int32_t& reported = input.videoLossState;
  if (state == reported) return false;
  const bool heard = input.multiChannel != 0 || (reported == 1 && state == 0);
  reported = state;
  return heard;
}

}  // namespace corvane
