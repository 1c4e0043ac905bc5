// The media library's event loop, pumped by its owner instead of running on its own.
//
// Each RTSP session owns one scheduler. Before select the owner calls fdset, which adds every socket that
// has a handler; after select it calls perform, which runs the handlers of the ready sockets and every task
// that has come due. All library callbacks run inside perform. Nothing blocks, and nothing here makes a
// thread.
//
// A task is due on the steady clock of platform/clock.h. The schedulers of one thread share one timer: the
// owner's select waits no longer than WaitLimitNs allows, which is the time until the earliest task of any
// of them. Asked just before the select, it also covers a task scheduled after fdset, where the RTSP
// tunnel's bytes arrive (in the request executor's transfer step). So that the owner selects (rather than
// idles without performing) while a task waits, fdset then adds the thread's one wait descriptor, which is
// never ready; it adds it too while a WakeUpHold lives. The RTSP client and the framed sources, which take
// the tunnel's bytes, hold one. All sessions of a thread thus cost its select one descriptor, and a task no
// system call.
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
  // The longest that a select on this thread may wait, at most longest_ns, before a task of one of this
  // thread's schedulers comes due: 0 when one is due already.
  static std::int64_t WaitLimitNs(std::int64_t longest_ns);
  // The owner's select has returned. The clock is read once here for every scheduler of the thread: until
  // the next wait, a scheduler's first perform takes this as the time, and reads the clock only when one of
  // its tasks is due by it (a task due only a little later runs at the next perform). A loop that never
  // calls this costs each perform a clock read; nothing else changes.
  static void NoteWaitEnded();
  // Runs the handlers of the sockets that select reported in the sets, then every task due now. A ready
  // socket's handler runs at most once, looked up just before the call, so one removed by an earlier handler
  // does not run. A task scheduled while the tasks run waits for the next perform, even when it is due.
  void perform(fd_set* read, fd_set* write, fd_set* except);

  // Keeps the thread's wait descriptor in the read set while it lives (see above). It may outlive the
  // scheduler.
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
  // Each scheduler of a thread is listed by the due time of its earliest task. The schedulers share the
  // timer with their thread, so that one destroyed after the thread has ended (a session closed by
  // unloading, on another thread) still finds it.
  struct Timer {
    using Entries = std::multimap<std::int64_t, FdSetTaskScheduler*>;
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int wait_fd;  // the wait descriptor: an event counter that nothing counts, or -1
    Entries entries;
    std::uint64_t waits = 0;         // NoteWaitEnded calls: 0 while the owner's loop does not report them
    std::int64_t wait_ended_ns = 0;  // the clock when the latest wait ended
  };
  static const std::shared_ptr<Timer>& ThreadTimer();

  FdSetTaskScheduler();
  void NoteEarliestTask();
  void RunReadyHandlers(fd_set* read, fd_set* write, fd_set* except);
  void RunDueTasks();
  // A time no later than now, for deciding which tasks are due.
  std::int64_t KnownNow();

  static constexpr std::int64_t kNoTask = INT64_MAX;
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
  std::shared_ptr<Timer> timer_;     // the thread's, which lists this scheduler from construction to destruction
  Timer::Entries::iterator listed_;  // this scheduler's entry: the due time of its earliest task, or kNoTask
  // The timer's wait count at this scheduler's latest task run, or at its construction: a new scheduler
  // reads the clock until the owner's next wait.
  std::uint64_t performed_after_wait_;
  // The latest due time of a task scheduled for now. It was the clock's time then, so every task due by
  // it is due: a task that a handler schedules for now runs in the same perform without a clock read.
  std::int64_t newest_due_now_ = INT64_MIN;
  unsigned wake_up_holds_ = 0;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

#endif  // CORVANE_PLATFORM_MEDIA_ENV_TASK_SCHEDULER_H_
