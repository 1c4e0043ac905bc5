// TLS verification: with it on, an HTTPS transfer refuses a certificate that nobody vouches for and one that
// names another host; with it off, the HTTPS tunnel connects all the same. The certificate is made for
// 127.0.0.1 when the test runs.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "network/curl/channel_calls.h"
#include "network/curl/curl_http_channel.h"
#include "network/curl/header_list.h"
#include "network/curl/loopback_peer.h"
#include "network/tunnel/fake_tunnel_camera.h"
#include "network/tunnel/tunnel_test_fixture.h"
#include "support/gst_rtsp_server.h"
#include "support/manager_fixture.h"

namespace corvane::test {
namespace {

// Gives each test a fresh self-signed certificate and key in a temporary directory, for a
// LoopbackPeer or a FakeTunnelCamera to serve. SetUp fills the two paths held in tls_ before the
// test body starts, and a fatal failure there keeps the body from running.
class TlsTest : public TunnelTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeSelfSignedCertificate(tls_.certificate, tls_.key, error)) << error;
  }

  // Must stay above tls_: members are initialized in the order of declaration, and tls_ takes its
  // paths from dir_.
  TempDir dir_;
  LoopbackPeer::Tls tls_{dir_.path() / "camera.crt", dir_.path() / "camera.key"};
};

TEST_F(TlsTest, WithVerificationOnATransferRefusesAnUntrustedCertificateAndAWrongHostName) {
  LoopbackPeer peer(
      [](PeerConnection& connection) {
        std::string head;
        // Without a Content-Length the body ends where the connection closes.
        if (connection.ReadHead(head)) connection.Write("HTTP/1.0 200 OK\r\n\r\nin");
      },
      tls_);
  const std::string port = std::to_string(peer.port());
  // camera.invalid is 127.0.0.1 for libcurl alone.
  const ipcam::HeaderList resolve({"camera.invalid:" + port + ":127.0.0.1"});
  struct Case {
    const char* name;
    bool verify;
    bool trust_the_certificate;
    const char* host;
    std::uint16_t code;  // 0: connected
  };
  // The second and third cases differ in the host alone, so the third can fail only over the name.
  // The last has both faults, untrusted and misnamed, and must still connect.
  const Case cases[] = {
      {"nobody vouches for it", true, false, "127.0.0.1", CURLE_PEER_FAILED_VERIFICATION},
      {"trusted, for this host", true, true, "127.0.0.1", 0},
      {"trusted, for another host", true, true, "camera.invalid", CURLE_PEER_FAILED_VERIFICATION},
      {"not verified", false, false, "camera.invalid", 0},
  };
  for (const Case& c : cases) {
    const auto channel = ipcam::CreateHttpChannel("CurlContinuousEx", {}, ipcam::kAuthAny, c.verify, "");
    ChannelCalls calls;
    const std::string ca_file = tls_.certificate.string();
    channel->Request(
        std::string("https://") + c.host + ":" + port + "/", 5, 0,
        [&](void* easy) {
          // libcurl keeps the pointer to this list and does not copy it, so the list is declared
          // outside the loop and outlives each transfer.
          curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve.get());
          // Otherwise libcurl goes by its default authorities, which cannot know a certificate
          // made moments ago.
          if (c.trust_the_certificate) curl_easy_setopt(easy, CURLOPT_CAINFO, ca_file.c_str());
        },
        calls.Header(), calls.Data(), calls.Completion());
    ASSERT_TRUE(bed_.RunUntil([&] { return calls.Ended(); })) << c.name;
    if (c.code == 0) {
      // The streamed text is evaluated only when the check fails, so failures[0] is read only if
      // there is one.
      EXPECT_TRUE(calls.failures.empty()) << c.name << ": " << calls.failures[0].text;
      // The peer sends two body bytes, and the recorded data has a zero byte after them. The
      // explicit length 3 is needed because a string built from the bare literal would stop before
      // that zero.
      EXPECT_EQ(calls.Received(), std::string("in\0", 3)) << c.name;
    } else {
      ASSERT_EQ(calls.failures.size(), 1u) << c.name;
      EXPECT_EQ(calls.failures[0].code, c.code) << c.name << ": " << calls.failures[0].text;
      // Both refusals carry the same code, so the message has to tell them apart: it names the
      // host when the certificate was trusted, and says self-signed when it was not.
      EXPECT_NE(calls.failures[0].text.find(c.trust_the_certificate ? "camera.invalid" : "self-signed"),
                std::string::npos)
          << calls.failures[0].text;
    }
  }
}

TEST_F(TlsTest, WithVerificationOnTheHttpsTunnelRefusesTheCameraAndWithItOffConnects) {
  struct Case {
    const char* name;
    bool verify;
    const char* host;
    bool connects;
  };
  const Case cases[] = {
      {"untrusted certificate", true, "127.0.0.1", false},
      {"untrusted, another host name", true, "localhost", false},
      {"not verified", false, "localhost", true},
  };
  for (const Case& c : cases) {
    // The fixture collects over the whole test. Leftovers from the case before would end the wait
    // below at once.
    errors_.clear();
    statuses_.clear();
    FakeTunnelCamera camera({.tls = tls_});
    transport::CurlTransport& transport = Make(Uri(c.host, camera.port(), true), {{"secure", "true"}}, c.verify);
    transport.Open();
    // Either outcome ends the wait: a refusal reports an error, a connection reports a status.
    ASSERT_TRUE(bed_.RunUntil([&] { return !errors_.empty() || !statuses_.empty(); })) << c.name;
    if (!c.connects) {
      EXPECT_TRUE(statuses_.empty()) << c.name;
      ASSERT_EQ(errors_.size(), 1u) << c.name;
      EXPECT_EQ(errors_[0].code, CURLE_PEER_FAILED_VERIFICATION) << c.name;
      EXPECT_NE(errors_[0].text.find("certificate"), std::string::npos) << errors_[0].text;
      // A refusal comes through the error callback alone. No status pair is reported, and the
      // state does not move on from opening.
      EXPECT_EQ(transport.GetState(), transport::kStateOpening) << c.name;
      // The client did reach the port, since it had to see the certificate, but a handshake that
      // it breaks off is not counted as a connection.
      EXPECT_EQ(camera.peer().connections(), 0) << c.name;
      continue;
    }
    EXPECT_EQ(statuses_, (std::vector<StatusPair>{{transport::kConnected, transport::kNoError}})) << c.name;
    const std::string options = "OPTIONS rtsp://localhost/live RTSP/1.0\r\nCSeq: 1\r\n\r\n";
    // Goes past the handshake to show that the tunnel carries data: the camera must get back the
    // very bytes of the request.
    transport.SendRtspRequest(options.data(), options.size(), nullptr);
    ASSERT_TRUE(bed_.RunUntil([&] { return camera.requests().size() == 1; })) << c.name;
    EXPECT_EQ(camera.requests()[0], options);
    // Matching from the start of the head pins the method, the path and the HTTP version, which
    // differs between the two: 1.1 for the GET and 1.0 for the POST.
    EXPECT_TRUE(camera.get_heads().at(0).starts_with("GET /live HTTP/1.1\r\n"));
    EXPECT_TRUE(camera.post_heads().at(0).starts_with("POST /live HTTP/1.0\r\n"));
    EXPECT_NE(camera.get_heads()[0].find("User-Agent: e (Corvane)\r\n"), std::string::npos);
  }
}

// A certificate that is trusted but names another host is refused by the tunnel too: its own set-up of each
// request asks for both checks. The test trusts its certificate on the GET's handle before the transfer
// starts.
TEST_F(TlsTest, WithVerificationOnTheHttpsTunnelRefusesACertificateForAnotherHost) {
  struct Case {
    const char* name;
    const char* host;
    bool connects;
  };
  const Case cases[] = {
      {"trusted, for this host", "127.0.0.1", true},
      {"trusted, for another host", "localhost", false},
  };
  for (const Case& c : cases) {
    errors_.clear();
    statuses_.clear();
    FakeTunnelCamera camera({.tls = tls_});
    transport::CurlTransport& transport = Make(Uri(c.host, camera.port(), true), {{"secure", "true"}});
    transport.Open();
    // The channel exists once Open has returned, so the option has to be set here, between Open
    // and the first pass of the bed. The cast gives null if the transport uses another kind of
    // channel.
    auto* channel = dynamic_cast<ipcam::CCurlHttpChannel*>(transport.get_http_channel());
    ASSERT_NE(channel, nullptr);
    const std::string ca_file = tls_.certificate.string();
    curl_easy_setopt(channel->easy(), CURLOPT_CAINFO, ca_file.c_str());
    ASSERT_TRUE(bed_.RunUntil([&] { return !errors_.empty() || !statuses_.empty(); })) << c.name;
    if (c.connects) {
      EXPECT_EQ(statuses_, (std::vector<StatusPair>{{transport::kConnected, transport::kNoError}})) << c.name;
      EXPECT_TRUE(errors_.empty()) << c.name << ": " << errors_[0].text;
      continue;
    }
    EXPECT_TRUE(statuses_.empty()) << c.name;
    ASSERT_EQ(errors_.size(), 1u) << c.name;
    EXPECT_EQ(errors_[0].code, CURLE_PEER_FAILED_VERIFICATION) << c.name;
    // The host in the message shows that the name check refused the certificate, and not a lack of
    // trust.
    EXPECT_NE(errors_[0].text.find("localhost"), std::string::npos) << errors_[0].text;
    // The refusal falls within the TLS handshake, before any HTTP request is sent, so the camera
    // has no GET head to show.
    EXPECT_EQ(camera.get_heads().size(), 0u) << c.name;
  }
}

}  // namespace
}  // namespace corvane::test
