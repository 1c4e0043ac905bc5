// The environment that every object of the media library is made in: its scheduler and its text output.
//
// Text written with operator<< (diagnostic remarks of the library, such as a redirect to https) is kept, the
// last few lines of it, for whoever wants to read it; nothing is printed, because the library runs inside
// the host's process.
#ifndef CORVANE_PLATFORM_MEDIA_ENV_USAGE_ENVIRONMENT_H_
#define CORVANE_PLATFORM_MEDIA_ENV_USAGE_ENVIRONMENT_H_

#include <deque>
#include <string>

class FdSetTaskScheduler;

class UsageEnvironment {
 public:
  FdSetTaskScheduler& taskScheduler() const { return scheduler_; }
  // Appends text; a line ends at each '\n', and a line that does not end yet takes the next text too.
  UsageEnvironment& operator<<(const char* text);
  // The text written so far, at most kKeptLines lines of it (without their line ends), each cut at
  // kMaxLineBytes.
  const std::deque<std::string>& text() const { return text_; }
  // Deletes the environment. The scheduler is its owner's to delete.
  void reclaim() { delete this; }

  static constexpr std::size_t kKeptLines = 16;
  static constexpr std::size_t kMaxLineBytes = 512;

 protected:
  explicit UsageEnvironment(FdSetTaskScheduler& scheduler) : scheduler_(scheduler) {}
  virtual ~UsageEnvironment() = default;

 private:
  FdSetTaskScheduler& scheduler_;
  std::deque<std::string> text_;
  bool line_open_ = false;  // the last line has not ended yet
};

class BasicUsageEnvironment final : public UsageEnvironment {
 public:
  static BasicUsageEnvironment* createNew(FdSetTaskScheduler& scheduler) {
    return new BasicUsageEnvironment(scheduler);
  }

 private:
  using UsageEnvironment::UsageEnvironment;
};

#endif  // CORVANE_PLATFORM_MEDIA_ENV_USAGE_ENVIRONMENT_H_
