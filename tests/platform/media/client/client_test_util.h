// What the RTSP client tests share: a transport that records what the client sends and hands it the camera's
// replies as the transports' receive paths do, a record of every reply handler call, and a fixture that
// holds the clock still.
#ifndef CORVANE_TESTS_PLATFORM_MEDIA_CLIENT_CLIENT_TEST_UTIL_H_
#define CORVANE_TESTS_PLATFORM_MEDIA_CLIENT_CLIENT_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/media/receive/receive_test_util.h"
#include "platform/media/rtsp/message_reader.h"
#include "platform/media/transport/rtsp_client.h"
#include "platform/media/transport/transport.h"

namespace media::test {

inline constexpr const char* kCameraUrl = "rtsp://192.0.2.7:554/live";

class FakeTransport final : public transport::BaseTransport {
 public:
  explicit FakeTransport(UsageEnvironment& env, bool tcp = true);

  const char* GetName() const override { return "FakeTransport"; }
  int Open() override;
  int SendRtspRequest(const char* bytes, std::size_t length, transport::TransportRTSPClient* client) override;
  bool RegisterSubsession(std::shared_ptr<transport::TransportMediaSubsession> subsession) override;
  bool SendInterleaved(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t channel) override;
  int GetState() const override { return state; }
  const transport::ContentStreamUri* GetUri() const override { return &uri; }
  bool StreamUsingTcp() const override { return tcp; }
  bool IsTunnelled() const override { return false; }
  bool IsSecure() const override { return false; }
  bool SupportsBackchannel() const override { return false; }

  // The camera's side: text for the client, as the receive path hands it over.
  void Deliver(std::string_view text);
  // The requests sent so far, parsed; the last one.
  std::vector<RtspMessage> Requests() const;
  RtspMessage Last() const;
  // A reply to the last request: status line text ("200 OK"), extra header lines (each ending in CR LF)
  // and a body, which gets its Content-Length.
  void Answer(std::string_view status, std::string_view headers = "", std::string_view body = "");

  int state = transport::kStateNotOpened;
  int opens = 0;
  bool refuse = false;  // SendRtspRequest takes nothing
  bool tcp;
  transport::ContentStreamUri uri;
  std::vector<std::string> sent;
  std::vector<std::shared_ptr<transport::TransportMediaSubsession>> registered;
  struct Frame {
    std::uint8_t channel;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Frame> interleaved;
};

// A reply's text: "RTSP/1.0 <status>", CSeq, the header lines given, Content-Length with a body.
std::string ReplyText(std::string_view status, std::uint32_t cseq, std::string_view headers = "",
                      std::string_view body = "");

// What one handler call was given.
struct HandlerCall {
  transport::TransportRTSPClient* client;
  int result;
  bool had_text;
  std::string text;
};

// Every handler call since the last Clear. RecordReply is a reply handler; CloseOnReply records and then
// closes the client, as the session driver may.
std::vector<HandlerCall>& HandlerCalls();
void RecordReply(transport::TransportRTSPClient* client, int result, char* text);
void CloseOnReply(transport::TransportRTSPClient* client, int result, char* text);

// A client over a fake transport, with the clock held still.
class ClientRig {
 public:
  explicit ClientRig(bool tcp = true);
  ~ClientRig();
  ClientRig(const ClientRig&) = delete;
  ClientRig& operator=(const ClientRig&) = delete;

  // Connects the transport and sends what waited for it.
  void Connect();
  // Runs what is due on the scheduler; Advance moves the clock first.
  void RunDueTasks() { media_.RunDueTasks(); }
  void Advance(std::int64_t microseconds);
  const std::vector<HandlerCall>& calls() const { return HandlerCalls(); }

  corvane::clock::ManualClock clock_{1'000'000'000, 1'700'000'000'000'000'000};
  MediaEnvironment media_;
  std::shared_ptr<FakeTransport> transport_;
  transport::TransportRTSPClient* client_ = nullptr;  // null once a test closed it
};

class ClientTest : public ::testing::Test, public ClientRig {};

}  // namespace media::test

#endif  // CORVANE_TESTS_PLATFORM_MEDIA_CLIENT_CLIENT_TEST_UTIL_H_
