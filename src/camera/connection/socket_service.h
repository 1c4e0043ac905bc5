// The socket work that select reported on one record of a camera connection, as the configuration
// connection and the legacy streams both need it: send what waits in the send buffer, receive into the
// receive buffer (kept NUL-terminated for the text parsers), and take a failed connect's pending error.
//
// Each step logs its own failure line at level 75 with the record's name and descriptor, and tells the
// owner whether to give up the connection and which status to report for it: a socket error code for a send
// error and a connect error, 0 after every successful receive. A step that would block (EAGAIN) neither
// fails nor counts as activity: no byte moved, so it is no sign that the camera is alive, and it must not
// hold off the owner's inactivity test or report the channel healthy. The owner applies the result before
// it serves the next record, and stops serving once a step has failed: giving up usually destroys the
// records. Loop thread only.
#ifndef CORVANE_CAMERA_CONNECTION_SOCKET_SERVICE_H_
#define CORVANE_CAMERA_CONNECTION_SOCKET_SERVICE_H_

#include <cstdint>
#include <optional>

#include "network/connection/connection.h"

namespace corvane {

struct SocketStepResult {
  bool failed = false;                 // the connection is to be given up
  std::optional<std::int32_t> status;  // the status for the owner to report
};

// Sends the pending bytes once and advances send_begin. Fails on an empty buffer (a fault of the stream
// that asked to write), a send error and a send of 0 bytes.
SocketStepResult SendStep(CConnection& connection, ConnectionSocket& record);
// Receives once and advances receive_used. Fails on a full buffer, a receive error and the peer's close.
SocketStepResult ReceiveStep(CConnection& connection, ConnectionSocket& record);
// The record was in the except set: its connect failed. Always fails.
SocketStepResult ConnectErrorStep(ConnectionSocket& record);

}  // namespace corvane

#endif  // CORVANE_CAMERA_CONNECTION_SOCKET_SERVICE_H_
