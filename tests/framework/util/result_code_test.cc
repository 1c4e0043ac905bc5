#include "framework/util/result_code.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <set>
#include <string>

namespace {

struct CodeCase {
  std::int64_t in;
  ResultCode out;
};

TEST(ResultCode, HttpStatusPassesOnlyInItsRange) {
  const CodeCase cases[] = {{0, -1}, {199, -1}, {200, 200}, {404, 404}, {600, 600}, {601, -1}, {0xFFFFFFFF, -1}};
  for (const CodeCase& c : cases) {
    EXPECT_EQ(ResultFromHttpStatus(static_cast<std::uint32_t>(c.in)), c.out) << c.in;
  }
}

TEST(ResultCode, SocketErrorsUseWinsockNumbers) {
  const CodeCase cases[] = {
      {EINTR, 10004},        {EAGAIN, 10035}, {EINPROGRESS, 10036},  {ECONNRESET, 10054}, {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061}, {ELOOP, 10062},  {EHOSTUNREACH, 10065}, {EUSERS, 10068},     {EREMOTE, 10071},
      {EPERM, 12000 + 1},    {0, 12000},      {ENOENT, 12000 + 2},   {EPIPE, 12000 + 32},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(SocketErrorCode(static_cast<std::int32_t>(c.in)), c.out) << "errno " << c.in;
  }
  EXPECT_EQ(SocketErrorFromErrno(EPIPE), -1);
}

TEST(ResultCode, EveryMappedErrnoHasItsOwnWinsockNumber) {
  std::set<ResultCode> seen;
  for (std::int32_t error = -1; error < 300; ++error) {
    const ResultCode winsock = SocketErrorFromErrno(error);
    if (winsock == -1) continue;
    EXPECT_GE(winsock, 10004) << error;
    EXPECT_LE(winsock, 10071) << error;
    EXPECT_TRUE(seen.insert(winsock).second) << "two errno values give " << winsock;
  }
  EXPECT_EQ(seen.size(), 42u);
}

TEST(ResultCode, TransportCodes) {
  const CodeCase cases[] = {
      {58, 158}, {59, 159},  {60, 160},           {79, 179},          {7, 2}, {0, 2}, {35, 2},
      {104, 2},  {404, 404}, {65'536 + 200, 200}, {65'536 + 58, 158},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(ResultFromTransportCode(static_cast<std::uint32_t>(c.in)), c.out) << c.in;
  }
}

TEST(ResultCode, TransportCodesWithTheChannelsOwn) {
  const CodeCase cases[] = {
      {104, 104}, {103, 103}, {199, 199}, {102, 2},   {35, 158},           {0, 0}, {28, 2}, {58, 158},
      {59, 159},  {60, 160},  {79, 179},  {404, 404}, {65'536 + 104, 104},
  };
  const char detail[] = "schannel: next InitializeSecurityContext failed";
  for (const CodeCase& c : cases) {
    EXPECT_EQ(ResultFromTransportCodeEx(static_cast<std::uint32_t>(c.in), detail, sizeof(detail) - 1), c.out) << c.in;
  }
  EXPECT_EQ(ResultFromTlsConnectError(nullptr, 0), 158);
}

TEST(ResultCode, SmallCodes) {
  const CodeCase cases[] = {
      {INT_MIN, -1}, {-2, -1}, {-1, -1}, {0, 0},   {1, 2},    {2, 10060}, {3, 12000}, {4, 12000}, {5, -1},
      {6, 158},      {7, 159}, {8, 160}, {9, 179}, {10, 179}, {11, 2},    {58, 158},  {404, 404}, {65'536 + 60, 160},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(ResultFromSmallCode(static_cast<std::int32_t>(c.in)), c.out) << c.in;
  }
}

TEST(ResultCode, HttpStatusShownForACode) {
  const CodeCase cases[] = {{-1, 503}, {1, 401}, {0, -1}, {2, -1}, {404, -1}};
  for (const CodeCase& c : cases) {
    EXPECT_EQ(HttpStatusFromResult(static_cast<ResultCode>(c.in)), c.out) << c.in;
  }
  EXPECT_EQ(HttpStatusFromResult(ResultCode1()), 401);
  EXPECT_EQ(HttpStatusFromResult(ResultFailure()), 503);
}

struct TextCase {
  const char* name;
  std::string text;
  ResultCode out;
};

std::string TlsText(const std::string& name) {
  return "schannel: next InitializeSecurityContext failed: " + name +
         " (0x80090325) - The certificate chain was issued by an authority that is not trusted.";
}

TEST(ResultCode, TlsErrorTexts) {
  const TextCase cases[] = {
      {"expired", TlsText("SEC_E_CERT_EXPIRED"), 180},
      {"revoked", TlsText("CRYPT_E_REVOKED"), 181},
      {"untrusted root", TlsText("SEC_E_UNTRUSTED_ROOT"), 183},
      {"decrypt failure", TlsText("SEC_E_DECRYPT_FAILURE"), 188},
      {"name not in the table", TlsText("SEC_E_WRONG_PRINCIPAL"), 158},
      {"a second line", TlsText("SEC_E_UNTRUSTED_ROOT") + "\nmore", 0},
      {"a carriage return", TlsText("SEC_E_UNTRUSTED_ROOT") + "\r", 0},
      {"text before the prefix", "x" + TlsText("SEC_E_UNTRUSTED_ROOT"), 0},
      {"no hexadecimal number", "schannel: next Context failed: SEC_E_UNTRUSTED_ROOT (80090325) - x", 0},
      {"empty message", "schannel: a b failed: SEC_E_CERT_UNKNOWN (0xA) - ", 182},
      {"other text", "SSL certificate problem: unable to get local issuer certificate", 0},
      {"empty", "", 0},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ResultFromTlsErrorText(c.text), c.out) << c.name;
  }
}

TEST(ResultCode, StatusTexts) {
  const TextCase cases[] = {
      {"status line alone", "HTTP/1.1 404 Not Found", 404},
      {"with header lines", "HTTP/1.1 404 Not Found\nServer: x\r\nContent-Length: 0\r\n", 404},
      {"line ends in CR", "HTTP/1.1 404 Not Found\r\nServer: x", -1},
      {"HTTP/1.0 and 200", "HTTP/1.0 200 OK", 200},
      {"empty reason", "HTTP/1.0 503 ", 503},
      {"no reason separator", "HTTP/1.0 503", -1},
      {"below the range", "HTTP/1.1 199 Odd", -1},
      {"above the range", "HTTP/1.1 601 Odd", -1},
      {"RTSP", "RTSP/1.0 200 OK", -1},
      {"more digits than 32 bits hold", "HTTP/1.1 99999999999 Big", -1},
      {"leading zeros", "HTTP/1.1 000404 Not Found", 404},
      {"empty", "", -1},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ResultFromStatusText(c.text.c_str()), c.out) << c.name;
  }
}

}  // namespace
