// The tunnel against GStreamer's RTSP server, which answers RTSP over HTTP on its RTSP port: OPTIONS and
// DESCRIBE through the media layer's RTSP client, over HTTP and over HTTPS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/tunnel/tunnel_test_fixture.h"
#include "platform/media/env/medium.h"
#include "platform/media/transport/rtsp_client.h"
#include "support/gst_rtsp_server.h"
#include "support/manager_fixture.h"

namespace corvane::test {
namespace {

using transport::TransportRTSPClient;

struct Reply {
  int result;
  std::string text;
};
// The client takes a plain function pointer as its reply handler, which can't capture a fixture,
// so the replies go into this variable. It outlives a test, and each run has to clear it first.
std::vector<Reply> replies;

// The handler owns the text, which is an array and needs delete[]. A null text is recorded as an
// empty string.
void RecordReply(TransportRTSPClient* /*client*/, int result, char* text) {
  replies.push_back({result, text != nullptr ? text : ""});
  delete[] text;
}

// The parameter chooses the carrier: true for HTTPS, false for HTTP.
class GstTunnelTest : public TunnelTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without the server reports
    // a skip with its reason and not a failure.
    if (const std::string why = GstRtspServer::Unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_P(GstTunnelTest, OptionsAndDescribeGoThroughTheTunnel) {
  const bool https = GetParam();
  TempDir dir;
  GstRtspServer::Options options;
  options.mounts = {"/live=launch:( audiotestsrc is-live=true ! mulawenc ! rtppcmupay name=pay0 )"};
  options.protocols = "tcp";
  if (https) {
    std::string error;
    // The certificate is made afresh for each run and signed by itself, so no authority vouches
    // for it; the tunnel below is therefore made with verification off.
    ASSERT_TRUE(MakeSelfSignedCertificate(dir.path() / "server.crt", dir.path() / "server.key", error)) << error;
    options.tls_certificate = dir.path() / "server.crt";
    options.tls_key = dir.path() / "server.key";
  }
  GstRtspServer server(options);
  ASSERT_TRUE(server.ok()) << server.Log();

  replies.clear();
  Make(Uri("127.0.0.1", server.port(), https), {{"secure", https ? "true" : "false"}}, /*verify_tls=*/false);
  TransportRTSPClient* client = TransportRTSPClient::createNew(*env_, transport_, 0, "corvane-test");
  // Set before the first command, so the connected status isn't missed: commands that wait in the
  // client for the connection are sent from here.
  on_status_ = [client](transport::EConnectionStatus status) {
    if (status == transport::kConnected && client->PendingRequests()) client->SendPendingRequests();
  };
  client->sendOptionsCommand(&RecordReply);
  // The reply is awaited before the next command goes out, so replies[0] belongs to OPTIONS and
  // replies[1] to DESCRIBE.
  ASSERT_TRUE(bed_.RunUntil([] { return replies.size() == 1; })) << server.Log();
  EXPECT_EQ(replies[0].result, 0) << replies[0].text;
  EXPECT_NE(replies[0].text.find("DESCRIBE"), std::string::npos) << replies[0].text;

  client->sendDescribeCommand(&RecordReply);
  ASSERT_TRUE(bed_.RunUntil([] { return replies.size() == 2; })) << server.Log();
  EXPECT_EQ(replies[1].result, 0) << replies[1].text;
  // The mount sends mu-law audio, whose static RTP payload type is 0, hence the final 0 of the
  // media line.
  EXPECT_NE(replies[1].text.find("m=audio 0 RTP/AVP 0"), std::string::npos) << replies[1].text;
  EXPECT_TRUE(errors_.empty()) << errors_[0].code << " " << errors_[0].text;
  // The client is released through Medium::close, not by delete.
  Medium::close(client);
}

INSTANTIATE_TEST_SUITE_P(Carriers, GstTunnelTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Https" : "Http"; });

}  // namespace
}  // namespace corvane::test
