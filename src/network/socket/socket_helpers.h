// Free functions over plain socket descriptors.
//
// The processing loop reads GetLastSocketError for its select failures; the openers serve code that keeps raw
// descriptors of its own (the connections open theirs through CConnection::CreateSocket). Every sender of this
// layer goes through SendNoSignal, so that a camera that has closed its end never raises SIGPIPE in the host.
// All of it runs on the processing-loop thread; failures are logged at level 75.
#ifndef CORVANE_NETWORK_SOCKET_SOCKET_HELPERS_H_
#define CORVANE_NETWORK_SOCKET_SOCKET_HELPERS_H_

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// close(); returns the system's result.
int CloseSocket(int descriptor);

// The calling thread's errno.
int GetLastSocketError();

// The socket's pending error (SO_ERROR); -1 when the query fails.
int GetSocketError(int descriptor);

// One non-blocking send that never raises SIGPIPE: a closed peer gives -1 with EPIPE instead.
ssize_t SendNoSignal(int descriptor, const void* data, std::size_t length);

// A non-blocking IPv4 socket to the first address that `host` resolves to: TCP (connect started, maybe still
// under way) or UDP (unconnected). `out`, when given, receives that address. -1 on failure.
int OpenSocket(const char* host, std::uint16_t port, bool tcp, sockaddr* out);

// OpenSocket, then bound to `bind_port` on every local IPv4 address; a TCP socket is not connected but
// listens (backlog 5).
int OpenBoundSocket(const char* host, std::uint16_t port, std::uint16_t bind_port, bool tcp, sockaddr* out);

#endif  // CORVANE_NETWORK_SOCKET_SOCKET_HELPERS_H_
