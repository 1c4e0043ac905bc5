// Other programs that tests run as peers or judges (a media server, FFmpeg): to completion with
// RunCommand, or beside the test with ChildProcess.
//
// Programs are looked up on PATH. A child gets no descriptor of the test's beyond its standard ones, so a test
// that holds a thousand descriptors open hands none of them on. Every wait is bounded.
#ifndef CORVANE_TESTS_SUPPORT_CHILD_PROCESS_H_
#define CORVANE_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

struct CommandResult {
  // The exit status; -1 when the program could not be started, was killed by a signal or ran out of time.
  int status = -1;
  std::string out;  // what it wrote on standard output
  std::string err;  // and on standard error
  bool ok() const { return status == 0; }
};

// Runs argv (argv[0] looked up on PATH) with input on its standard input and waits for its end; a program
// still running after limit is killed.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "",
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

// The first executable named name in the folders of PATH for which accept returns true; empty when none.
std::filesystem::path FindOnPath(const std::string& name, bool (*accept)(const std::filesystem::path&) = nullptr);

// A program running beside the test: its standard input is a pipe that the test holds, its standard output a
// pipe the test reads lines from, and its standard error goes to a file. The destructor closes its standard
// input, gives it a moment to end, then kills it, and reaps it.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& stderr_file);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line of its standard output without the line end; false at its end or after limit.
  bool ReadLine(std::string& line, std::chrono::milliseconds limit);
  // Whether it is still running (reaps it when it has ended).
  bool Running();
  // Ends it now: its standard input closed, SIGTERM after a grace period, then SIGKILL.
  void Stop();

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string pending_;  // read from standard output, not yet a whole line
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_CHILD_PROCESS_H_
