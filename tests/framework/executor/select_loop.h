// A select loop for executor tests, making its passes the way the processing loop does: clear the sets,
// Perform, RunPosted, FdSet, then select for at most 1 s. It notes which descriptors each pass waited on and
// which select reported ready, and how many selects ran out their time.
#ifndef CORVANE_TESTS_FRAMEWORK_EXECUTOR_SELECT_LOOP_H_
#define CORVANE_TESTS_FRAMEWORK_EXECUTOR_SELECT_LOOP_H_

#include <sys/select.h>

#include <functional>
#include <set>

#include "framework/executor/http_request_executor.h"
#include "framework/scheduler/delayed_execution.h"
#include "platform/select/select_sets.h"

namespace corvane::test {

class SelectLoop {
 public:
  SelectLoop(ipcam::IHttpRequestExecutor& executor, ipcam::IDelayedExecution& scheduler)
      : executor_(executor), scheduler_(scheduler) {}

  // One pass; select's result, or -1 when the executor gave nothing to wait on. Without run_posted the
  // completions that Perform posted stay queued.
  int Pass(bool run_posted = true) {
    ++passes_;
    sets_.Clear(highest_);
    executor_.Perform();
    if (run_posted && scheduler_.RunPosted()) ++changed_;
    highest_ = executor_.FdSet(sets_.read(), sets_.write(), sets_.except());
    if (highest_ < 0) return -1;
    Note(waited_);
    timeval one_second{1, 0};
    const int result = select(highest_ + 1, sets_.read(), sets_.write(), sets_.except(), &one_second);
    if (result == 0) ++timeouts_;
    if (result > 0) Note(ready_);
    return result;
  }

  // Passes until done() holds; false when it still does not after max_passes.
  bool RunUntil(const std::function<bool()>& done, int max_passes = 200) {
    for (int i = 0; i < max_passes && !done(); ++i) Pass();
    return done();
  }

  bool WaitedOn(int fd) const { return waited_.contains(fd); }
  bool ReportedReady(int fd) const { return ready_.contains(fd); }
  int passes() const { return passes_; }
  // Selects that waited their full second.
  int timeouts() const { return timeouts_; }
  // Passes whose posted jobs reported a change.
  int changed() const { return changed_; }

 private:
  void Note(std::set<int>& into) {
    for (int fd = 0; fd <= highest_; ++fd) {
      if (FdIsSet(fd, sets_.read()) || FdIsSet(fd, sets_.write())) into.insert(fd);
    }
  }

  ipcam::IHttpRequestExecutor& executor_;
  ipcam::IDelayedExecution& scheduler_;
  SelectSets sets_;
  int highest_ = -1;
  int passes_ = 0;
  int timeouts_ = 0;
  int changed_ = 0;
  std::set<int> waited_;
  std::set<int> ready_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_FRAMEWORK_EXECUTOR_SELECT_LOOP_H_
