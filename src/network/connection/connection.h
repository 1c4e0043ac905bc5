// CConnection: the base of every connection that speaks HTTP, or a text protocol like it, to a camera over
// plain non-blocking TCP sockets driven by the processing loop's select.
//
// A connection holds the camera's host, port and credentials, the Basic authorization value built from them,
// and its socket records (ConnectionSocket) by a small id. It offers the shared mechanics: creating a socket,
// the connect-window test, the local address, and the parser that turns a received HTTP response into a
// status and a map of fields. A subclass runs its protocol as a state machine in Process; the owner of the
// connection decides which sockets go into which select set and calls ConnectionSocket::Send and Receive.
// The connection owns its records and closes their sockets when it goes. Loop thread only.
#ifndef CORVANE_NETWORK_CONNECTION_CONNECTION_H_
#define CORVANE_NETWORK_CONNECTION_CONNECTION_H_

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "network/connection/connection_socket.h"

// Response header fields and body pairs by exact, case-sensitive name.
using HttpFields = std::map<std::string, std::string>;

class CConnection {
 public:
  using SocketMap = std::map<std::int32_t, std::unique_ptr<ConnectionSocket>>;

  CConnection(const CConnection&) = delete;
  CConnection& operator=(const CConnection&) = delete;
  // Closes every socket record in id order (each with its log line) and the capture file.
  virtual ~CConnection();

  // The connection takes the file and closes it when it goes or when another file replaces it.
  virtual void SetCaptureFile(std::FILE* file);
  // Names the connection and its socket records.
  virtual void SetName(const std::string& name) = 0;
  // One step of the protocol; false on failure, with the reason (perhaps empty) in `error`.
  virtual bool Process(std::string& error) = 0;
  virtual bool IsConnected() = 0;
  // Closes the sockets, returns to the first state and opens the connect window of the socket that will
  // connect first.
  virtual bool Restart() = 0;

  // Whether a record, tested in id order, is within its connect window; the walk stops at the first that is.
  // Owners neither run Process nor select the sockets while this is true.
  bool AnySocketWithinConnectWindow();

  // The Authorization header value: "" without credentials, else "Basic " and the Base64 of user ":"
  // password. The value carries the password in the clear, as Basic authorization does: it goes to the
  // camera and never into a log line.
  void BuildAuthorization();

  // Records the dotted IPv4 address of the descriptor's local end, once; a failed query is tried again on
  // the next call.
  void CaptureLocalAddress(int descriptor);

  // A non-blocking IPv4 TCP socket: a client whose connect to the first address of `host` has been started,
  // or (server) one listening on `port` of every local address. Returns the descriptor, or -1 with the
  // reason in `error` ("" on success).
  static int CreateSocket(const std::string& host, std::uint32_t port, bool server, std::string& error);

  // Parses a received response, a NUL-terminated text. Returns 0 while the header block (and, with
  // `parse_body`, the body that Content-Length announces) is incomplete or when the status line is not HTTP;
  // otherwise the offset of the body. `ok` is whether the status is 200 and `error` is "code - reason";
  // `fields` receives the header lines and, with `parse_body`, the body's name/value pairs.
  static std::uint64_t ParseHttpResponse(const char* text, bool& ok, std::string& error, HttpFields& fields,
                                         bool parse_body);

  // Hooks that see every request sent and response received, with a label such as "CONFIG REQUEST" or
  // "HTTP RESPONSE". They record nothing.
  void TraceRequest(std::string_view /*data*/, const char* /*label*/) const {}
  void TraceResponse(std::string_view /*data*/, const char* /*label*/) const {}
  void TraceResponse(const HttpFields& /*fields*/, const char* /*label*/) const {}

  // Set by a subclass constructor once its socket records exist; a connection without it failed to build.
  bool initialised() const { return initialised_ != 0; }
  const std::string& name() const { return name_; }
  const std::string& host() const { return host_; }
  std::uint32_t port() const { return port_; }
  const std::string& local_address() const { return local_address_; }
  const std::string& authorization() const { return authorization_; }
  SocketMap& sockets() { return sockets_; }
  const SocketMap& sockets() const { return sockets_; }
  // The record of that id, or null.
  ConnectionSocket* Socket(std::int32_t id);

 protected:
  CConnection() = default;

  // Makes the record of that id with a receive buffer of the type's size, replacing any record of the id.
  ConnectionSocket& AddSocket(std::int32_t id, std::int32_t type);

  std::uint8_t initialised_ = 0;
  std::FILE* capture_file_ = nullptr;
  std::string name_;
  std::string host_;
  std::string local_address_;
  std::string user_;
  std::string password_;
  std::string authorization_;
  std::uint32_t port_ = 0;
  SocketMap sockets_;
};

// The Base64 of `data` without line breaks; "" when the encoding would exceed 4096 characters (data over
// 3072 bytes).
std::string Base64EncodeToString(const std::string& data);

#endif  // CORVANE_NETWORK_CONNECTION_CONNECTION_H_
