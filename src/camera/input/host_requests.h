// The host's stream and output requests of a video input, and its video-loss reports: the rules that both
// streaming implementations apply to them.
//
// A request is kept in one of the input's two request maps (CInput::streamRequests and CInput::outputRequests)
// under the host's Action value. A start makes or replaces the record, open-ended; a stop gives an existing
// record its end stamp, and a stop without a start changes nothing. The first device tick at or past the end
// stamp removes the record. Stamps are (seconds << 32) | milliseconds.
//
// The camera's outputs belong to camera channel 0: output requests on any other input are ignored. An output
// is driven while at least one request holds it; when one goes on or off the camera's outputs are written
// (DioState::BuildSetOutputRequest) and the host hears the output alarm.
//
// Loop thread only.
#ifndef CORVANE_CAMERA_INPUT_HOST_REQUESTS_H_
#define CORVANE_CAMERA_INPUT_HOST_REQUESTS_H_

#include <cstdint>
#include <ctime>

class CHTTPConfigConnection;

namespace corvane {

class CInput;

// Each as its unsigned 32 bits: seconds in the upper half, milliseconds in the lower.
std::uint64_t RequestStamp(std::int32_t seconds, std::int32_t milliseconds);

// Records a host stream request; true when the input held no stream request before.
bool RecordStreamRequest(CInput& input, std::int32_t action, bool start, std::uint64_t stamp);
// Removes the stream requests that have ended by `now`; true when any remain.
bool ExpireStreamRequests(CInput& input, std::time_t now);

// A host output command for output `number`. When the output goes on: the outputs are written to the camera
// and, for an output the camera has, the alarm "on" is sent with the request's time.
void RecordOutputRequest(CInput& input, std::uint32_t number, std::int32_t action, bool start, std::int32_t seconds,
                         std::int32_t milliseconds, CHTTPConfigConnection* connection);
// Removes the output requests that have ended by `now`; every present output that went off sends its alarm,
// and then the outputs are written to the camera once.
void ExpireOutputRequests(CInput& input, std::time_t now, CHTTPConfigConnection* connection);

// Stores `state` (0 or 1; -1 before any report) as the input's last reported video-loss state. True when the
// host is to hear of the change: every change on a multi-channel camera; on any other only the end of a loss.
bool TakeVideoLossChange(CInput& input, std::int32_t state);

}  // namespace corvane

#endif  // CORVANE_CAMERA_INPUT_HOST_REQUESTS_H_
