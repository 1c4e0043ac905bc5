// A network of the test program's own: a new user namespace and network namespace, entered before main, with
// only the loopback interface, brought up.
//
// Why: some camera families are reached on fixed ports below 1024 (an older camera's RTSP service on 554, an
// RTSP tunnel on 80 or 443) that only a privileged process may bind in the machine's network. In namespaces of
// its own the process is privileged over its own network, whoever runs it, and the peers it starts inherit it.
// Each test process of CTest gets its own, so tests that run in parallel never meet on a port.
//
// A program enters it by calling PrivateNetworkProblem() anywhere: that links this file in, and its entry runs
// while the program's objects are constructed, when the process still has one thread (a user namespace can
// only be made then).
#ifndef CORVANE_TESTS_SUPPORT_PRIVATE_NETWORK_H_
#define CORVANE_TESTS_SUPPORT_PRIVATE_NETWORK_H_

#include <string>

namespace corvane::test {

// Empty when the program runs in its own network with loopback up; else why it does not.
const std::string& PrivateNetworkProblem();

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_PRIVATE_NETWORK_H_
