#include "platform/media/transport/transport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/transport/deinterleave.h"

namespace transport {
namespace {

// The least transport there is, with a window onto the base's state.
class BareTransport final : public BaseTransport {
 public:
  using BaseTransport::BaseTransport;

  const char* GetName() const override { return "BareTransport"; }
  int Open() override { return 0; }
  int SendRtspRequest(const char*, std::size_t length, TransportRTSPClient* client) override {
    client_ = client;
    text1_ = "first";
    text2_ = "second";
    return static_cast<int>(length);
  }
  bool RegisterSubsession(std::shared_ptr<TransportMediaSubsession>) override { return true; }
  bool SendInterleaved(const std::uint8_t*, std::uint32_t, std::uint8_t) override { return false; }
  int GetState() const override { return kStateNotOpened; }
  const ContentStreamUri* GetUri() const override { return nullptr; }
  bool StreamUsingTcp() const override { return true; }
  bool IsTunnelled() const override { return false; }
  bool IsSecure() const override { return false; }
  bool SupportsBackchannel() const override { return false; }

  void Status(EConnectionStatus status, EConnectionErrorCode error) { ReportStatus(status, error); }
  TransportRTSPClient* client() const { return client_; }
  const Options* options() const { return options_.get(); }
  const Authenticator& authenticator() const { return authenticator_; }
};

class BaseTransportTest : public ::testing::Test {
 protected:
  ~BaseTransportTest() override { env_->reclaim(); }

  std::unique_ptr<FdSetTaskScheduler> scheduler_{FdSetTaskScheduler::createNew()};
  UsageEnvironment* env_ = BasicUsageEnvironment::createNew(*scheduler_);
};

TEST_F(BaseTransportTest, PassesErrorsAndStatusToItsCallbacks) {
  std::vector<std::string> calls;
  Authenticator credentials;
  credentials.setUsernameAndPassword("admin", "secret");
  BareTransport transport(
      *env_, credentials, std::make_shared<Options>("IP=V4"),
      [&](int code, const std::string& text) { calls.push_back(std::to_string(code) + " " + text); },
      [&](EConnectionStatus status, EConnectionErrorCode error) {
        calls.push_back("status " + std::to_string(status) + "," + std::to_string(error));
      });
  transport.NotifyError(401, "Unauthorized");
  transport.Status(kConnectionFailed, kAuthorizationRefused);
  EXPECT_EQ(calls, (std::vector<std::string>{"401 Unauthorized", "status 3,4"}));
  EXPECT_EQ(&transport.envir(), env_);
  EXPECT_EQ(transport.authenticator().username(), "admin");
  EXPECT_EQ(transport.options()->Get("IP"), "V4");
}

TEST_F(BaseTransportTest, MissingCallbacksAndOptionsAreHarmless) {
  BareTransport transport(*env_, Authenticator(), nullptr, nullptr, nullptr);
  transport.NotifyError(500, "Internal Server Error");
  transport.Status(kConnected, kNoError);
  ASSERT_NE(transport.options(), nullptr);
  EXPECT_TRUE(transport.options()->pairs().empty());
}

TEST_F(BaseTransportTest, ResetForgetsTheClientAndTheTextsButKeepsWhatTheTransportWasMadeWith) {
  Authenticator credentials;
  credentials.setUsernameAndPassword("admin", "secret");
  BareTransport transport(*env_, credentials, std::make_shared<Options>("secure=true"), nullptr, nullptr);
  auto* const client = reinterpret_cast<TransportRTSPClient*>(&transport);  // never dereferenced
  transport.SendRtspRequest("x", 1, client);
  EXPECT_EQ(transport.client(), client);
  EXPECT_EQ(transport.GetBaseString1(), "first");

  transport.ResetTransport();
  EXPECT_EQ(transport.client(), nullptr);
  EXPECT_EQ(transport.GetBaseString1(), "");
  EXPECT_EQ(transport.GetBaseString2(), "");
  EXPECT_EQ(transport.authenticator().password(), "secret");
  EXPECT_EQ(transport.options()->Get("secure"), "true");
}

TEST(TransportDeInterleave, IsTheMediaLayersSplitter) {
  const std::uint8_t stream[] = {'$', 0, 0, 4, 0x80, 0x60, 0x00, 0x01, '$'};
  int rtp = 0;
  const std::uint8_t* tail = RtpDeInterleave(
      stream, stream + sizeof stream, [](const std::uint8_t*, std::size_t) {},
      [](std::uint8_t, const std::uint8_t*, std::size_t) {},
      [&rtp](std::uint8_t channel, const std::uint8_t*, std::size_t length) { rtp += channel == 0 && length == 4; });
  EXPECT_EQ(rtp, 1);
  EXPECT_EQ(tail, stream + 8);
}

}  // namespace
}  // namespace transport
