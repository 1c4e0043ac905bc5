/*
 * Lets one thread play both ends of a camera stream over loopback: it listens and answers as the
 * camera, and polls the stream's sockets as the stream's owner. A driver pass runs the stream's
 * own step first, then at most one send and one receive per ready socket, and notes the progress
 * in the records that the stream works from. The camera's side reads into a buffer that keeps
 * surplus bytes for later reads. The functions at the end turn what the host captured into values
 * that a test can compare.
 */
#include "stream_harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>

namespace corvane::legacy::test {
namespace {

constexpr int kWaitMs = 2000;  // how long a peer waits for the stream's bytes at most
constexpr int kPassPollMs = 5;

// True also when poll reports just a hang-up or an error, so the caller learns from recv or accept
// what happened. A time-out and a failing poll both give false.
bool WaitFor(int descriptor, short events, int timeoutMs) {
  pollfd entry{descriptor, events, 0};
  return poll(&entry, 1, timeoutMs) > 0;
}

}  // namespace

PeerConnection::~PeerConnection() { Close(); }

void PeerConnection::Close() {
  // The -1 left behind keeps the destructor from closing the same number again after the system
  // may have given it to another socket.
  if (descriptor_ != -1) close(descriptor_);
  descriptor_ = -1;
}

bool PeerConnection::Fill(int timeoutMs) {
  if (descriptor_ == -1 || !WaitFor(descriptor_, POLLIN, timeoutMs)) return false;
  char chunk[65536];
  const ssize_t count = recv(descriptor_, chunk, sizeof chunk, MSG_DONTWAIT);
  if (count <= 0) return false;
  pending_.append(chunk, static_cast<std::size_t>(count));
  return true;
}

std::string PeerConnection::ReadUntil(std::string_view until) {
  // Each try waits at most 2000 / 100 = 20 ms, so the whole wait stays near 2 s. A Fill that
  // brings bytes uses up a try too.
  for (int tries = 0; pending_.find(until) == std::string::npos && tries < 100; ++tries)
    if (!Fill(kWaitMs / 100)) continue;
  const std::size_t at = pending_.find(until);
  // With "abc\r\n\r\nde" pending and "\r\n\r\n" sought, at is 3 and end is 7, so "de" stays. When
  // the text did not come, everything pending is handed out.
  const std::size_t end = at == std::string::npos ? pending_.size() : at + until.size();
  std::string read = pending_.substr(0, end);
  pending_.erase(0, end);
  return read;
}

std::string PeerConnection::Read(std::size_t n) {
  for (int tries = 0; pending_.size() < n && tries < 100; ++tries) Fill(kWaitMs / 100);
  std::string read = pending_.substr(0, n);
  pending_.erase(0, read.size());
  return read;
}

std::string PeerConnection::ReadAvailable() {
  while (Fill(0)) {
  }
  std::string read;
  read.swap(pending_);
  return read;
}

void PeerConnection::Write(std::string_view bytes) {
  while (!bytes.empty() && descriptor_ != -1) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program. send may take a part, so the loop goes on with the rest; an
    // error other than EAGAIN drops the rest without a report.
    const ssize_t count = send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0) {
      if (errno == EAGAIN && WaitFor(descriptor_, POLLOUT, kWaitMs)) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

LoopbackCamera::LoopbackCamera() {
  descriptor_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
  // back; on failure port_ stays 0. The backlog lets a connection complete before Accept is
  // called, which a single-threaded test needs.
  if (bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(descriptor_, 8) != 0 ||
      getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
}

LoopbackCamera::~LoopbackCamera() {
  if (descriptor_ != -1) close(descriptor_);
}

std::unique_ptr<PeerConnection> LoopbackCamera::Accept() {
  if (!WaitFor(descriptor_, POLLIN, kWaitMs)) return nullptr;
  const int accepted = accept(descriptor_, nullptr, nullptr);
  if (accepted == -1) return nullptr;
  return std::make_unique<PeerConnection>(accepted);
}

bool StreamDriver::Pass() {
  if (failed_) return false;
  if (stream_.AnySocketWithinConnectWindow()) return true;
  if (!stream_.Process(error_)) {
    failed_ = true;
    return false;
  }
  std::vector<pollfd> entries;
  std::vector<ConnectionSocket*> records;
  for (auto& [key, record] : stream_.sockets()) {
    if (record->descriptor == -1) continue;
    short events = 0;
    if (record->wants_write != 0) events |= POLLOUT;
    if (record->wants_read != 0) events |= POLLIN;
    // poll reports a hang-up even when no events are asked for, so a record that wants nothing
    // must stay out of the list, or its closed peer would lead to a receive.
    if (events == 0) continue;
    entries.push_back({record->descriptor, events, 0});
    records.push_back(record.get());
  }
  if (entries.empty() || poll(entries.data(), entries.size(), kPassPollMs) <= 0) return true;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ConnectionSocket& record = *records[i];
    if ((entries[i].revents & POLLOUT) != 0) {
      bool empty = false;
      std::uint64_t pending = 0;
      const std::int32_t sent = record.Send(empty, pending);
      if (empty) overrun_ = true;
      if (sent > 0) {
        record.send_begin += static_cast<std::uint64_t>(sent);
        record.last_activity = ConnectionClockSeconds();
      }
    }
    // A peer that closed may show as POLLHUP without POLLIN; the receive turns it into the 0 that
    // sets peerClosed_.
    if ((entries[i].revents & (POLLIN | POLLHUP)) != 0) {
      bool full = false;
      std::uint64_t remaining = 0;
      const std::int32_t received = record.Receive(full, remaining);
      if (received == 0) peerClosed_ = true;
      if (received > 0) {
        record.receive_used += static_cast<std::uint64_t>(received);
        record.receive_buffer[record.receive_used] = '\0';
        record.last_activity = ConnectionClockSeconds();
      }
    }
  }
  return true;
}

bool StreamDriver::RunUntil(const std::function<bool()>& done, int passes) {
  for (int i = 0; i < passes; ++i) {
    if (done()) return true;
    if (!Pass()) return false;
  }
  // The condition is asked before each pass and once more here, so what the last pass brought
  // about still counts.
  return done();
}

void Deliver(ConnectionSocket& record, std::string_view bytes) {
  // The extra byte is for the NUL: with 10 bytes used and 5 new ones the buffer must hold 16.
  if (record.receive_buffer.size() < record.receive_used + bytes.size() + 1)
    record.receive_buffer.resize(record.receive_used + bytes.size() + 1);
  std::memcpy(record.receive_buffer.data() + record.receive_used, bytes.data(), bytes.size());
  record.receive_used += bytes.size();
  record.receive_buffer[record.receive_used] = '\0';
}

void Deliver(ConnectionSocket& record, const Bytes& bytes) {
  Deliver(record, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> HostTrail(const corvane::test::HostCapture& host) {
  // The first match wins, with the loosest pattern, Motion, tried last. The re delimiter is needed
  // because the patterns hold )" themselves, which would end a plain raw string. An event that no
  // pattern knows appears whole, so a comparison shows it.
  static const std::regex kInputAlarm(R"re(<Trigger><Input Number="(\d+)" Alarm="(\d+)")re");
  static const std::regex kOutputAlarm(R"re(<Trigger><Output Number="(\d+)" Alarm="(\d+)")re");
  static const std::regex kRule(R"re(<Rule ID="\d+" Alarm="(\d+)")re");
  static const std::regex kConnected(R"re(<Channel Number="\d+" Connected="(\d+)")re");
  static const std::regex kMotion(R"re(Motion="(\d+)")re");
  std::vector<std::string> trail;
  for (const corvane::test::CapturedRecord& captured : host.Records()) {
    if (captured.record.kind == kHostRecordVideo) trail.push_back("video");
    if (captured.record.kind == kHostRecordAudio) trail.push_back("audio");
    if (captured.record.kind != kHostRecordEvent) continue;
    std::smatch match;
    if (std::regex_search(captured.data, match, kInputAlarm))
      trail.push_back("input " + match[1].str() + "=" + match[2].str());
    else if (std::regex_search(captured.data, match, kOutputAlarm))
      trail.push_back("output " + match[1].str() + "=" + match[2].str());
    else if (std::regex_search(captured.data, match, kRule))
      trail.push_back("pir=" + match[1].str());
    else if (std::regex_search(captured.data, match, kConnected))
      trail.push_back("connected=" + match[1].str());
    else if (std::regex_search(captured.data, match, kMotion))
      trail.push_back("motion=" + match[1].str());
    else
      trail.push_back("event " + captured.data);
  }
  return trail;
}

std::vector<Bytes> VideoPayloads(const corvane::test::HostCapture& host) {
  std::vector<Bytes> payloads;
  for (const corvane::test::CapturedRecord& captured : host.Records(kHostRecordVideo))
    payloads.emplace_back(captured.data.begin(), captured.data.end());
  return payloads;
}

bool Logged(const corvane::test::HostCapture& host, std::string_view text) {
  for (const std::string& line : host.Logs())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace corvane::legacy::test
