// What a curl channel needs around it in a test: the plug-in loaded as the host loads it (so that channels
// reach the request executor and the scheduler through their Instance()), a manual clock for the delayed
// failures, and passes of the processing loop: the media scheduler's fdset (when one is given, as the
// devices add theirs), Perform, RunPosted, FdSet, select for at most 1 s, the media scheduler's perform,
// then the jobs due.
#ifndef CORVANE_TESTS_NETWORK_CURL_CURL_TEST_BED_H_
#define CORVANE_TESTS_NETWORK_CURL_CURL_TEST_BED_H_

#include <chrono>
#include <cstdint>
#include <functional>

#include "framework/executor/curl_request_executor.h"
#include "framework/scheduler/delayed_executor.h"
#include "platform/clock.h"
#include "support/host_capture.h"

class FdSetTaskScheduler;

namespace corvane::test {

class CurlTestBed {
 public:
  CurlTestBed();
  // Unloads the plug-in; every channel must be gone by then.
  ~CurlTestBed();
  CurlTestBed(const CurlTestBed&) = delete;
  CurlTestBed& operator=(const CurlTestBed&) = delete;

  ipcam::CCurlHttpRequestExe& executor() const { return ipcam::CCurlHttpRequestExe::Instance(); }
  ipcam::CDelayedExecutor& scheduler() const { return ipcam::CDelayedExecutor::Instance(); }
  HostCapture& host() { return host_; }

  void set_media_scheduler(FdSetTaskScheduler* scheduler) { media_ = scheduler; }

  // One pass; false when nothing was waited on (no transfer, no media socket or task). It stops before the
  // select when done() already holds.
  bool Pass(const std::function<bool()>& done = nullptr);
  // Passes until done() holds; false when it still does not after the time limit of real time.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Moves the plug-in's clock on and runs the scheduler's jobs that are then due.
  void Advance(std::chrono::milliseconds by);
  // Jobs waiting on the scheduler.
  std::uint32_t WaitingJobs() const;
  // Jobs that reported a change (the OR of RunPosted and of the due jobs, as the loop would see it).
  int changes() const { return changes_; }

 private:
  HostCapture host_;
  clock::ManualClock clock_;
  FdSetTaskScheduler* media_ = nullptr;
  int changes_ = 0;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_NETWORK_CURL_CURL_TEST_BED_H_
