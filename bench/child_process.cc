#include "bench/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace corvane::bench {
namespace {

using Clock = std::chrono::steady_clock;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment,
                           const std::string& stderr_file) {
  if (argv.empty()) return;
  // Everything the child needs is made before fork: after it only async-signal-safe calls are allowed.
  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) environment.push_back(*variable);
  for (const std::string& variable : extra_environment) environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);

  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0) return;
  if (pipe2(output, O_CLOEXEC) != 0) {
    close(input[0]);
    close(input[1]);
    return;
  }
  const int error = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = fork();
  if (pid == 0) {
    // Descriptors 0, 1 and 2 lose their close-on-exec flag through dup2; every other one closes at exec.
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    if (error >= 0) dup2(error, STDERR_FILENO);
    execve(arguments[0], arguments.data(), environment.data());
    _exit(127);
  }
  close(input[0]);
  close(output[1]);
  if (error >= 0) close(error);
  if (pid < 0) {
    close(input[1]);
    close(output[0]);
    return;
  }
  pid_ = pid;
  stdin_fd_ = input[1];
  stdout_fd_ = output[0];
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::WriteLine(const std::string& line) {
  if (stdin_fd_ < 0) return false;
  const std::string text = line + "\n";
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t n = write(stdin_fd_, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

bool ChildProcess::Fill(int timeout_ms) {
  pollfd polled{stdout_fd_, POLLIN, 0};
  const int ready = poll(&polled, 1, timeout_ms);
  if (ready <= 0) return false;
  char chunk[4096];
  const ssize_t n = read(stdout_fd_, chunk, sizeof chunk);
  if (n <= 0) return n < 0 && errno == EINTR;
  pending_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

bool ChildProcess::ReadLine(std::string& line, std::chrono::milliseconds limit) {
  if (stdout_fd_ < 0) return false;
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !Fill(static_cast<int>(left))) return false;
  }
}

std::vector<std::string> ChildProcess::TakeLines() {
  std::vector<std::string> lines;
  if (stdout_fd_ < 0) return lines;
  while (Fill(0)) {
  }
  for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
    lines.push_back(pending_.substr(0, end));
    pending_.erase(0, end + 1);
  }
  return lines;
}

bool ChildProcess::WaitForEnd(std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const pid_t done = waitpid(pid_, nullptr, WNOHANG);
    if (done == pid_ || (done < 0 && errno == ECHILD)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::Signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
  CloseFd(stdin_fd_);
  if (pid_ > 0 && !WaitForEnd(grace)) {
    kill(pid_, SIGTERM);
    if (!WaitForEnd(grace)) {
      kill(pid_, SIGKILL);
      WaitForEnd(grace);
    }
  }
  pid_ = -1;
  CloseFd(stdout_fd_);
}

}  // namespace corvane::bench
