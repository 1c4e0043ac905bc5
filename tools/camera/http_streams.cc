/*
 * Recognises stream requests by their path and builds the session that serves them. HttpService
 * asks Serves first and calls Open once the request is authorised.
 */
#include "camera/http_streams.h"

#include "camera/mjpeg_stream.h"
#include "camera/rtsp_paths.h"

namespace corvane::camera_sim {
namespace {

// Called once, by the constructor; legacy_ keeps the result, so enabled() needs no lock.
bool IsLegacy(CameraState& state) {
  std::lock_guard lock(state.mutex);
  return state.model.firmware == Firmware::kLegacy;
}

// Leading slashes are all stripped first, so "//a" is looked up as "a".
std::optional<RtspStreamAddress> MjpegStreamOf(const HttpRequest& head, CameraState& state) {
  std::string_view path = head.path();
  while (path.starts_with("/")) path.remove_prefix(1);
  std::lock_guard lock(state.mutex);
  return ResolveMjpegPath(path, state.model.parameters);
}

}  // namespace

HttpStreams::HttpStreams(CameraState& state, MediaClips clips, std::optional<std::uint16_t> first_sequence)
    : context_{state, std::move(clips), first_sequence}, legacy_(IsLegacy(state)) {}

bool HttpStreams::Serves(const HttpRequest& head) const {
  if (!legacy_) return false;
  return IsVcmPath(head.path()) || MjpegStreamOf(head, context_.state).has_value();
}

std::unique_ptr<StreamSession> HttpStreams::Open(TcpService::Connection& connection, const HttpRequest& head,
                                                 HttpAnswer* refusal) {
  if (IsVcmPath(head.path())) return OpenVcmSession(context_, tunnels_, connection, head, refusal);
  const auto address = MjpegStreamOf(head, context_.state);
  // The path is resolved again because the parameters may have changed since Serves, for instance
  // during a delay.
  if (!address) {
    *refusal = ErrorAnswer(404, "no stream " + std::string(head.path()));
    return nullptr;
  }
  return OpenMjpegSession(context_, connection, head, *address, refusal);
}

}  // namespace corvane::camera_sim
