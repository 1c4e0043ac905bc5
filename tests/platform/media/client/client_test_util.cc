/*
 * Plays the camera for the RTSP client under test: what the client sends is kept as raw text,
 * parsed back on demand, and answered by feeding reply text into the client's receive handler. The
 * client pointer is learnt from SendRtspRequest, so text delivered before the first request is
 * dropped. Handler calls go into one static record shared by the whole process, which the rig
 * empties when it is built and when it is destroyed.
 */
#include "platform/media/client/client_test_util.h"

#include "platform/media/env/authenticator.h"

namespace media::test {

FakeTransport::FakeTransport(UsageEnvironment& env, bool streams_over_tcp)
    : BaseTransport(env, Authenticator(), nullptr, nullptr, nullptr), tcp(streams_over_tcp) {
  uri.scheme = "rtsp";
  uri.host = "192.0.2.7";
  uri.path = "/live";
  uri.port = 554;
}

int FakeTransport::Open() {
  ++opens;
  if (state == transport::kStateNotOpened) state = transport::kStateOpening;
  return 0;
}

int FakeTransport::SendRtspRequest(const char* bytes, std::size_t length, transport::TransportRTSPClient* client) {
  client_ = client;
  if (refuse) return 0;
  sent.emplace_back(bytes, length);
  return static_cast<int>(length);
}

bool FakeTransport::RegisterSubsession(std::shared_ptr<transport::TransportMediaSubsession> subsession) {
  registered.push_back(std::move(subsession));
  return true;
}

bool FakeTransport::SendInterleaved(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t channel) {
  interleaved.push_back({channel, std::vector<std::uint8_t>(bytes, bytes + length)});
  return true;
}

void FakeTransport::Deliver(std::string_view text) {
  if (client_ != nullptr) client_->incomingDataHandler(text.data(), text.size());
}

std::vector<RtspMessage> FakeTransport::Requests() const {
  std::vector<RtspMessage> requests;
  for (const std::string& text : sent) {
    MessageReader reader;
    reader.Feed(text);
    RtspMessage message;
    EXPECT_EQ(reader.Next(message), MessageReader::Status::kMessage) << text;
    requests.push_back(std::move(message));
  }
  return requests;
}

RtspMessage FakeTransport::Last() const {
  const std::vector<RtspMessage> requests = Requests();
  return requests.empty() ? RtspMessage() : requests.back();
}

void FakeTransport::Answer(std::string_view status, std::string_view headers, std::string_view body) {
  // The reply takes the CSeq of the newest request, or 0 when there is none. To answer an older
  // request, or two in one read, build the text with ReplyText and call Deliver.
  Deliver(ReplyText(status, Last().cseq().value_or(0), headers, body));
}

std::string ReplyText(std::string_view status, std::uint32_t cseq, std::string_view headers, std::string_view body) {
  std::string text = "RTSP/1.0 " + std::string(status) + "\r\nCSeq: " + std::to_string(cseq) + "\r\n";
  text += headers;
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n";
  text += body;
  return text;
}

std::vector<HandlerCall>& HandlerCalls() {
  static std::vector<HandlerCall> calls;
  return calls;
}

void RecordReply(transport::TransportRTSPClient* client, int result, char* text) {
  HandlerCalls().push_back({client, result, text != nullptr, text != nullptr ? text : ""});
  // The handler owns the text, a new[] array, so it is copied into the record before it is freed
  // here.
  delete[] text;
}

void CloseOnReply(transport::TransportRTSPClient* client, int result, char* text) {
  RecordReply(client, result, text);
  Medium::close(client);
}

ClientRig::ClientRig(bool tcp)
    : transport_(std::make_shared<FakeTransport>(*media_.env, tcp)),
      client_(transport::TransportRTSPClient::createNew(*media_.env, transport_, 0, "")) {
  HandlerCalls().clear();
}

ClientRig::~ClientRig() {
  // Closes before clearing, so a handler call made during the close does not stay for the next
  // test.
  Medium::close(client_);
  HandlerCalls().clear();
}

void ClientRig::Connect() {
  transport_->state = transport::kStateConnected;
  // The state is set first, so that the requests that waited find a connected transport.
  if (client_->PendingRequests()) client_->SendPendingRequests();
}

void ClientRig::Advance(std::int64_t microseconds) {
  // The manual clock counts nanoseconds: 40 microseconds move it by 40,000.
  clock_.Advance(microseconds * 1000);
  RunDueTasks();
}

}  // namespace media::test
