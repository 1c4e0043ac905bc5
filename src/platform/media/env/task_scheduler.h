// The media library's event loop, pumped by its owner instead of running on its own.
//
// Each RTSP session owns one scheduler. Before select the owner calls fdset, which adds every socket that
// has a handler and the wake-up descriptor (below); after select it calls perform, which runs the handlers
// of the ready sockets and every task that has come due. All library callbacks run inside perform. Nothing
// blocks, and nothing here makes a thread.
//
// A task is due on the steady clock of platform/clock.h. The wake-up descriptor is a timerfd, set again
// whenever the earliest task changes, so that a task scheduled "now" or soon makes the owner's select return
// in time instead of after its one-second time-out. That holds for a task scheduled between fdset and the
// owner's select too, where the RTSP tunnel's bytes arrive (in the request executor's transfer step), as
// long as the descriptor is in the read set: fdset adds it while a task waits, and while a WakeUpHold lives.
// The RTSP client and the framed sources, which take the tunnel's bytes, hold one.
#ifndef CORVANE_PLATFORM_MEDIA_ENV_TASK_SCHEDULER_H_
#define CORVANE_PLATFORM_MEDIA_ENV_TASK_SCHEDULER_H_

#include <sys/select.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class FdSetTaskScheduler {
 public:
  enum Condition : int { kReadable = 1, kWritable = 2, kException = 4 };
  using SocketHandler = std::function<void(int ready_conditions)>;
  using Task = std::function<void()>;
  using TaskToken = std::uint64_t;  // 0 names no task

  static FdSetTaskScheduler* createNew();
  ~FdSetTaskScheduler();
  FdSetTaskScheduler(const FdSetTaskScheduler&) = delete;
  FdSetTaskScheduler& operator=(const FdSetTaskScheduler&) = delete;

  // Watches fd for the given conditions; conditions 0 stops watching it. A handler may change or remove any
  // handler, its own included, while it runs.
  void setSocketHandler(int fd, int conditions, SocketHandler handler);
  void disableSocketHandler(int fd) { setSocketHandler(fd, 0, nullptr); }
  // Changes the conditions that fd's handler is called for, keeping the handler; conditions 0 stops watching
  // it. Nothing for a descriptor without a handler. Unlike setSocketHandler, it never allocates.
  void setSocketConditions(int fd, int conditions);

  // Runs task once, microseconds from now (0: at the next perform). Returns its token (0 for an empty task).
  // Once the scheduler has held as many tasks at a time, scheduling allocates only what the task's own
  // std::function does: nothing for a small lambda, such as one that captures this and a number.
  TaskToken scheduleDelayedTask(std::int64_t microseconds, Task task);
  // Cancels the task if it has not run, and sets the token to 0.
  void unscheduleDelayedTask(TaskToken& token);

  // Adds the watched sockets to the sets; the highest descriptor added, or -1.
  int fdset(fd_set* read, fd_set* write, fd_set* except);
  // Runs the handlers of the sockets that select reported in the sets, then every task due now. A ready
  // socket's handler runs at most once, looked up just before the call, so one removed by an earlier handler
  // does not run. A task scheduled while the tasks run waits for the next perform, even when it is due.
  void perform(fd_set* read, fd_set* write, fd_set* except);

  // Keeps the wake-up descriptor in the read set while it lives (see above). It may outlive the scheduler.
  class WakeUpHold {
   public:
    explicit WakeUpHold(FdSetTaskScheduler& scheduler);
    ~WakeUpHold();
    WakeUpHold(const WakeUpHold&) = delete;
    WakeUpHold& operator=(const WakeUpHold&) = delete;

   private:
    FdSetTaskScheduler& scheduler_;
    std::weak_ptr<void> alive_;
  };

  // Expires when the scheduler is destroyed. An object that its owner may keep beyond the scheduler (a
  // transport still referenced after its session ended) checks it before it removes its handlers and tasks.
  std::weak_ptr<void> alive_token() const { return alive_; }

 private:
  FdSetTaskScheduler();
  void ArmWakeTimer();
  void DrainWakeTimer();
  void RunReadyHandlers(fd_set* read, fd_set* write, fd_set* except);
  void RunDueTasks();

  static constexpr std::int64_t kNotArmed = INT64_MIN;
  // Room from the start for a session's tasks: per stream a delivery, a receiver report and a reorder
  // deadline, and the requests' time-outs.
  static constexpr std::size_t kExpectedTasks = 64;

  struct Watch {
    int conditions;
    std::shared_ptr<SocketHandler> handler;
  };
  struct Ready {
    int fd;
    int conditions;
  };
  struct Waiting {
    std::int64_t due;
    TaskToken token;
    Task task;
  };
  std::map<int, Watch> sockets_;
  // In the order they run: by due time, then by token. A session has a handful at a time, so a vector,
  // searched from the front, serves; it keeps its storage from task to task.
  std::vector<Waiting> tasks_;
  std::vector<Ready> ready_;  // perform's list of the sockets that select reported, kept for the next pass
  TaskToken next_token_ = 1;
  int wake_fd_ = -1;
  std::int64_t armed_for_ = kNotArmed;  // the due time the wake-up timer is set for
  unsigned wake_up_holds_ = 0;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

#endif  // CORVANE_PLATFORM_MEDIA_ENV_TASK_SCHEDULER_H_
