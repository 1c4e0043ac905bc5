// CHTTPConfigConnection: a camera's configuration connection, which carries every CGI request the plug-in
// makes of the camera (getparam, setparam, camctrl, setdo and their relatives).
//
// Requests are built here: AddParam collects name=value items, SendRequest turns a request line and those
// items into one complete HTTP/1.0 request text with Basic authorization, and queues it. Nothing is sent by
// SendRequest; the owning device drives the connection from its select work (Process once a pass, and the
// socket's Send and Receive when select reports it), which sends the queued requests strictly one after
// another, each over a new TCP connection. A successful answer is parsed into a CameraParams map and handed
// to ParseCameraParameters, which the device implements. Failures come back from Process as false with a
// text that the device logs; the device then restarts the connection.
//
// Text from the host or a camera goes into requests only through AddParam, which percent-encodes the bytes
// that would end or split a value (controls, blank, '&', '#', '%', and bytes above 0x7E) and nothing else, so a
// polygon's commas go out as they are. Values must be passed unencoded: nothing is encoded twice.
//
// The connection keeps the device-level status (a result code) and sends the channel status event when it
// changes. It is a base of CDevice and lives exactly as long as its device. Loop thread only.
#ifndef CORVANE_CAMERA_CGI_CONFIG_CONNECTION_H_
#define CORVANE_CAMERA_CGI_CONFIG_CONNECTION_H_

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "camera/cgi/camera_params.h"
#include "network/connection/connection.h"

class CHTTPConfigConnection : public CConnection {
 public:
  enum class State : std::uint32_t {
    kIdle = 1,     // idle, or about to connect for the next queued request
    kSending = 2,  // the request is in the send buffer
    kReading = 3,  // waiting for, or reading, the answer
    kRefused = 4,  // a request too long for the send buffer
  };

  // The request lines of the parameter scripts. Without items getparam answers with every parameter the
  // camera has; setparam carries the settings as its items.
  static constexpr const char* kGetParameters = "GET /cgi-bin/admin/getparam.cgi";
  static constexpr const char* kSetParameters = "GET /cgi-bin/admin/setparam.cgi";

  // A request must fit the send buffer with its NUL.
  static constexpr std::size_t kMaxRequestLength = ConnectionSocket::kSendBufferSize - 1;
  // An exchange without traffic for this long fails.
  static constexpr std::time_t kInactivitySeconds = 30;

  // `device_number` names the device in the status event. Socket record 0 exists from here on, with no
  // connect window, so the first request goes out in the next loop pass.
  explicit CHTTPConfigConnection(std::uint32_t device_number);
  ~CHTTPConfigConnection() override;

  // Request building. Each item is "name=value", name and value percent-encoded as said above; numbers are
  // written in decimal.
  void AddParam(const char* name, std::int32_t value);
  void AddParam(const char* name, const char* value);
  void AddParam(const std::string& name, const std::string& value) { AddParam(name.c_str(), value.c_str()); }
  // Joins the pending items with "&" and queues one request: for a line beginning with "GET" the items follow
  // a "?"; for one beginning with "POST" they are the body, with its Content-Length. Any other line queues
  // nothing. The pending items are emptied in every case. Lines such as "GET /cgi-bin/admin/getparam.cgi".
  void SendRequest(const char* request_line);
  bool HasPendingParams() const { return !pending_.empty(); }
  std::size_t PendingParamCount() const { return pending_.size(); }

  // One step of the exchange's state machine; false on failure, with the reason (perhaps empty) in `error`.
  bool Process(std::string& error) override;
  // Closes the socket, drops the queue and the pending items, returns to idle and opens the connect window
  // (an open window keeps its start). Always true.
  bool Restart() override;
  // Ends a failed exchange so that it fails only once: the socket closed, its request dropped (a request that
  // failed before it was sent is the head of the queue), idle. The rest of the queue stays.
  void EndFailedExchange();
  // Always false: the connection has no lasting connected state.
  bool IsConnected() override { return false; }
  // The connection and its socket record take the name ("Device(host:port)").
  void SetName(const std::string& name) override;
  // Lets the next select pass connect at once.
  void ClearConnectWindow();
  // Stores the status and sends the device's channel status event when it differs from the stored one.
  void SetStatus(std::int32_t status);

  // Called with the parsed fields of every successful answer.
  virtual void ParseCameraParameters(const CameraParams& params) = 0;

  // State 1 with nothing queued.
  bool IsIdle() const { return state_ == State::kIdle && queue_.empty(); }
  State state() const { return state_; }
  std::int32_t status() const { return status_; }
  const std::deque<std::string>& queue() const { return queue_; }
  ConnectionSocket& socket() { return *sockets_.at(0); }

  // The credentials and address that requests use. Changing the user or password rebuilds the authorization.
  void SetHost(const std::string& host) { host_ = host; }
  void SetPort(std::uint32_t port) { port_ = port; }
  void SetCredentials(const std::string& user, const std::string& password);
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

 private:
  bool ProcessIdle(std::string& error);
  bool ProcessSending();
  bool ProcessReading(std::string& error);
  bool InactivityExpired(std::string& error);

  std::uint32_t device_number_;
  State state_ = State::kIdle;
  std::int32_t status_ = -1;
  std::uint8_t unsupported_state_reported_ = 0;
  std::vector<std::string> pending_;
  std::deque<std::string> queue_;
  // The first line of the request in flight, for the failure text.
  std::string current_request_line_;
};

#endif  // CORVANE_CAMERA_CGI_CONFIG_CONNECTION_H_
