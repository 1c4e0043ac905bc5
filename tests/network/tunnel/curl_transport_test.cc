// The curl transport against a camera of the test's own: the URL and options it starts from, the two
// requests as the camera sees them, what the camera's answers to the GET report, the POST body it carries,
// and a new GET after a reset.
#include "network/tunnel/curl_transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/util/base64.h"
#include "network/tunnel/fake_tunnel_camera.h"
#include "network/tunnel/tunnel_test_fixture.h"

namespace corvane::test {
namespace {

using transport::CurlTransport;

// The header lines of a request head, without its request line.
std::vector<std::string> HeaderLines(const std::string& head) {
  std::vector<std::string> lines;
  std::size_t at = head.find("\r\n") + 2;
  for (std::size_t end; (end = head.find("\r\n", at)) != std::string::npos && end != at; at = end + 2)
    lines.push_back(head.substr(at, end - at));
  return lines;
}

std::string RequestLine(const std::string& head) { return head.substr(0, head.find("\r\n")); }

TEST_F(TunnelTest, TheUrlComesFromThePortOverrideThePortTextOrTheScheme) {
  struct Case {
    const char* name;
    bool https_scheme;
    const char* port_text;
    std::uint16_t port_override;
    bool secure;
    const char* url;
  };
  const Case cases[] = {
      {"rtsph without port", false, "", 0, false, "http://cam:80/live"},
      {"rtsphs without port", true, "", 0, true, "https://cam:443/live"},
      {"port text", false, "8554", 0, false, "http://cam:8554/live"},
      {"override wins", false, "8554", 8080, false, "http://cam:8080/live"},
      {"port 0 falls back", false, "0", 0, false, "http://cam:80/live"},
      {"low 16 bits 0 fall back", true, "65536", 0, true, "https://cam:443/live"},
      {"low 16 bits used", false, "65616", 0, false, "http://cam:80/live"},
      {"rtsphs without secure", true, "", 0, false, "http://cam:443/live"},
      {"https on rtsph keeps 80", false, "", 0, true, "https://cam:80/live"},
  };
  for (const Case& c : cases) {
    transport::ContentStreamFragmentUri uri = Uri("cam", 0, c.https_scheme);
    uri.port_text = c.port_text;
    uri.port_override = c.port_override;
    EXPECT_EQ(Make(uri, {{"secure", c.secure ? "true" : "false"}}).BuildUrl(), c.url) << c.name;
  }
  transport::ContentStreamFragmentUri uri = Uri("cam", 0);
  uri.port_text = "http";
  EXPECT_THROW(Make(uri).Open(), std::invalid_argument);
}

TEST_F(TunnelTest, OptionsMatchExactly) {
  struct Case {
    OptionList options;
    bool secure;
    bool receiver_reports;
    bool backchannel;
  };
  const Case cases[] = {
      {{}, false, true, false},
      {{{"secure", "true"}, {"post_receiver_reports", "true"}, {"backchannel_audio", "supported"}}, true, true, true},
      {{{"secure", "TRUE"}, {"post_receiver_reports", "false"}, {"backchannel_audio", "Supported"}},
       false,
       false,
       false},
      {{{"post_receiver_reports", "yes"}}, false, false, false},
  };
  for (const Case& c : cases) {
    const CurlTransport& transport = Make(Uri("cam", 80), c.options);
    EXPECT_EQ(transport.IsSecure(), c.secure);
    EXPECT_EQ(transport.posts_receiver_reports(), c.receiver_reports);
    EXPECT_EQ(transport.SupportsBackchannel(), c.backchannel);
  }
  transport::ContentStreamFragmentUri uri = Uri("cam", 80);
  uri.query["embed_port"] = "1";
  const CurlTransport& transport = Make(uri);
  EXPECT_STREQ(transport.GetName(), "CurlTransport");
  EXPECT_EQ(transport.GetState(), transport::kStateNotOpened);
  EXPECT_TRUE(transport.StreamUsingTcp());
  EXPECT_TRUE(transport.IsTunnelled());
  const auto* copy = dynamic_cast<const transport::ContentStreamFragmentUri*>(transport.GetUri());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->query.at("embed_port"), "1");
}

TEST_F(TunnelTest, NothingIsSentBeforeOpen) {
  CurlTransport& transport = Make(Uri("cam", 80));
  EXPECT_EQ(transport.SendRtspRequest("OPTIONS * RTSP/1.0\r\n\r\n", 22, nullptr), 0);
  const std::uint8_t packet[8] = {0x80};
  EXPECT_FALSE(transport.SendInterleaved(packet, sizeof packet, 1));
  EXPECT_EQ(transport.post_channel(), nullptr);
}

TEST_F(TunnelTest, TheCameraSeesAPairedGetAndPostThatCarryTheClientsBytes) {
  FakeTunnelCamera camera({});
  CurlTransport& transport = Make(Uri("127.0.0.1", camera.port()), {{"user_agent", "Corvane/1"}});
  EXPECT_EQ(transport.Open(), 0);
  EXPECT_EQ(transport.GetState(), transport::kStateOpening);
  ASSERT_TRUE(bed_.RunUntil([&] { return !statuses_.empty(); }));
  EXPECT_EQ(statuses_, (std::vector<StatusPair>{{transport::kConnected, transport::kNoError}}));
  EXPECT_EQ(transport.GetState(), transport::kStateConnected);

  const std::string& cookie = transport.session_cookie();
  ASSERT_EQ(cookie.size(), 22u);
  EXPECT_TRUE(std::ranges::all_of(
      cookie, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; }));
  const std::string get = camera.get_heads().at(0);
  EXPECT_EQ(RequestLine(get), "GET /live HTTP/1.1");
  EXPECT_EQ(HeaderLines(get),
            (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(camera.port()), "Connection: keep-alive",
                                      "User-Agent: Corvane/1", "CSeq: 1", "x-sessioncookie: " + cookie,
                                      "Accept: application/x-rtsp-tunnelled", "Pragma: no-cache",
                                      "Cache-Control: no-cache"}));

  const std::string options = "OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 2\r\n\r\n";
  EXPECT_EQ(transport.SendRtspRequest(options.data(), options.size(), nullptr),
            static_cast<int>(Base64EncodeString(options).size()));
  std::vector<std::uint8_t> packet(100);
  for (std::size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<std::uint8_t>(0x80 + i);
  EXPECT_TRUE(transport.SendInterleaved(packet.data(), 100, 1));
  ASSERT_TRUE(bed_.RunUntil([&] { return camera.frames().size() == 1; }));

  EXPECT_EQ(camera.requests(), std::vector<std::string>{options});
  EXPECT_EQ(camera.frames()[0], std::string("$\x01\x00\x64", 4) + std::string(packet.begin(), packet.end()));
  // Header and packet are encoded apart: 8 and 136 characters after the request's.
  const std::string body = camera.post_body();
  EXPECT_EQ(body.size(), Base64EncodeString(options).size() + 8 + 136);
  EXPECT_EQ(body.substr(body.size() - 144, 8), "JAEAZA==");

  const std::string post = camera.post_heads().at(0);
  EXPECT_EQ(RequestLine(post), "POST /live HTTP/1.0");
  EXPECT_EQ(HeaderLines(post),
            (std::vector<std::string>{
                "Host: 127.0.0.1", "Content-Length: 32767", "Expires: Sun, 9 Jan 1972 00:00:00 GMT", "Pragma: no-cache",
                "Cache-Control: no-cache", "CSeq: 1", "User-Agent: Dovra/24.03.04 (Corvane)",
                "x-sessioncookie: " + cookie, "Content-Type: application/x-rtsp-tunnelled", "Pragma: no-cache",
                "Cache-Control: no-cache", "Expires: Sun, 9 Jan 1972 00:00:00 GMT"}));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(TunnelTest, OverHttp10TheGetCarriesNoHostAndTheDefaultUserAgent) {
  FakeTunnelCamera camera({});
  Make(Uri("127.0.0.1", camera.port()), {{"http_version", "1.0"}}).Open();
  ASSERT_TRUE(bed_.RunUntil([&] { return !statuses_.empty(); }));
  const std::string get = camera.get_heads().at(0);
  EXPECT_EQ(RequestLine(get), "GET /live HTTP/1.0");
  const std::vector<std::string> lines = HeaderLines(get);
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("Host"); }), 0);
  EXPECT_EQ(lines.at(1), "User-Agent: e (Corvane)");
}

TEST_F(TunnelTest, InterleavedPacketsAreCarriedOnlyForReceiverReportsOrTheBackChannel) {
  struct Case {
    OptionList options;
    bool carried;
  };
  const Case cases[] = {
      {{{"post_receiver_reports", "false"}}, false},
      {{{"post_receiver_reports", "false"}, {"backchannel_audio", "supported"}}, true},
      {{}, true},
  };
  for (const Case& c : cases) {
    FakeTunnelCamera camera({});
    CurlTransport& transport = Make(Uri("127.0.0.1", camera.port()), c.options);
    transport.Open();
    const std::uint8_t packet[4] = {0x80, 200, 0, 0};
    EXPECT_EQ(transport.SendInterleaved(packet, sizeof packet, 1), c.carried);
    EXPECT_EQ(transport.post_channel()->started(), c.carried);
  }
}

TEST_F(TunnelTest, TheCamerasAnswerToTheGetIsReported) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::vector<StatusPair> statuses;
    std::vector<ErrorReport> errors;  // the first ones
    std::uint32_t auth_type;
    bool secure;
  };
  const std::string digest =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"abc\"\r\nContent-Length: 0\r\n\r\n";
  const std::string basic =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\nContent-Length: 0\r\n\r\n";
  const Case cases[] = {
      {"challenged, then in", {digest}, {{0, 0}, {2, 0}}, {}, 2, false},
      {"Basic challenge", {basic}, {{0, 0}, {2, 0}}, {}, 1, false},
      {"refused twice", {basic, basic}, {{0, 0}, {3, 4}}, {{401, "Unauthorized"}}, 1, false},
      {"redirect to https",
       {"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1/live\r\nContent-Length: 0\r\n\r\n"},
       {},
       {{302, "Found"}, {302, ""}},
       3,
       true},
      {"redirect elsewhere counts as 200",
       {"HTTP/1.1 301 Moved\r\nLocation: http://elsewhere/\r\nContent-Length: 0\r\n\r\n"},
       {{2, 0}},
       {{301, ""}},
       3,
       false},
      {"unexpected",
       {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
       {},
       {{404, "Curl Transport Get Response : Not Found"}, {404, ""}},
       3,
       false},
  };
  for (const Case& c : cases) {
    errors_.clear();
    statuses_.clear();
    FakeTunnelCamera camera({.get_answers = c.answers});
    CurlTransport& transport = Make(Uri("127.0.0.1", camera.port()));
    transport.Open();
    const std::size_t errors_wanted = c.errors.size();
    ASSERT_TRUE(bed_.RunUntil([&] {
      return statuses_.size() >= c.statuses.size() && errors_.size() >= errors_wanted &&
             (c.statuses.empty() || statuses_.back().first != 0);
    })) << c.name;
    EXPECT_EQ(statuses_, c.statuses) << c.name;
    EXPECT_EQ(std::vector<ErrorReport>(errors_.begin(), errors_.begin() + errors_wanted), c.errors) << c.name;
    EXPECT_EQ(transport.get_channel()->auth_type(), c.auth_type) << c.name;
    EXPECT_EQ(transport.IsSecure(), c.secure) << c.name;
    if (c.auth_type == 2) {
      EXPECT_NE(camera.get_heads().at(1).find("Authorization: Digest username=\"user\""), std::string::npos);
    }
    if (c.secure) {
      EXPECT_EQ(env_->text().back(), " Redirected to https ") << c.name;  // kept as lines
    }
  }
}

// The session layer may drop the transport from inside its status callback, which runs inside libcurl's
// header callback: nothing more is reported then, and the transfer ends without calling back.
TEST_F(TunnelTest, TheStatusCallbackMayDeleteTheTransport) {
  const std::string basic =
      "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\nContent-Length: 0\r\n\r\n";
  FakeTunnelCamera camera({.get_answers = {basic, basic}});
  Make(Uri("127.0.0.1", camera.port())).Open();
  on_status_ = [this](transport::EConnectionStatus status) {
    if (status == transport::kConnectionFailed) transport_.reset();
  };
  ASSERT_TRUE(bed_.RunUntil([&] { return transport_ == nullptr; }));
  for (int i = 0; i < 3; ++i) bed_.Pass();
  EXPECT_EQ(statuses_, (std::vector<StatusPair>{{0, 0}, {3, 4}}));
  EXPECT_TRUE(errors_.empty()) << errors_[0].code << " " << errors_[0].text;
  EXPECT_EQ(bed_.executor().GetStatistics().active, 0u);
}

TEST_F(TunnelTest, ANewGetAfterAResetStartsANewStream) {
  FakeTunnelCamera camera({});
  CurlTransport& transport = Make(Uri("127.0.0.1", camera.port()));
  transport.Open();
  ASSERT_TRUE(bed_.RunUntil([&] { return camera.streaming() && !statuses_.empty(); }));
  const std::string first_cookie = transport.session_cookie();
  camera.SendDown("RTSP/1.0 200 OK\r\nCSeq: 1\r\n");  // half a reply
  ASSERT_TRUE(bed_.RunUntil([&] { return transport.receiver().held().used() == 26; }));

  transport.ResetTransport();
  EXPECT_EQ(transport.get_channel(), nullptr);
  EXPECT_EQ(transport.post_channel(), nullptr);
  EXPECT_EQ(transport.GetState(), transport::kStateConnected);  // kept for the session layer
  transport.Open();
  EXPECT_EQ(transport.receiver().held().used(), 0u);
  EXPECT_NE(transport.session_cookie(), first_cookie);
  ASSERT_TRUE(bed_.RunUntil([&] { return camera.get_heads().size() == 2 && statuses_.size() == 2; }));
  EXPECT_NE(camera.get_heads()[1].find("x-sessioncookie: " + transport.session_cookie()), std::string::npos);

  // Open with channels built issues the GET again; the channel is busy and refuses it 10 s later.
  transport.Open();
  bed_.Advance(std::chrono::seconds(10));
  EXPECT_EQ(errors_.back().code, 102);
}

TEST_F(TunnelTest, TheEndOfTheGetIsReportedWithLibcurlsText) {
  FakeTunnelCamera camera({});
  CurlTransport& transport = Make(Uri("127.0.0.1", camera.port()));
  transport.Open();
  ASSERT_TRUE(bed_.RunUntil([&] { return camera.streaming(); }));
  camera.CloseDown();  // an orderly end of an accepted GET: reported by nobody
  for (int i = 0; i < 3; ++i) bed_.Pass();
  EXPECT_TRUE(errors_.empty());

  transport.ResetTransport();
  const transport::ContentStreamFragmentUri nowhere = Uri("127.0.0.1", 9);
  Make(nowhere).Open();
  ASSERT_TRUE(bed_.RunUntil([&] { return !errors_.empty(); }));
  EXPECT_EQ(errors_[0].code, 7);
  EXPECT_NE(errors_[0].text.find("127.0.0.1 port 9"), std::string::npos) << errors_[0].text;
  EXPECT_EQ(errors_[0].text.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace corvane::test
