// What the receive tests share: RTP and RTCP packets made by hand, and a reader that takes every unit a
// framed source offers, as the session driver does.
#ifndef CORVANE_TESTS_PLATFORM_MEDIA_RECEIVE_RECEIVE_TEST_UTIL_H_
#define CORVANE_TESTS_PLATFORM_MEDIA_RECEIVE_RECEIVE_TEST_UTIL_H_

#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/session/framed_source.h"

namespace media::test {

constexpr std::uint32_t kSsrc = 0x1234abcd;
constexpr std::uint8_t kH264PayloadType = 96;

struct RtpFields {
  std::uint16_t sequence = 0;
  std::uint32_t timestamp = 0;
  bool marker = true;
  std::vector<std::uint8_t> payload;
  std::vector<std::uint8_t> extension;  // from its 4-byte header on; empty: none
  std::uint32_t ssrc = kSsrc;
};
std::vector<std::uint8_t> RtpBytes(const RtpFields& fields);

// A sender report without report blocks (RFC 3550 section 6.4.1).
std::vector<std::uint8_t> SenderReportBytes(std::uint32_t ssrc, std::uint64_t ntp_time, std::uint32_t rtp_timestamp);
// A goodbye with a reason (RFC 3550 section 6.6).
std::vector<std::uint8_t> GoodbyeBytes(std::uint32_t ssrc, const char* reason);
// The NTP time of a Unix time in seconds.
std::uint64_t NtpOfUnixSeconds(std::int64_t seconds);

struct ReceivedUnit {
  std::vector<std::uint8_t> data;
  timeval presentation_time{};
  std::uint32_t flags = 0;
  std::vector<std::uint8_t> extension;  // as the extension callback saw it
  std::uint16_t extension_word = 0;
};

// Keeps one request outstanding on the source and records each unit that it delivers.
class UnitReader {
 public:
  explicit UnitReader(FramedSource& source);
  const std::vector<ReceivedUnit>& units() const { return units_; }

 private:
  static void AfterGetting(void* self, unsigned size, unsigned truncated, timeval presentation_time,
                           unsigned duration_us, timeval second_time, ext::FrameFlags flags);
  static unsigned OnExtension(void* self, std::uint8_t* data, unsigned length, std::uint16_t word);
  void Request();

  FramedSource& source_;
  std::vector<std::uint8_t> buffer_;
  std::vector<ReceivedUnit> units_;
  std::vector<std::uint8_t> extension_;
  std::uint16_t extension_word_ = 0;
};

// A scheduler and an environment for one test.
struct MediaEnvironment {
  MediaEnvironment();
  ~MediaEnvironment();
  // Runs what is due now, without waiting for any socket: two passes, because a task that releases a packet
  // schedules the unit's delivery for the next one.
  void RunDueTasks();

  std::unique_ptr<FdSetTaskScheduler> scheduler;
  UsageEnvironment* env;
};

}  // namespace media::test

#endif  // CORVANE_TESTS_PLATFORM_MEDIA_RECEIVE_RECEIVE_TEST_UTIL_H_
