// A program that the benchmark runs beside itself (the camera farm, FFmpeg): its standard input a pipe the
// benchmark writes to, its standard output a pipe it reads lines from, its standard error a file.
//
// The child gets no other descriptor of the benchmark's, and the environment given (nothing goes on its
// command line that should not). The destructor closes its standard input, gives it a moment to end, then
// ends it with SIGTERM and at last SIGKILL, and reaps it.
#ifndef CORVANE_BENCH_CHILD_PROCESS_H_
#define CORVANE_BENCH_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace corvane::bench {

class ChildProcess {
 public:
  // Runs argv[0] (a path) with argv, the benchmark's environment and `extra_environment` ("NAME=value").
  // started() tells whether it could be started.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment,
               const std::string& stderr_file);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes a line (the "\n" is added); false when the child no longer reads.
  bool WriteLine(const std::string& line);
  // The next line of its standard output without the line end; false at its end or after `limit`.
  bool ReadLine(std::string& line, std::chrono::milliseconds limit);
  // Its standard output's descriptor, for a caller that waits on several children at once.
  int stdout_fd() const { return stdout_fd_; }
  // Reads what is there without waiting and returns the whole lines among it.
  std::vector<std::string> TakeLines();
  // Sends it a signal, without waiting for it to act.
  void Signal(int signal_number);
  // Ends it: standard input closed, SIGTERM after `grace`, SIGKILL after as long again; then reaped.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  bool Fill(int timeout_ms);  // one read into pending_; false at the end or on a time-out
  bool WaitForEnd(std::chrono::milliseconds limit);

  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;
};

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_CHILD_PROCESS_H_
