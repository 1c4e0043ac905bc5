// A one-shot timer that a select loop can wait on: its descriptor turns readable when the time is up.
//
// It serves libcurl's own timers, which count on the monotonic clock as the kernel keeps it, so it reads no
// clock of ours: a test that holds the plug-in's clock still does not stop libcurl's. One owner, one thread.
#ifndef CORVANE_FRAMEWORK_EXECUTOR_WAKE_TIMER_H_
#define CORVANE_FRAMEWORK_EXECUTOR_WAKE_TIMER_H_

#include <cstdint>

namespace ipcam {

class WakeTimer {
 public:
  WakeTimer();
  ~WakeTimer();
  WakeTimer(const WakeTimer&) = delete;
  WakeTimer& operator=(const WakeTimer&) = delete;

  // False when the system gave no timer descriptor; then nothing wakes a select.
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Set from Arm until Drain finds the time up, or Disarm.
  bool armed() const { return armed_; }

  // Makes the descriptor readable after delay_ms milliseconds; 0 makes it readable at once.
  void Arm(std::int64_t delay_ms);
  void Disarm();
  // Whether the time was up; makes the descriptor unreadable again.
  bool Drain();

 private:
  int fd_;
  bool armed_ = false;
};

}  // namespace ipcam

#endif  // CORVANE_FRAMEWORK_EXECUTOR_WAKE_TIMER_H_
