#include "network/connection/connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "framework/host/host_interface.h"
#include "framework/util/base64.h"

namespace {

constexpr std::size_t kMaxErrorText = 255;
constexpr std::size_t kMaxCredentials = 2047;
constexpr std::size_t kMaxBase64Plain = 3072;  // encodes to 4096 characters
constexpr int kListenBacklog = 5;

// printf into a text of at most 255 bytes.
std::string ErrorText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string ErrorText(const char* format, ...) {
  char text[kMaxErrorText + 1];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  return text;
}

struct AddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// Binds and listens; the error text, "" on success.
std::string Listen(int descriptor, std::uint32_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(static_cast<std::uint16_t>(port));
  if (bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    return ErrorText("failed to bind server to port %d (error %d)", static_cast<int>(port), errno);
  }
  if (listen(descriptor, kListenBacklog) != 0) {
    return ErrorText("failed to listen on port %d (error %d)", static_cast<int>(port), errno);
  }
  return {};
}

// Starts the connect to the first address of host; the error text, "" on success.
std::string StartConnect(int descriptor, const std::string& host, std::uint32_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); code != 0) {
    return ErrorText("getaddrinfo() error  %d", code);
  }
  const std::unique_ptr<addrinfo, AddrInfoFree> results(found);
  if (connect(descriptor, results->ai_addr, results->ai_addrlen) != 0 && errno != EWOULDBLOCK && errno != EINPROGRESS) {
    return ErrorText("failed to establish connection to %s (error %d)", host.c_str(), errno);
  }
  return {};
}

}  // namespace

CConnection::~CConnection() {
  for (auto& [id, record] : sockets_) record->Close();
  sockets_.clear();
  if (capture_file_ != nullptr) std::fclose(capture_file_);
}

void CConnection::SetCaptureFile(std::FILE* file) {
  if (capture_file_ != nullptr && capture_file_ != file) std::fclose(capture_file_);
  capture_file_ = file;
}

ConnectionSocket& CConnection::AddSocket(std::int32_t id, std::int32_t type) {
  auto& record = sockets_[id];
  if (record) record->Close();
  record = std::make_unique<ConnectionSocket>(type);
  return *record;
}

ConnectionSocket* CConnection::Socket(std::int32_t id) {
  const auto found = sockets_.find(id);
  return found == sockets_.end() ? nullptr : found->second.get();
}

bool CConnection::AnySocketWithinConnectWindow() {
  for (auto& [id, record] : sockets_) {
    if (record->IsWithinConnectWindow()) return true;
  }
  return false;
}

void CConnection::BuildAuthorization() {
  if (user_.empty() && password_.empty()) {
    authorization_.clear();
    return;
  }
  std::string credentials = user_ + ":" + password_;
  if (credentials.size() > kMaxCredentials) credentials.resize(kMaxCredentials);
  authorization_ = "Basic " + Base64EncodeString(credentials);
}

void CConnection::CaptureLocalAddress(int descriptor) {
  if (!local_address_.empty()) return;
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) {
    return;
  }
  char dotted[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, &local.sin_addr, dotted, sizeof(dotted)) != nullptr) local_address_ = dotted;
}

int CConnection::CreateSocket(const std::string& host, std::uint32_t port, bool server, std::string& error) {
  error.clear();
  if (host.empty() || port == 0) {
    error = "no address and/or port specified";
    return -1;
  }
  const int descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (descriptor == -1) {
    error = ErrorText("failed to create socket (error %d)", errno);
    return -1;
  }
  const int flags = fcntl(descriptor, F_GETFL, 0);
  if (flags == -1 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == -1) {
    error = ErrorText("failed to make socket non-blocking (error %d)", errno);
  } else if (server) {
    error = Listen(descriptor, port);
  } else {
    error = StartConnect(descriptor, host, port);
  }
  if (!error.empty()) {
    close(descriptor);
    return -1;
  }
  if (!server) {
    Log(kLogInfo, "Created client socket ID %d (address %s, port %d).", descriptor, host.c_str(),
        static_cast<int>(port));
  }
  return descriptor;
}

std::string Base64EncodeToString(const std::string& data) {
  if (data.size() > kMaxBase64Plain) return {};
  return Base64EncodeString(data);
}
