/*
 * Runs other programs with pipes on their standard streams, either to completion while feeding and
 * draining them, or beside the caller. Both ways start in Spawn, which forks and executes, and
 * finish in Reap, which collects the child and tells a time-out (-2) apart from other failures
 * (-1). After Spawn the parent closes its copies of the child's pipe ends, since a reader sees the
 * end of a pipe only when no write end is left open. Deadlines are points on the steady clock, so
 * changes of the system time do not move them.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace corvane::test {
namespace {

using Clock = std::chrono::steady_clock;

// Stop can spend this three times: after closing standard input, after SIGTERM and after SIGKILL,
// so up to about 6 seconds.
constexpr std::chrono::milliseconds kGracePeriod{2000};

struct Pipe {
  int read = -1;
  int write = -1;
  bool Open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
};

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  // The -1 makes a second call harmless, and poll skips entries with a negative descriptor.
  fd = -1;
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline gives 0, so poll returns at once; a negative time-out would make it wait
  // without limit.
  return left < 0 ? 0 : static_cast<int>(left);
}

std::filesystem::path Resolve(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  return FindOnPath(program);
}

// Forks and runs argv with the given descriptors as its standard ones. The child closes every other
// descriptor and calls only what is safe after fork in a threaded process.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out, int err) {
  const std::filesystem::path program = Resolve(argv.at(0));
  if (program.empty()) return -1;
  // The argument array and path are built before fork, because another thread may hold the
  // allocator's lock at that moment and the child could then never allocate. The pointers refer to
  // argv's own strings.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string path = program.string();

  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
  // Where close_range fails, as on a kernel without it, descriptors are closed one by one up to
  // the limit on open files.
  if (close_range(3, ~0U, 0) != 0) {
    for (long fd = 3, most = sysconf(_SC_OPEN_MAX); fd < most; ++fd) close(static_cast<int>(fd));
  }
  // An ignored SIGPIPE would stay ignored across execve, so the default is restored.
  signal(SIGPIPE, SIG_DFL);
  execve(path.c_str(), args.data(), environ);
  // Reached only when execve fails. The parent already has a pid by then, so it sees an ordinary
  // exit with status 127. _exit skips the exit handlers and stdio buffers copied from the parent.
  _exit(127);
}

int PidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Waits for the child's end until the deadline; its exit status, or -1 when it did not end or was killed.
int Reap(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) return -1;
    // Checked after waitpid, so a child that has already ended is collected even past the
    // deadline. On -2 the child is not reaped, so its pid is still valid for kill.
    if (Clock::now() >= deadline) return -2;
    int pid_fd = PidFd(pid);
    pollfd watch{pid_fd, POLLIN, 0};
    if (pid_fd >= 0) {
      // A pidfd turns readable when the process ends, so this wakes promptly; without one, the
      // other branch looks again every 10 ms.
      poll(&watch, 1, MillisecondsLeft(deadline));
      close(pid_fd);
    } else {
      poll(nullptr, 0, 10);
    }
  }
}

// Ends the child: SIGKILL when it has not ended by the deadline.
int ReapOrKill(pid_t pid, Clock::time_point deadline) {
  const int status = Reap(pid, deadline);
  if (status != -2) return status;
  kill(pid, SIGKILL);
  Reap(pid, Clock::now() + kGracePeriod);
  return -1;
}

}  // namespace

std::filesystem::path FindOnPath(const std::string& name, bool (*accept)(const std::filesystem::path&)) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  std::size_t start = 0;
  // The <= ends the loop after the last folder: for "/a:/b" start goes 0, 3, 6 and stops, as the
  // size is 5. An unset PATH makes one pass over an empty folder, which is skipped.
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0 && (!accept || accept(candidate))) return candidate;
  }
  return {};
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input,
                         std::chrono::milliseconds limit) {
  CommandResult result;
  Pipe in, out, err;
  if (!in.Open() || !out.Open() || !err.Open()) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  const Clock::time_point deadline = Clock::now() + limit;
  const pid_t pid = Spawn(argv, in.read, out.write, err.write);
  CloseFd(in.read);
  CloseFd(out.write);
  CloseFd(err.write);
  if (pid < 0) {
    CloseFd(in.write);
    CloseFd(out.read);
    CloseFd(err.read);
    result.err = "cannot start " + argv.at(0);
    return result;
  }
  // A blocking write of a large input could stall while the child itself stalls on a full output
  // pipe. Non-blocking, each write takes what fits and the loop goes on draining output.
  fcntl(in.write, F_SETFL, O_NONBLOCK);

  std::size_t written = 0;
  if (input.empty()) CloseFd(in.write);
  while ((out.read >= 0 || err.read >= 0) && Clock::now() < deadline) {
    std::array<pollfd, 3> watch{{{out.read, POLLIN, 0}, {err.read, POLLIN, 0}, {in.write, POLLOUT, 0}}};
    if (poll(watch.data(), watch.size(), MillisecondsLeft(deadline)) < 0 && errno != EINTR) break;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      // A hang-up can come with data still in the pipe, so it leads to a read as well; the
      // descriptor is closed when read returns 0 or fails.
      if (!(watch[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int& fd = i == 0 ? out.read : err.read;
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        CloseFd(fd);
      }
    }
    if (watch[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
      const ssize_t put = write(in.write, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // Any other write error counts as all input written, so the pipe is closed below and output
      // is still collected.
      if (put < 0 && errno != EAGAIN && errno != EINTR) written = input.size();
      if (written == input.size()) CloseFd(in.write);
    }
  }
  CloseFd(in.write);
  CloseFd(out.read);
  CloseFd(err.read);
  // A child that closed its outputs but still runs has what is left of the same deadline before
  // SIGKILL.
  result.status = ReapOrKill(pid, deadline);
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& stderr_file) {
  Pipe in, out;
  const int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (err < 0 || !in.Open() || !out.Open()) {
    if (err >= 0) close(err);
    return;
  }
  pid_ = Spawn(argv, in.read, out.write, err);
  close(err);
  CloseFd(in.read);
  CloseFd(out.write);
  stdin_fd_ = in.write;
  stdout_fd_ = out.read;
  if (pid_ < 0) Stop();
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::ReadLine(std::string& line, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const std::size_t end = pending_.find('\n');
    // One read may bring several lines, so buffered text is served first: "8554\nrea" returns
    // "8554" and keeps "rea" for the next call. Text without a line end is not returned when the
    // output ends.
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    if (stdout_fd_ < 0) return false;
    pollfd watch{stdout_fd_, POLLIN, 0};
    const int ready = poll(&watch, 1, MillisecondsLeft(deadline));
    if (ready == 0) return false;
    if (ready < 0 && errno == EINTR) continue;
    char buffer[4096];
    const ssize_t got = read(stdout_fd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      CloseFd(stdout_fd_);
      return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

bool ChildProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Once reaped, the pid may be reused by the system, so it is forgotten and Stop will not signal
  // it; started() is false from then on too.
  if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
  return pid_ > 0;
}

void ChildProcess::Stop() {
  CloseFd(stdin_fd_);
  if (pid_ > 0) {
    if (Reap(pid_, Clock::now() + kGracePeriod) == -2) {
      kill(pid_, SIGTERM);
      ReapOrKill(pid_, Clock::now() + kGracePeriod);
    }
    pid_ = -1;
  }
  // Closed last, so that a child still writing while it shuts down does not meet a broken pipe.
  CloseFd(stdout_fd_);
}

}  // namespace corvane::test
