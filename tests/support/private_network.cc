/*
 * Moves the process into its own user and network namespace while static objects are constructed,
 * and keeps the outcome as text that is empty on success. EnterPrivateNetwork() stops at the first
 * step that fails and returns that step's message.
 */
#include "support/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::test {
namespace {

// Reads errno, so call it before close() or another call can change the value.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteProcFile(const char* path, const std::string& text, std::string& problem) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = SystemError(std::string("cannot open ") + path);
    return false;
  }
  // The kernel takes an ID map in a single write(), so a short write is a failure and is not
  // continued.
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!written) problem = SystemError(std::string("cannot write ") + path);
  close(fd);
  return written;
}

bool BringUpLoopback(std::string& problem) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    problem = SystemError("cannot open a socket to configure loopback");
    return false;
  }
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  if (!up) problem = SystemError("cannot bring loopback up");
  close(fd);
  return up;
}

// The process becomes root of its namespaces, mapped to the user who runs it.
std::string EnterPrivateNetwork() {
  // Read before unshare(): until the maps are written, the new namespace reports overflow IDs
  // instead.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return SystemError("cannot make a user and network namespace");
  std::string problem;
  // An unprivileged process may write gid_map only after setgroups is denied. For user 1000 the
  // map "0 1000 1" makes ID 0 inside stand for 1000 outside, for one ID.
  if (!WriteProcFile("/proc/self/setgroups", "deny", problem) ||
      !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1", problem) ||
      !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1", problem) || !BringUpLoopback(problem)) {
    return problem;
  }
  return "";
}

const std::string entered = EnterPrivateNetwork();

}  // namespace

const std::string& PrivateNetworkProblem() { return entered; }

}  // namespace corvane::test
