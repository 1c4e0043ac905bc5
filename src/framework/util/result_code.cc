#include "framework/util/result_code.h"

#include <cerrno>
#include <charconv>
#include <iterator>
#include <regex>
#include <string>

namespace {

constexpr std::uint32_t kMinHttpStatus = 200;
constexpr std::uint32_t kMaxHttpStatus = 600;
constexpr ResultCode kErrnoWithoutWinsock = 12000;

// errno (Linux values) to the Winsock error of the same name.
struct ErrnoEntry {
  std::int32_t error;
  ResultCode winsock;
};
constexpr ErrnoEntry kErrnoToWinsock[] = {
    {EINTR, 10004},         {EBADF, 10009},        {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},        {EMFILE, 10024},       {EAGAIN, 10035},          {EINPROGRESS, 10036},
    {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {ENOBUFS, 10055},         {EISCONN, 10056},
    {ENOTCONN, 10057},      {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},  {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},  {ENOTEMPTY, 10066},    {EUSERS, 10068},          {EDQUOT, 10069},
    {ESTALE, 10070},        {EREMOTE, 10071},
};
static_assert(std::size(kErrnoToWinsock) == 42);

// Codes -1 ... 10, at index code + 1.
constexpr ResultCode kSmallCodes[] = {-1, 0, 2, 10060, 12000, 12000, -1, 158, 159, 160, 179, 179};

// The libcurl codes that get a code of their own.
constexpr std::uint32_t kCurlOk = 0;
constexpr std::uint32_t kCurlSslConnectError = 35;
constexpr std::uint32_t kCurlSslCertProblem = 58;
constexpr std::uint32_t kCurlSslCipher = 59;
constexpr std::uint32_t kCurlPeerFailedVerification = 60;
constexpr std::uint32_t kCurlSshError = 79;
constexpr ResultCode kTransportFailure = 2;

bool IsHttpStatus(std::uint32_t value) { return value >= kMinHttpStatus && value <= kMaxHttpStatus; }

// The TLS codes both curl translations share; 0 for none.
ResultCode FromCurlTlsCode(std::uint32_t code) {
  switch (code) {
    case kCurlSslCertProblem: return ResultCode158();
    case kCurlSslCipher: return ResultCode159();
    case kCurlPeerFailedVerification: return ResultCode160();
    case kCurlSshError: return ResultCode179();
    default: return 0;
  }
}

// In the order they are compared.
struct TlsFailureName {
  std::string_view name;
  ResultCode code;
};
constexpr TlsFailureName kTlsFailureNames[] = {
    {"SEC_E_CERT_EXPIRED", 180},         {"CRYPT_E_REVOKED", 181},          {"SEC_E_CERT_UNKNOWN", 182},
    {"SEC_E_UNTRUSTED_ROOT", 183},       {"SEC_E_INTERNAL_ERROR", 184},     {"SEC_E_ILLEGAL_MESSAGE", 185},
    {"SEC_E_UNSUPPORTED_FUNCTION", 186}, {"SEC_E_ALGORITHM_MISMATCH", 187}, {"SEC_E_DECRYPT_FAILURE", 188},
};

// A pattern that fails to compile leaves the static unset, so the next call tries again.
const std::regex* CompiledOnce(const std::regex& (*make)()) {
  try {
    return &make();
  } catch (const std::regex_error&) {
    return nullptr;
  }
}

const std::regex& TlsErrorPattern() {
  static const std::regex pattern(R"(schannel: (\w+) (\w+) failed: (\w+) \((0x[0-9a-fA-F]+)\) - (.*))",
                                  std::regex::ECMAScript);
  return pattern;
}

const std::regex& StatusLinePattern() {
  static const std::regex pattern(R"(HTTP\/\d+\.\d+ (\d+) (.*))", std::regex::ECMAScript);
  return pattern;
}

}  // namespace

ResultCode ResultFromHttpStatus(std::uint32_t status) {
  return IsHttpStatus(status) ? static_cast<ResultCode>(status) : ResultFailure();
}

ResultCode SocketErrorFromErrno(std::int32_t error) {
  for (const ErrnoEntry& entry : kErrnoToWinsock) {
    if (entry.error == error) return entry.winsock;
  }
  return -1;
}

ResultCode SocketErrorCode(std::int32_t error) {
  const ResultCode winsock = SocketErrorFromErrno(error);
  return winsock != -1 ? winsock : error + kErrnoWithoutWinsock;
}

std::int32_t HttpStatusFromResult(ResultCode code) {
  switch (code) {
    case -1: return 503;
    case 1: return 401;
    default: return -1;
  }
}

ResultCode ResultFromTransportCode(std::uint32_t code) {
  const std::uint32_t low = code & 0xFFFF;
  if (IsHttpStatus(low)) return ResultFromHttpStatus(low);
  const ResultCode tls = FromCurlTlsCode(low);
  return tls != 0 ? tls : kTransportFailure;
}

ResultCode ResultFromTransportCodeEx(std::uint32_t code, const char* error_text, std::size_t error_length) {
  const std::uint32_t low = code & 0xFFFF;
  if (low >= 103 && low <= 199) return static_cast<ResultCode>(low);
  if (IsHttpStatus(low)) return static_cast<ResultCode>(low);
  if (low == kCurlSslConnectError) return ResultFromTlsConnectError(error_text, error_length);
  if (low == kCurlOk) return ResultSuccess();
  const ResultCode tls = FromCurlTlsCode(low);
  return tls != 0 ? tls : kTransportFailure;
}

ResultCode ResultFromTlsConnectError(const char* /*error_text*/, std::size_t /*error_length*/) {
  return ResultCode158();
}

ResultCode ResultFromSmallCode(std::int32_t code) {
  if (code > 10) return ResultFromTransportCode(static_cast<std::uint32_t>(code) & 0xFFFF);
  if (code >= -1) return kSmallCodes[code + 1];
  return ResultFailure();
}

ResultCode ResultFromTlsErrorText(std::string_view text) {
  const std::regex* pattern = CompiledOnce(TlsErrorPattern);
  if (pattern == nullptr) return 0;
  const std::string copy(text);
  std::smatch match;
  if (!std::regex_match(copy, match, *pattern)) return 0;
  const std::string_view name(copy.data() + match.position(3), match.length(3));
  for (const TlsFailureName& entry : kTlsFailureNames) {
    if (entry.name == name) return entry.code;
  }
  return ResultCode158();
}

ResultCode ResultFromStatusText(std::string_view text) {
  const std::regex* pattern = CompiledOnce(StatusLinePattern);
  if (pattern == nullptr) return ResultFailure();
  const std::string line(text.substr(0, text.find('\n')));
  std::smatch match;
  if (!std::regex_match(line, match, *pattern)) return ResultFailure();
  std::int32_t status = 0;
  const char* first = line.data() + match.position(1);
  const char* last = first + match.length(1);
  const auto [end, error] = std::from_chars(first, last, status);
  if (error != std::errc() || end != last) return ResultFailure();
  return ResultFromHttpStatus(static_cast<std::uint32_t>(status));
}
