/*
 * Base behaviour of a stream session: output is counted against a byte limit on its way to the
 * connection, and corruptions are noticed by comparing a shared counter with the last value seen.
 */
#include "camera/stream_session.h"

#include <algorithm>

namespace corvane::camera_sim {

StreamSession::StreamSession(StreamContext& context, Connection& connection)
    : context_(context), connection_(connection) {
  std::lock_guard lock(context.state.mutex);
  // Corruptions from before this session opened do not count against it.
  corruptions_seen_ = context.state.corruptions;
}

void StreamSession::Close() {
  connection_.close_now = true;
  connection_.wake = Clock::now();  // so that the service's loop comes round to it
}

void StreamSession::Emit(std::string_view bytes) {
  if (connection_.close_now || connection_.close_after_output) return;
  // With a cut after 100 and 80 bytes already queued, a write of 50 queues 20 and the connection
  // closes once they are sent.
  const std::size_t room = cut_after_ - emitted_;
  const std::size_t taken = std::min(room, bytes.size());
  connection_.output.append(bytes.substr(0, taken));
  emitted_ += taken;
  if (emitted_ == cut_after_) connection_.close_after_output = true;
}

CameraEvents StreamSession::Events() {
  std::lock_guard lock(context_.state.mutex);
  // Several corruptions between two calls spoil one picture.
  if (context_.state.corruptions != corruptions_seen_) corrupt_ = true;
  corruptions_seen_ = context_.state.corruptions;
  return context_.state.events;
}

std::string StreamHead(std::string_view content_type, const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string head = "HTTP/1.0 200 OK\r\nContent-Type: " + std::string(content_type) + "\r\n";
  for (const auto& [name, value] : headers) head.append(name).append(": ").append(value).append("\r\n");
  head += "Cache-Control: no-cache\r\nPragma: no-cache\r\n\r\n";
  return head;
}

}  // namespace corvane::camera_sim
