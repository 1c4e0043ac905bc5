#include "bench/bare_reader.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace corvane::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kReadSize = 65536;
constexpr auto kKeepAlive = 20s;
constexpr auto kAnswerLimit = 5s;
constexpr std::size_t kMaxAnswerHead = 8192;
constexpr std::uint8_t kVideoChannel = 0;

// A reply's status and Session, and where its head and body end in `bytes`; none while incomplete.
struct Answer {
  int status = 0;
  std::string session;
  std::size_t end = 0;  // just past the body
};

std::optional<Answer> ReadAnswer(std::string_view bytes) {
  const std::size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string_view::npos) return std::nullopt;
  Answer answer;
  const std::string_view head = bytes.substr(0, head_end + 2);
  if (head.size() > 12 && head.substr(0, 9) == "RTSP/1.0 ")
    std::from_chars(head.data() + 9, head.data() + 12, answer.status);
  std::size_t length = 0;
  for (std::size_t start = head.find("\r\n") + 2; start < head.size();) {
    const std::size_t end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string name(line.substr(0, colon));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (name == "session") answer.session = std::string(value.substr(0, value.find(';')));
      if (name == "content-length") length = std::strtoul(std::string(value).c_str(), nullptr, 10);
    }
    start = end + 2;
  }
  answer.end = head_end + 4 + length;
  if (answer.end > bytes.size()) return std::nullopt;
  return answer;
}

}  // namespace

// One RTSP session and the reading of its stream.
struct BareReader::Session {
  enum class State { kFrameStart, kFrameHeader, kFramePayload, kAnswer };

  int fd = -1;
  std::uint16_t port = 0;
  std::string id;
  int cseq = 0;
  Clock::time_point last_request;
  std::atomic<std::uint64_t> pictures{0};

  State state = State::kFrameStart;
  std::uint8_t header[3] = {};  // channel, length
  std::size_t header_filled = 0;
  std::uint8_t channel = 0;
  std::size_t payload_left = 0;
  std::size_t payload_read = 0;
  std::string answer;  // the head of an answer amid the frames

  ~Session() {
    if (fd >= 0) close(fd);
  }

  std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(port) + "/" + CameraFarm::kStreamPath; }

  bool Send(const std::string& method, const std::string& url, const std::string& headers) {
    const std::string request =
        method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq) + "\r\n" + headers + "\r\n";
    last_request = Clock::now();
    for (std::size_t sent = 0; sent < request.size();) {
      const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Waits for the answer on the still blocking socket; what follows it in `rest`.
  std::optional<Answer> Await(std::string& rest) {
    const auto deadline = Clock::now() + kAnswerLimit;
    while (Clock::now() < deadline) {
      if (auto answer = ReadAnswer(rest)) {
        rest.erase(0, answer->end);
        return answer;
      }
      pollfd polled{fd, POLLIN, 0};
      if (poll(&polled, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return std::nullopt;
      rest.append(chunk, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }

  // Reads the interleaved framing of the bytes that came, counting the pictures of the video channel.
  bool Take(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size;) {
      switch (state) {
        case State::kFrameStart:
          if (bytes[at] == '$') {
            state = State::kFrameHeader;
            header_filled = 0;
          } else {
            state = State::kAnswer;
            answer.assign(1, static_cast<char>(bytes[at]));
          }
          ++at;
          break;
        case State::kFrameHeader:
          header[header_filled++] = bytes[at++];
          if (header_filled == sizeof header) {
            channel = header[0];
            payload_left = static_cast<std::size_t>(header[1]) << 8 | header[2];
            payload_read = 0;
            state = payload_left != 0 ? State::kFramePayload : State::kFrameStart;
          }
          break;
        case State::kFramePayload: {
          // The marker is the top bit of the RTP header's second byte.
          if (channel == kVideoChannel && payload_read <= 1 && payload_read + payload_left >= 2 &&
              payload_read + (size - at) >= 2 && (bytes[at + 1 - payload_read] & 0x80) != 0) {
            pictures.fetch_add(1, std::memory_order_relaxed);
          }
          const std::size_t taken = std::min(payload_left, size - at);
          at += taken;
          payload_read += taken;
          payload_left -= taken;
          if (payload_left == 0) state = State::kFrameStart;
          break;
        }
        case State::kAnswer: {
          answer += static_cast<char>(bytes[at++]);
          if (answer.size() > kMaxAnswerHead) return false;
          if (answer.size() >= 4 && answer.compare(answer.size() - 4, 4, "\r\n\r\n") == 0) {
            state = State::kFrameStart;  // a keep-alive's answer, without a body
          }
          break;
        }
      }
    }
    return true;
  }
};

BareReader::BareReader() = default;

BareReader::~BareReader() { End(); }

bool BareReader::Prepare(CameraFarm& farm, std::string* error) {
  return farm.Control("set network_rtsp_authmode disable", error);
}

bool BareReader::Begin(CameraFarm& farm, std::string* error) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) {
    *error = std::string("epoll_create1: ") + std::strerror(errno);
    return false;
  }
  for (const FarmCamera& camera : farm.cameras()) {
    auto session = std::make_unique<Session>();
    session->port = camera.rtsp_port;
    session->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(camera.rtsp_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string rest;
    std::optional<Answer> setup;
    std::optional<Answer> play;
    if (session->fd < 0 || connect(session->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !session->Send("SETUP", session->Url() + "/trackID=1", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n") ||
        !(setup = session->Await(rest)) || setup->status != 200 ||
        !session->Send("PLAY", session->Url(), "Session: " + setup->session + "\r\n") ||
        !(play = session->Await(rest)) || play->status != 200) {
      *error = "the bare reader could not play " + session->Url();
      return false;
    }
    session->id = setup->session;
    fcntl(session->fd, F_SETFL, fcntl(session->fd, F_GETFL) | O_NONBLOCK);
    if (!session->Take(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size())) return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = session.get();
    epoll_ctl(epoll_, EPOLL_CTL_ADD, session->fd, &event);
    sessions_.push_back(std::move(session));
  }
  loop_ = std::thread(&BareReader::Loop, this);
  return true;
}

void BareReader::Loop() {
  std::vector<std::uint8_t> buffer(kReadSize);
  std::vector<epoll_event> events(sessions_.size());
  auto next_keep_alive_check = Clock::now() + 1s;
  while (!stopping_.load(std::memory_order_relaxed)) {
    const int ready = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 100);
    for (int i = 0; i < ready; ++i) {
      auto& session = *static_cast<Session*>(events[static_cast<std::size_t>(i)].data.ptr);
      const ssize_t n = recv(session.fd, buffer.data(), buffer.size(), 0);
      if ((n > 0 && !session.Take(buffer.data(), static_cast<std::size_t>(n))) || n == 0 ||
          (n < 0 && errno != EAGAIN && errno != EINTR)) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, session.fd, nullptr);  // its count stays as it was
      }
    }
    if (const auto now = Clock::now(); now >= next_keep_alive_check) {
      next_keep_alive_check = now + 1s;
      for (const auto& session : sessions_) {
        if (now - session->last_request >= kKeepAlive) {
          session->Send("GET_PARAMETER", session->Url(), "Session: " + session->id + "\r\n");
        }
      }
    }
  }
}

std::vector<std::uint64_t> BareReader::Received() {
  std::vector<std::uint64_t> received;
  for (const auto& session : sessions_) received.push_back(session->pictures.load(std::memory_order_relaxed));
  return received;
}

void BareReader::End() {
  stopping_ = true;
  if (loop_.joinable()) loop_.join();
  sessions_.clear();
  if (epoll_ >= 0) close(epoll_);
  epoll_ = -1;
}

}  // namespace corvane::bench
