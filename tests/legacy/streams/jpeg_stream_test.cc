// The MJPEG stream against a camera that the test plays on loopback: the request, the reply's status line,
// the server-push parts in any grouping, and each fault.
#include "legacy/streams/jpeg_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "stream_harness.h"

namespace corvane::legacy::test {
namespace {

using corvane::test::HostCapture;
using State = CVivotek7000JPEGStream::State;

// Runs the MJPEG stream over a loopback connection whose far end is the test. Make() builds the
// stream and its driver, Connect() takes them through the request, and Stream() adds the reply
// header, so a test can begin at the stage it needs. Frames, logs and connection reports land in
// host_, where the tests compare them. Where byte counts or single steps matter, a test fills the
// connection record itself and calls Process() directly instead of going through the driver.
constexpr const char* kReplyHeader =
    "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";

// Different seconds and scan sizes make the pictures differ, so comparing payloads also shows a
// wrong order.
Bytes Jpeg(std::uint32_t second, std::size_t scan) {
  return JpegWithHeader(FrameHeader({.tag = "JPEG", .seconds = second}), scan);
}

class JpegStreamTest : public ::testing::Test {
 protected:
  JpegStreamTest() { Make("video.mjpg", "root", "secret", true); }

  void Make(const std::string& access, const std::string& user, const std::string& password, bool startDelay) {
    // The driver was built on the old stream, so it goes first, before the next line destroys that
    // stream.
    driver_.reset();
    stream_ = std::make_unique<CVivotek7000JPEGStream>(camera_.port(), 4, 0, 0, access, true, startDelay, nullptr);
    stream_->SetName("Input(cam 1)");
    stream_->SetHost("127.0.0.1");
    stream_->SetCredentials(user, password);
    driver_ = std::make_unique<StreamDriver>(*stream_);
  }

  // Connects and reads the request; the stream then awaits the reply.
  void Connect() {
    // A stream made with the start delay does not send within the second of its construction.
    // Without this step it would stay in kStartDelay and the wait below would fail.
    clock_.AdvanceSeconds(1);
    ASSERT_TRUE(driver_->RunUntil([&] { return stream_->state() == State::kAwaitingReply; })) << driver_->error();
    // Stores the accepted connection and checks it for null in one step. ASSERT_TRUE returns from
    // the function it stands in, so the helpers that use it have to be void.
    ASSERT_TRUE(peer_ = camera_.Accept());
    request_ = peer_->ReadUntil("\r\n\r\n");
  }

  void Stream() {
    Connect();
    peer_->Write(kReplyHeader);
    ASSERT_TRUE(driver_->RunUntil([&] { return stream_->state() == State::kStreaming; })) << driver_->error();
  }

  ConnectionSocket& Record() { return *stream_->sockets().at(0); }

  // Members are destroyed in reverse order, so the peer, driver and stream go before the camera,
  // host and clock. The order matters because a stream can still report its disconnection to the
  // host while it is destroyed.
  TestClock clock_;
  HostCapture host_;
  LoopbackCamera camera_;
  std::unique_ptr<CVivotek7000JPEGStream> stream_;
  std::unique_ptr<StreamDriver> driver_;
  std::unique_ptr<PeerConnection> peer_;
  std::string request_;
};

TEST_F(JpegStreamTest, RequestNamesTheResourceAndCarriesTheCredentials) {
  Connect();
  // The Host line is fixed text and does not follow the host given to SetHost().
  EXPECT_EQ(request_,
            "GET /video.mjpg?cam=1&camera=1 HTTP/1.0\r\nAccept: */*\r\nHost: 192.168.0.1\r\n"
            "User-Agent: asynchttp\r\nCache-Control: no-cache\r\nAuthorization: Basic cm9vdDpzZWNyZXQ=\r\n\r\n");

  // With an empty user and password the Authorization line is left out altogether, not sent with
  // an empty value.
  Make("video.mjpg", "", "", true);
  Connect();
  EXPECT_EQ(request_,
            "GET /video.mjpg?cam=1&camera=1 HTTP/1.0\r\nAccept: */*\r\nHost: 192.168.0.1\r\n"
            "User-Agent: asynchttp\r\nCache-Control: no-cache\r\n\r\n");
}

TEST_F(JpegStreamTest, PartsBecomeFramesHoweverTheyArrive) {
  Connect();
  const Bytes jpegs[] = {Jpeg(1, 40), Jpeg(2, 50), Jpeg(3, 60), Jpeg(4, 70)};
  // The first part arrives with the reply's header, two more in one piece, the last cut in two.
  const Bytes last = JpegPart(jpegs[3]);
  peer_->Write(Cat({Text(kReplyHeader), JpegPart(jpegs[0])}));
  ASSERT_TRUE(driver_->RunUntil([&] { return host_.Records(kHostRecordVideo).size() == 1; })) << driver_->error();
  EXPECT_TRUE(stream_->IsConnected());
  // Only the first 70 bytes of the last part go out here. The rest follows once three frames have
  // arrived, so the stream has to hold the cut part across calls.
  peer_->Write(Cat({JpegPart(jpegs[1]), JpegPart(jpegs[2]), Bytes(last.begin(), last.begin() + 70)}));
  ASSERT_TRUE(driver_->RunUntil([&] { return host_.Records(kHostRecordVideo).size() == 3; })) << driver_->error();
  peer_->Write(Bytes(last.begin() + 70, last.end()));
  ASSERT_TRUE(driver_->RunUntil([&] { return host_.Records(kHostRecordVideo).size() == 4; })) << driver_->error();

  EXPECT_EQ(VideoPayloads(host_), (std::vector<Bytes>{jpegs[0], jpegs[1], jpegs[2], jpegs[3]}));
  for (const corvane::test::CapturedRecord& video : host_.Records(kHostRecordVideo)) {
    EXPECT_EQ(video.record.format, 0x1000008u);
    EXPECT_EQ(video.record.frame_type, 1);
    EXPECT_EQ(video.record.flags, 0x40) << "the stream is wanted";
  }
  EXPECT_FALSE(driver_->overrun());
}

// When a frame has used bytes, the receive count after the next arrival can equal the count before that
// frame; the new bytes are parsed all the same.
TEST_F(JpegStreamTest, BytesArrivingToTheSameCountAsBeforeAreParsed) {
  Stream();
  const Bytes first = JpegPart(Jpeg(1, 40));
  const Bytes second = JpegPart(Jpeg(2, 400));
  const std::size_t firstUsed = first.size() - 2;  // the part's closing CR LF stays for the next search
  const Bytes stream = Cat({first, second});
  // This works out as the second part's size plus 2. With parts of 100 and 460 bytes, 462 bytes
  // are delivered, the first frame uses 98 and 364 stay. The remaining 98 bytes then bring the
  // count back to 462. The second part must be the larger one, or the first would not be whole in
  // the first delivery.
  const std::size_t before = first.size() + second.size() - firstUsed;

  std::string error;
  // Puts the bytes straight into the record, so the test fixes the count that Process() sees.
  // Through the socket, the grouping of the reads would decide it.
  Deliver(Record(), Bytes(stream.begin(), stream.begin() + before));
  ASSERT_TRUE(stream_->Process(error)) << error;
  ASSERT_EQ(host_.Records(kHostRecordVideo).size(), 1u);
  ASSERT_EQ(Record().receive_used, before - firstUsed);

  Deliver(Record(), Bytes(stream.begin() + before, stream.end()));
  ASSERT_EQ(Record().receive_used, before) << "the count the previous parse began with";
  ASSERT_TRUE(stream_->Process(error)) << error;
  EXPECT_EQ(host_.Records(kHostRecordVideo).size(), 2u);
}

TEST_F(JpegStreamTest, RefusedLoginAndCorruptPartsFail) {
  struct Case {
    const char* name;
    Bytes answer;
    const char* error;
  };
  // The last answer is a well-framed part whose picture is put together by hand instead of by
  // Jpeg(), so it lacks the data that FrameHeader() supplies.
  const Case cases[] = {
      {"refused login", Text("HTTP/1.0 401 Unauthorized\r\n\r\n"), "HTTP response failure (401 - Unauthorized)."},
      {"empty part", Cat({Text(kReplyHeader), Text("--b\r\nContent-Length: 0\r\n\r\n")}),
       "Stream error - HTTP content-length header field indicates length 0"},
      {"part without the frame header",
       Cat({Text(kReplyHeader), JpegPart(Cat({Bytes{0xFF, 0xD8, 0xFF, 0xDA, 0, 2}, Filler(60), Bytes{0xFF, 0xD9}}))}),
       "Stream error - received media frame without data header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make("video.mjpg", "root", "secret", true);
    Connect();
    peer_->Write(c.answer);
    // The condition never holds, so the run cannot end in success. The error text compared next
    // shows which fault stopped it.
    EXPECT_FALSE(driver_->RunUntil([] { return false; }, 100));
    EXPECT_EQ(driver_->error(), c.error);
    std::string error;
    // After a fault the first call names the unsupported state. The second also fails but clears
    // the text, so the complaint comes once and does not repeat on each call.
    EXPECT_FALSE(stream_->Process(error));
    EXPECT_EQ(error, "Unsupported process state. Disabling this connection object.");
    EXPECT_FALSE(stream_->Process(error));
    EXPECT_EQ(error, "");
  }
}

TEST_F(JpegStreamTest, AccessNameMustFitAndHoldNoControlCharacter) {
  // The size of the request without its access name, 152 bytes with these credentials. A name of
  // 871 letters therefore gives a request of 1023 bytes, the longest accepted, and one of 872
  // letters is refused.
  const std::size_t rest = std::string(
                               "GET /?cam=1&camera=1 HTTP/1.0\r\nAccept: */*\r\nHost: 192.168.0.1\r\n"
                               "User-Agent: asynchttp\r\nCache-Control: no-cache\r\n"
                               "Authorization: Basic cm9vdDpzZWNyZXQ=\r\n\r\n")
                               .size();
  Make(std::string(1023 - rest, 'a'), "root", "secret", false);
  Connect();
  EXPECT_EQ(request_.size(), 1023u);

  Make(std::string(1024 - rest, 'a'), "root", "secret", false);
  EXPECT_FALSE(driver_->RunUntil([] { return false; }, 5));
  EXPECT_TRUE(driver_->error().starts_with("Invalid URL request length - GET /aaaa")) << driver_->error();
  EXPECT_EQ(driver_->error().size(), 255u) << "cut like every error text";
  // The refused request has not been queued for sending.
  EXPECT_EQ(Record().wants_write, 0);

  // With the credentials in reach of the cut, the text still leaves their value out.
  Make("a", "root", std::string(900, 's'), false);
  EXPECT_FALSE(driver_->RunUntil([] { return false; }, 5));
  // The 900-letter password alone makes the request too long. Without the credentials' value the
  // quoted request is 131 bytes, so its end lies well inside the 255-character cut and can be
  // searched for here.
  EXPECT_NE(driver_->error().find("Authorization: \r\n\r\n."), std::string::npos) << driver_->error();

  Make("video.mjpg\r\nX-Injected: 1", "root", "secret", false);
  EXPECT_FALSE(driver_->RunUntil([] { return false; }, 5));
  EXPECT_EQ(driver_->error(), "The camera's access name holds a control character.");
  // The name is checked before a socket is opened, so there is no descriptor yet.
  EXPECT_EQ(Record().descriptor, -1) << "nothing was sent";
}

TEST_F(JpegStreamTest, StartDelayWaitsOutTheSecondOfConstruction) {
  std::string error;
  // The fixture's stream has the start delay on. Calls within the same second change nothing,
  // however many there are; the clock has to move on.
  ASSERT_TRUE(stream_->Process(error));
  ASSERT_TRUE(stream_->Process(error));
  EXPECT_EQ(stream_->state(), State::kStartDelay);
  clock_.AdvanceSeconds(1);
  ASSERT_TRUE(stream_->Process(error));
  EXPECT_EQ(stream_->state(), State::kSending);
  EXPECT_EQ(Record().descriptor, -1) << "the move takes effect on the next call";
  ASSERT_TRUE(stream_->Process(error));
  EXPECT_NE(Record().descriptor, -1);

  // Without the delay the first call already moves to kSending, but the socket still opens on the
  // second.
  Make("video.mjpg", "root", "secret", false);
  ASSERT_TRUE(stream_->Process(error));
  EXPECT_EQ(stream_->state(), State::kSending);
  ASSERT_TRUE(stream_->Process(error));
  EXPECT_NE(Record().descriptor, -1);
}

TEST_F(JpegStreamTest, DisconnectionIsReportedOnlyAfterAKeyFrame) {
  Connect();
  // Drops what connecting left in the host, so the trail holds only what the destructor adds. This
  // stream has had no frame yet and must end silently.
  host_.Clear();
  stream_.reset();
  EXPECT_TRUE(HostTrail(host_).empty());

  Make("video.mjpg", "root", "secret", true);
  Connect();
  peer_->Write(Cat({Text(kReplyHeader), JpegPart(Jpeg(1, 40))}));
  ASSERT_TRUE(driver_->RunUntil([&] { return stream_->IsConnected(); })) << driver_->error();
  host_.Clear();
  stream_.reset();
  EXPECT_EQ(HostTrail(host_), std::vector<std::string>{"connected=0"});
}

TEST_F(JpegStreamTest, RestartClosesAndKeepsAnOpenWindow) {
  Connect();
  host_.Clear();
  ASSERT_TRUE(stream_->Restart());
  EXPECT_TRUE(Logged(host_, "Input(cam 1): Closed socket (ID"));
  EXPECT_EQ(stream_->state(), State::kStartDelay);
  EXPECT_EQ(Record().connect_window, 1);
  // The five seconds that follow make a window started anew differ from the kept one. Without them
  // both restarts could show the same start time.
  const std::time_t opened = Record().connect_window_start;
  clock_.AdvanceSeconds(5);
  ASSERT_TRUE(stream_->Restart());
  EXPECT_EQ(Record().connect_window_start, opened);
}

}  // namespace
}  // namespace corvane::legacy::test
