// The legacy input's select pass against a camera that the test plays on loopback: the stream runs, its
// sockets are served, and every way a stream ends (a Process failure, the camera closing, silence, a fault of
// the stream) logs its line and replaces the stream by one that waits out the connect window.
#include <gtest/gtest.h>
#include <sys/select.h>

#include <functional>
#include <memory>
#include <string>

#include "legacy/framing/stream_builder.h"
#include "legacy/input/legacy_input_fixture.h"
#include "legacy/streams/jpeg_stream.h"
#include "legacy/streams/stream_harness.h"
#include "network/loopback_pair.h"
#include "platform/select/select_sets.h"

namespace corvane::legacy_input_test {
namespace {

using legacy::test::Bytes;
using legacy::test::PeerConnection;
using State = CVivotek7000JPEGStream::State;

constexpr const char* kReplyHeader =
    "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=myboundary\r\n\r\n";
constexpr std::int64_t kSecondsPerConnect = 300;

Bytes Part(const Bytes& extension = {}) {
  return legacy::test::JpegPart(
      legacy::test::JpegWithHeader(legacy::test::FrameHeader({.tag = "JPEG", .extension = extension}), 64));
}

class SelectPassTest : public LegacyInputTest {
 protected:
  // An MJPEG input of the global camera whose stream goes to the loopback camera; the stream is made and
  // waits for its start delay.
  SelectPassTest()
      : input_(Input()), impl_(Make(input_, With(GlobalAnswer(), {{"videoin_c0_s0_codectype", "mjpeg"}}))) {
    input_.httpPort = camera_.port();
    impl_.Reconnect();
  }

  CVivotek7000JPEGStream* Stream() { return dynamic_cast<CVivotek7000JPEGStream*>(impl_.stream()); }
  ConnectionSocket& Record() { return *impl_.stream()->sockets().at(0); }

  // One pass of the processing loop for the input: PrepareSelect, select for at most 10 ms, HandleSelect.
  // The result is PrepareSelect's.
  int Pass() {
    sets_.Clear(SelectSetCapacity() - 1);
    const int highest = impl_.PrepareSelect(sets_.read(), sets_.write(), sets_.except());
    if (highest >= 0) {
      timeval wait{0, 10'000};
      if (select(highest + 1, sets_.read(), sets_.write(), sets_.except(), &wait) <= 0) sets_.Clear(highest);
    }
    impl_.HandleSelect(sets_.read(), sets_.write(), sets_.except());
    return highest;
  }
  bool PassUntil(const std::function<bool()>& done) {
    for (int pass = 0; pass < 300; ++pass) {
      if (done()) return true;
      Pass();
    }
    return done();
  }

  // Past the start delay: the stream connects and sends its request, which the camera reads.
  void Connect() {
    AdvanceSeconds(1);
    ASSERT_TRUE(PassUntil([&] { return Stream() != nullptr && Stream()->state() == State::kAwaitingReply; }));
    peer_ = camera_.Accept();
    ASSERT_TRUE(peer_);
    request_ = peer_->ReadUntil("\r\n\r\n");
  }
  // Connected, with the first frame delivered.
  void Stream(const Bytes& extension) {
    Connect();
    peer_->Write(kReplyHeader);
    peer_->Write(Part(extension));
    ASSERT_TRUE(PassUntil([&] { return impl_.IsConnected(); }));
  }

  // The stream was replaced: the new one waits out its connect window without running or being polled.
  void ExpectReplaced() {
    ASSERT_NE(Stream(), nullptr);
    EXPECT_FALSE(impl_.IsConnected());
    EXPECT_NE(Record().connect_window, 0);
    EXPECT_EQ(Record().descriptor, -1);
    AdvanceSeconds(2);
    EXPECT_EQ(Pass(), -1);
    EXPECT_EQ(Stream()->state(), State::kStartDelay) << "not run within the window";
  }

  legacy::test::LoopbackCamera camera_;
  CInput& input_;
  CLegacyInputImpl& impl_;
  SelectSets sets_;
  std::unique_ptr<PeerConnection> peer_;
  std::string request_;
};

TEST_F(SelectPassTest, TheStreamRunsAndDeliversFrames) {
  EXPECT_EQ(Pass(), -1) << "the start delay: no socket yet";
  EXPECT_EQ(Stream()->state(), State::kStartDelay);
  Stream({});
  EXPECT_EQ(request_.rfind("GET /video.mjpg?cam=1&camera=1 HTTP/1.0\r\n", 0), 0u) << request_;
  const std::vector<test::CapturedRecord> video = host.Records(kHostRecordVideo);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].record.format & ~std::uint64_t{kMediaFormatBase}, 8u) << "JPEG";
  EXPECT_EQ(video[0].record.source, 0x190300u) << "device 3, input 0, stream 0";
  // The camera's digital input and output come with the first frame, before it.
  EXPECT_EQ(legacy::test::HostTrail(host),
            (std::vector<std::string>{"input 0=0", "output 0=0", "connected=1", "video", "motion=0"}));

  // Each part that arrives is a frame; the socket stays in the read set.
  peer_->Write(Part());
  peer_->Write(Part());
  ASSERT_TRUE(PassUntil([&] { return host.Records(kHostRecordVideo).size() == 3; }));
  EXPECT_GE(Pass(), 0);
  EXPECT_EQ(Logged("failure"), 0u);
}

TEST_F(SelectPassTest, TheCameraClosingReplacesTheStream) {
  Stream({});
  const int descriptor = Record().descriptor;
  peer_->Close();
  ASSERT_TRUE(PassUntil([&] { return !impl_.IsConnected(); }));
  EXPECT_EQ(Logged("Input( 1): Receive failure (socket ID " + std::to_string(descriptor) + ", camera disconnection)."),
            1u);
  EXPECT_EQ(Logged("Input( 1): Deleting stream object."), 1u);
  EXPECT_EQ(Logged("Input( 1): Creating CVivotek7000JPEGStream."), 2u);
  EXPECT_EQ(legacy::test::HostTrail(host).back(), "connected=0") << "the old stream reports the disconnection";
  ExpectReplaced();

  // One connect window later the new stream connects.
  AdvanceSeconds(kSecondsPerConnect);
  ASSERT_TRUE(PassUntil([&] { return Stream()->state() == State::kAwaitingReply; }));
  EXPECT_TRUE(camera_.Accept());
}

TEST_F(SelectPassTest, ThirtySecondsOfSilenceReplaceTheStream) {
  Connect();
  AdvanceSeconds(29);
  Pass();
  EXPECT_EQ(Stream()->state(), State::kAwaitingReply) << "29 s are not yet silence";
  const int descriptor = Record().descriptor;
  AdvanceSeconds(1);
  Pass();
  EXPECT_EQ(Logged("Input( 1): Communication timeout (socket ID " + std::to_string(descriptor) + ")."), 1u);
  ExpectReplaced();
}

TEST_F(SelectPassTest, AFailedProcessIsLoggedAndReplaced) {
  Connect();
  peer_->Write("HTTP/1.0 401 Unauthorized\r\n\r\n");
  ASSERT_TRUE(PassUntil([&] { return Stream()->state() == State::kStartDelay; }));
  EXPECT_EQ(Logged("Input( 1): HTTP response failure (401 - Unauthorized)."), 1u);
  ExpectReplaced();
}

TEST_F(SelectPassTest, ACameraThatRefusesTheConnection) {
  // A port that nobody listens on any more.
  std::uint16_t closed = 0;
  {
    test::LoopbackListener listener;
    closed = listener.port();
  }
  input_.httpPort = closed;
  impl_.Reconnect();
  host.Clear();
  AdvanceSeconds(1);
  ASSERT_TRUE(PassUntil([&] { return Logged("failure") > 0; }));
  // The refused connect shows as a send error; the input's status becomes its Winsock-style code.
  EXPECT_EQ(Logged("Input( 1): Send failure (socket ID "), 1u) << testing::PrintToString(host.Logs());
  EXPECT_EQ(Logged(" error 111)."), 1u);
  EXPECT_EQ(input_.lastStatus, 10061);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_NE(Events()[0].find("Status=\"10061\""), std::string::npos) << Events()[0];
  ExpectReplaced();
}

// select's word against the stream's flags: nothing received and nothing to send.
TEST_F(SelectPassTest, ReadinessWithoutBytes) {
  Connect();
  const int descriptor = Record().descriptor;
  const std::size_t events = Events().size();

  // Readable, but recv finds nothing: no change, no line.
  sets_.Clear(SelectSetCapacity() - 1);
  FdAdd(descriptor, sets_.read());
  impl_.HandleSelect(sets_.read(), sets_.write(), sets_.except());
  EXPECT_EQ(Record().receive_used, 0u);
  EXPECT_EQ(Stream()->state(), State::kAwaitingReply);
  EXPECT_EQ(Events().size(), events) << "no status event";

  // Writable with nothing to send: the stream broke its contract with the owner.
  sets_.Clear(SelectSetCapacity() - 1);
  FdAdd(descriptor, sets_.write());
  impl_.HandleSelect(sets_.read(), sets_.write(), sets_.except());
  EXPECT_EQ(
      Logged("Input( 1): Send failure - buffer overrun (socket ID " + std::to_string(descriptor) + ", 0 bytes free)."),
      1u);
  ExpectReplaced();
}

TEST_F(SelectPassTest, TheFramesVideoLossBitReachesTheHost) {
  input_.multiChannel = 1;
  Stream({0x10, 0, 0, 0});  // no window, the video-loss bit set
  EXPECT_TRUE(impl_.stream()->IsVideoLost());
  impl_.Service(Now(), &device);
  std::size_t losses = 0;
  for (const std::string& event : Events())
    if (event.find("Loss=\"1\"") != std::string::npos) ++losses;
  EXPECT_EQ(losses, 1u) << testing::PrintToString(Events());
}

}  // namespace
}  // namespace corvane::legacy_input_test
