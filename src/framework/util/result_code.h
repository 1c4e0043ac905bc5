// How an operation towards a camera ended, as one signed 32-bit number that the host sees in status events.
//
//   0              success
//   -1             failure, or no translation known
//   1              a disconnection reported by streaming (HTTP 401 to the host)
//   2              transport failure without a more precise code
//   3 ... 10       further small codes, made only by their constant functions
//   103 ... 199    passed through from the curl channels (their own completion codes 103 and 104 lie here)
//   158, 159, 160  TLS failure: general, cipher, peer verification
//   179            from libcurl code 79
//   180 ... 188    named TLS back-end failures (ResultFromTlsErrorText)
//   200 ... 600    an HTTP status code
//   10004 ... 10071  a socket error in Winsock numbering
//   12000 + errno  an errno value without a Winsock counterpart
//
// Every function is pure and thread-safe.
#ifndef CORVANE_FRAMEWORK_UTIL_RESULT_CODE_H_
#define CORVANE_FRAMEWORK_UTIL_RESULT_CODE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

using ResultCode = std::int32_t;

constexpr ResultCode ResultSuccess() { return 0; }
constexpr ResultCode ResultFailure() { return -1; }
constexpr ResultCode ResultCode1() { return 1; }
constexpr ResultCode ResultCode2() { return 2; }
constexpr ResultCode ResultCode3() { return 3; }
constexpr ResultCode ResultCode4() { return 4; }
constexpr ResultCode ResultCode5() { return 5; }
constexpr ResultCode ResultCode6() { return 6; }
constexpr ResultCode ResultCode7() { return 7; }
constexpr ResultCode ResultCode8() { return 8; }
constexpr ResultCode ResultCode9() { return 9; }
constexpr ResultCode ResultCode10() { return 10; }
constexpr ResultCode ResultCode158() { return 158; }
constexpr ResultCode ResultCode159() { return 159; }
constexpr ResultCode ResultCode160() { return 160; }
constexpr ResultCode ResultCode179() { return 179; }
constexpr ResultCode ResultCode180() { return 180; }
constexpr ResultCode ResultCode181() { return 181; }
constexpr ResultCode ResultCode182() { return 182; }
constexpr ResultCode ResultCode183() { return 183; }
constexpr ResultCode ResultCode184() { return 184; }
constexpr ResultCode ResultCode185() { return 185; }
constexpr ResultCode ResultCode186() { return 186; }
constexpr ResultCode ResultCode187() { return 187; }
constexpr ResultCode ResultCode188() { return 188; }

// The status itself when 200 <= status <= 600, else -1.
ResultCode ResultFromHttpStatus(std::uint32_t status);

// The socket error of an errno value (errno after a failed send, or SO_ERROR after a failed connect):
// its Winsock number, or errno + 12000 when it has none.
ResultCode SocketErrorCode(std::int32_t error);

// The Winsock number of the same-named error, or -1.
ResultCode SocketErrorFromErrno(std::int32_t error);

// The HTTP status the host is shown for a code: 503 for -1, 401 for 1, -1 for any other.
std::int32_t HttpStatusFromResult(ResultCode code);

// A libcurl code (only its low 16 bits count): HTTP statuses pass, codes 58, 59, 60 and 79 (TLS
// certificate, cipher, peer verification; SSH) map to 158, 159, 160 and 179, anything else is 2.
ResultCode ResultFromTransportCode(std::uint32_t code);

// Like ResultFromTransportCode, but 0 stays 0 and the channels' own codes 103 ... 199 pass unchanged. A TLS
// connect failure (35) hands the error text to ResultFromTlsConnectError.
ResultCode ResultFromTransportCodeEx(std::uint32_t code, const char* error_text, std::size_t error_length);

// 158, whatever the failure's description says.
ResultCode ResultFromTlsConnectError(const char* error_text, std::size_t error_length);

// Codes up to 10 through a fixed table, larger ones as libcurl codes, below -1 -1.
ResultCode ResultFromSmallCode(std::int32_t code);

// The TLS back-end's failure text "schannel: <op> <what> failed: <NAME> (0x<hex>) - <message>", one line:
// 180 ... 188 for the known names, 158 for others, 0 for text of another form.
ResultCode ResultFromTlsErrorText(std::string_view text);

// The status of an HTTP status line, the text's first line (which must not end in CR); -1 when it does not
// parse or the status lies outside 200 ... 600.
ResultCode ResultFromStatusText(std::string_view text);

#endif  // CORVANE_FRAMEWORK_UTIL_RESULT_CODE_H_
