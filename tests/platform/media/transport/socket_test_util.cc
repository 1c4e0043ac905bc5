/*
 * Supplies the moving parts of the socket tests: a scripted camera, a select loop around the
 * scheduler, and helpers for unused ports and high descriptor numbers. A test queues bytes with
 * Send, and a pass of the loop runs the scheduler and then the between hook, where Service moves
 * bytes without blocking. Accept has to succeed before Service does anything, and it resets what
 * belonged to the previous connection.
 */
#include "platform/media/transport/socket_test_util.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace media::test {
namespace {

constexpr int kAcceptWaitMs = 2000;
constexpr int kHighDescriptor = 1030;
constexpr rlim_t kWantedDescriptorLimit = 2048;

// length is set to the size of the family's own structure, which bind and connect expect, not to
// that of the larger storage. Port 0 lets the kernel choose one.
sockaddr_storage Loopback(int family, std::uint16_t port, socklen_t& length) {
  sockaddr_storage address{};
  if (family == AF_INET6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(port);
    length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4.sin_port = htons(port);
    length = sizeof v4;
  }
  return address;
}

}  // namespace

FakeCamera::FakeCamera(int family, int backlog) : family_(family) {
  listener_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  sockaddr_storage address = Loopback(family, 0, length);
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, backlog) != 0) {
    throw std::runtime_error(std::string("fake camera cannot listen: ") + std::strerror(errno));
  }
  // getsockname reads length as the room available and writes back the size used, so it is reset
  // to the full storage first. The call has to follow bind, which is when the kernel picks the
  // port.
  length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                   : reinterpret_cast<sockaddr_in&>(address).sin_port);
}

FakeCamera::~FakeCamera() {
  Close();
  for (int fd : fillers_) close(fd);
  if (listener_ >= 0) close(listener_);
}

// Bytes queued before this call are discarded with the old connection's state, so Send belongs
// after it. The piece size and the reading switch carry over to the new connection.
bool FakeCamera::Accept() {
  Close();
  pollfd wait{listener_, POLLIN, 0};
  // The listening socket is blocking, so without this bounded wait accept4 could hang the test.
  if (poll(&wait, 1, kAcceptWaitMs) != 1) return false;
  connection_ = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (connection_ < 0) return false;
  ++connections_;
  outgoing_.clear();
  sent_ = 0;
  received_.clear();
  saw_close_ = false;
  return true;
}

// A connect to a listener whose accept queue is full gets no answer (its SYN is dropped) and stays pending.
void FakeCamera::FillBacklog() {
  socklen_t length = 0;
  const sockaddr_storage address = Loopback(family_, port_, length);
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because an attempt that gets no answer would otherwise stall here. The
    // descriptors stay open until the destructor closes them.
    const int fd = socket(family_, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // In progress or refused alike: each attempt takes a place in the backlog or finds it full.
    (void)connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    fillers_.push_back(fd);
  }
}

void FakeCamera::Send(std::string_view bytes) { outgoing_.append(bytes); }

void FakeCamera::Send(std::span<const std::uint8_t> bytes) {
  outgoing_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void FakeCamera::Service() {
  if (connection_ < 0) return;
  if (sent_ < outgoing_.size()) {
    std::size_t length = outgoing_.size() - sent_;
    if (piece_bytes_ != 0) length = std::min(length, piece_bytes_);
    // One send per call. A full socket or an error leaves sent_ as it is, so the same bytes are
    // tried again next time. MSG_NOSIGNAL stops a peer that has closed from ending the process
    // with SIGPIPE.
    const ssize_t put = send(connection_, outgoing_.data() + sent_, length, MSG_NOSIGNAL);
    if (put > 0) sent_ += static_cast<std::size_t>(put);
  }
  // With reading off, a close by the peer goes unnoticed too, as only recv returning 0 records it.
  if (!reading_) return;
  char buffer[65536];
  for (;;) {
    const ssize_t got = recv(connection_, buffer, sizeof buffer, 0);
    if (got > 0) {
      received_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    // A negative result means that nothing is waiting or that the read failed; either way this
    // call is done.
    if (got == 0) saw_close_ = true;
    return;
  }
}

void FakeCamera::Close() {
  if (connection_ >= 0) close(connection_);
  // Makes a second Close harmless and Service a no-op. What was received stays readable.
  connection_ = -1;
}

SocketLoop::SocketLoop()
    : scheduler_(FdSetTaskScheduler::createNew()), env_(BasicUsageEnvironment::createNew(*scheduler_)) {}

// The environment was created on the scheduler, so it goes first, before the member that owns the
// scheduler is destroyed.
SocketLoop::~SocketLoop() { env_->reclaim(); }

void SocketLoop::Pass(int timeout_ms) {
  sets_.Clear(highest_);
  highest_ = scheduler_->fdset(sets_.read(), sets_.write(), sets_.except());
  // The seconds field is 0, so timeout_ms has to stay below 1000 for the microseconds to be in
  // range.
  timeval timeout{0, static_cast<suseconds_t>(timeout_ms) * 1000};
  // After a timeout or an error no descriptor may look ready, so the sets are cleared. perform
  // still runs, because delayed tasks depend on it.
  if (select(highest_ + 1, sets_.read(), sets_.write(), sets_.except(), &timeout) <= 0) {
    sets_.Clear(highest_);
  }
  scheduler_->perform(sets_.read(), sets_.write(), sets_.except());
  if (between) between();
}

// The condition is tested before each pass and once after the last, so one that already holds
// costs no pass.
bool SocketLoop::RunUntil(const std::function<bool()>& done, int max_passes) {
  for (int pass = 0; pass < max_passes; ++pass) {
    if (done()) return true;
    Pass();
  }
  return done();
}

std::uint16_t UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  socklen_t length = 0;
  sockaddr_storage address = Loopback(AF_INET, 0, length);
  // Bound but never put into the listening state, the port is known to be free; once it is closed,
  // a connect to it is refused.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    close(fd);
    throw std::runtime_error(std::string("no unused port: ") + std::strerror(errno));
  }
  length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
}

HighDescriptors::HighDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur < kWantedDescriptorLimit) {
    // The soft limit can be raised only as far as the hard one.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kWantedDescriptorLimit) return;
    limit.rlim_cur = kWantedDescriptorLimit;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  }
  // The select sets must have room for the high numbers plus some spare: above 1030 + 64 = 1094.
  // Otherwise ok() stays false.
  if (corvane::SelectSetCapacity() <= kHighDescriptor + 64) return;
  const int base = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (base < 0) return;
  fillers_.push_back(base);
  for (;;) {
    // A minimum of 0 yields the lowest free number each time, so gaps are filled on the way up.
    // When 1030 comes back, everything below it is in use.
    const int fd = fcntl(base, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    fillers_.push_back(fd);
    if (fd >= kHighDescriptor) break;
  }
  ok_ = true;
}

HighDescriptors::~HighDescriptors() {
  for (int fd : fillers_) close(fd);
}

}  // namespace media::test
