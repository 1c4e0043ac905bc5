// What the driver does with the payloads a scripted camera sends: frames to the subclass, the key-frame rule
// for audio, user data, header extensions, cut payloads (grown for and read again whole), the keep-alive.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/media/transport/rtsp_client.h"
#include "rtsp/session/test_driver.h"

namespace corvane::test {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kWallStartMs = 1'700'000'000'000;
// Interleaved channels go in pairs, RTP on the even one and RTCP on the odd one, in the order of
// the streams in the SDP. Video has 0, audio 2, and a third stream 4 with its RTCP on 5.
constexpr std::uint8_t kVideoChannel = 0;
constexpr std::uint8_t kAudioChannel = 2;
constexpr std::uint8_t kH264PayloadType = 96;
constexpr std::uint8_t kPcmuPayloadType = 0;
constexpr std::size_t kFragmentBytes = 1400;

long Count(const ScriptedRtspServer& camera, const std::string& method) {
  const std::vector<std::string> methods = camera.methods();
  return std::count(methods.begin(), methods.end(), method);
}

// i * 7 alone repeats every 256 bytes; the i / 251 term shifts the later stretches, so a lost or
// misplaced fragment changes the comparison. With seed 3 the bytes start 3, 10, 17.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}

class FrameReceptionTest : public ::testing::Test {
 protected:
  // The SDP must be in place before the session opens, because the streams are set up from it.
  // Reports made while connecting are dropped, so a test sees only those its own payloads cause.
  void Play(const std::vector<std::string>& sections = kVideoAndAudio) {
    camera_.SetSdp(Sdp(sections));
    driver_.Aim(camera_.port());
    ASSERT_TRUE(OpenAndPlay(driver_, camera_));
    driver_.reports.clear();
  }

  // One NAL unit: in a packet of its own, or in FU-A fragments (RFC 6184 section 5.8) when it is large.
  void SendVideo(const Bytes& nal, const Bytes& extension = {}) {
    // 3000 ticks of the 90 kHz clock are a thirtieth of a second. The step is made once per NAL
    // unit, so its fragments share one timestamp.
    video_timestamp_ += 3000;
    if (nal.size() <= kFragmentBytes) {
      camera_.SendInterleaved(kVideoChannel,
                              RtpPacket(kH264PayloadType, video_sequence_++, video_timestamp_, true, nal, extension));
      return;
    }
    // Starts at 1 because the NAL header byte is not sent as data: its upper three bits go into
    // the first payload byte and its type into the second. For a large unit starting 0x65, the
    // first byte is 0x7C throughout, and the second is 0x85 at the start, 0x05 in the middle and
    // 0x45 at the end.
    for (std::size_t at = 1; at < nal.size(); at += kFragmentBytes) {
      const std::size_t end = std::min(nal.size(), at + kFragmentBytes);
      Bytes payload(2 + end - at);
      payload[0] = static_cast<std::uint8_t>((nal[0] & 0xE0) | 28);
      payload[1] = static_cast<std::uint8_t>((at == 1 ? 0x80 : 0) | (end == nal.size() ? 0x40 : 0) | (nal[0] & 0x1F));
      std::copy(nal.begin() + static_cast<std::ptrdiff_t>(at), nal.begin() + static_cast<std::ptrdiff_t>(end),
                payload.begin() + 2);
      // The marker bit goes on the last fragment only, since it closes the frame; the extension
      // travels with the first.
      camera_.SendInterleaved(kVideoChannel, RtpPacket(kH264PayloadType, video_sequence_++, video_timestamp_,
                                                       end == nal.size(), payload, at == 1 ? extension : Bytes{}));
    }
  }

  void SendAudio(const Bytes& samples, std::uint8_t channel = kAudioChannel) {
    // PCMU has one byte per sample, so the byte count is also the timestamp step: 160 bytes are 20
    // ms at 8 kHz.
    audio_timestamp_ += static_cast<std::uint32_t>(samples.size());
    camera_.SendInterleaved(channel, RtpPacket(kPcmuPayloadType, audio_sequence_++, audio_timestamp_, false, samples));
  }

  bool Await(const std::function<bool()>& done) { return PumpUntil(driver_, &camera_, done); }
  // Passes enough for whatever was sent to have arrived and been handled.
  void Settle() {
    // Used where a test expects nothing to happen and so has no condition to wait for. First the
    // camera's outgoing data is drained, then a few more passes let the driver handle it.
    Await([&] { return camera_.unsent() == 0; });
    for (int pass = 0; pass < 5; ++pass) Pump(driver_, &camera_);
  }

  // Members are built in this order and destroyed in reverse, so the clock is there before the
  // camera and the driver and outlives both.
  clock::ManualClock clock_{1'000'000 * kNsPerMs, kWallStartMs* kNsPerMs};
  ScriptedRtspServer camera_;
  TestDriver driver_;
  std::uint16_t video_sequence_ = 100;
  std::uint32_t video_timestamp_ = 90000;
  std::uint16_t audio_sequence_ = 500;
  std::uint32_t audio_timestamp_ = 8000;
};

TEST_F(FrameReceptionTest, FramesStartAtTheKeyFrameAndCarryTheHandlersTime) {
  // Moves the time the handler gives a frame 5250 ms away from the media clock, so that the two
  // cannot be confused in the checks below.
  driver_.video_time_shift_ms = 5250;
  Play();
  SendVideo(Slice(40));  // before any key frame: processed, not delivered
  SendVideo(Idr(60, 0x5A));
  SendVideo(Slice(50, 0x6B));
  ASSERT_TRUE(Await([&] { return driver_.video_frames.size() == 2; }));

  // The early slice is counted here but missing from the frames: three payloads processed, two
  // delivered.
  EXPECT_EQ(driver_.video_payloads_processed, 3);
  const TestDriver::VideoFrame& key = driver_.video_frames[0];
  EXPECT_EQ(key.bytes, Idr(60, 0x5A));
  EXPECT_EQ(key.type, 1);
  EXPECT_EQ(key.codec, 7u);
  EXPECT_EQ(key.flags, 0u);
  // The first payload anchored the media clock to ours, and the key frame came 3000 / 90000 s after it; the
  // frame goes out at the handler's time.
  EXPECT_EQ(key.at.tv_sec, (kWallStartMs + 33 + 5250) / 1000);
  // 3000 / 90000 s is 33 ms after truncation, and 33 + 5250 = 5283 ms. The start is a whole
  // second, which leaves 5 s and 283000 microseconds.
  EXPECT_EQ(key.at.tv_usec, 283'000);
  EXPECT_EQ(driver_.video_frames[1].bytes, Slice(50, 0x6B));
  EXPECT_EQ(driver_.video_frames[1].type, 2);
  EXPECT_TRUE(driver_.reports.empty()) << testing::PrintToString(driver_.ReportLines());
}

TEST_F(FrameReceptionTest, AudioBeforeTheFirstKeyFrameIsDroppedUnprocessed) {
  Play();
  SendAudio(Bytes(160, 0x7F));
  SendAudio(Bytes(160, 0x7E));
  // A slice is video but no key frame, so it must not open the way for audio.
  SendVideo(Slice());
  Settle();
  EXPECT_EQ(driver_.audio_payloads_processed, 0);
  EXPECT_TRUE(driver_.audio_frames.empty());

  SendVideo(Idr());
  SendAudio(Bytes(160, 0x55));
  ASSERT_TRUE(Await([&] { return driver_.audio_frames.size() == 1; }));
  EXPECT_EQ(driver_.audio_payloads_processed, 1);
  EXPECT_EQ(driver_.audio_frames[0].bytes, Bytes(160, 0x55));
  EXPECT_EQ(driver_.audio_frames[0].codec, 9u);
  EXPECT_LE(std::abs(driver_.audio_frames[0].at.tv_sec - kWallStartMs / 1000), 1);
}

// With no video stream there is no key frame to wait for, so the first audio payload is delivered.
TEST_F(FrameReceptionTest, AudioOfASessionWithoutVideoFlowsAtOnce) {
  Play({"audio PCMU/8000 0"});
  SendAudio(Bytes(160, 0x44), kVideoChannel);  // the first stream's channel
  ASSERT_TRUE(Await([&] { return driver_.audio_frames.size() == 1; }));
  EXPECT_EQ(driver_.audio_frames[0].bytes, Bytes(160, 0x44));
}

TEST_F(FrameReceptionTest, ACutPayloadGrowsTheBufferAndArrivesWholeTheNextTime) {
  Play();
  // 300000 bytes into a video buffer of 262144 (the handler's size for 640 x 480).
  const Bytes picture = [] {
    Bytes nal = Pattern(300000, 3);
    // NAL type 5, a key frame; with another type the picture could be held back by the key-frame
    // rule instead of by its size.
    nal[0] = 0x65;
    return nal;
  }();
  SendVideo(picture);
  ASSERT_TRUE(Await([&] { return !driver_.video_frames.empty(); }));

  EXPECT_EQ(driver_.video_frames[0].bytes, picture) << "no damaged picture, and none lost";
  // The driver sees the payload twice, first cut at 262144 bytes and then whole in the grown
  // buffer, but only the whole one counts. The 37856 bytes in the report are 300000 - 262144.
  EXPECT_EQ(driver_.video_payloads_processed, 1) << "the cut delivery is not processed";
  EXPECT_GE(driver_.video_buffer().GetCapacity(), 300000u);
  EXPECT_EQ(driver_.ReportLines(), (std::vector<std::string>{"2003 ClientDataProc: 300000 byte frame exceeded max of "
                                                             "262144 By 37856 Bytes, Buffer Increased."}));

  // Audio the same way, once video is ready: 1500 bytes into 1024.
  driver_.reports.clear();
  // The key frame above has already let audio through, so only the size matters here: 1500 - 1024
  // leaves the 476 bytes of the report.
  SendAudio(Pattern(1500, 9));
  ASSERT_TRUE(Await([&] { return !driver_.audio_frames.empty(); }));
  EXPECT_EQ(driver_.audio_frames[0].bytes, Pattern(1500, 9));
  EXPECT_EQ(driver_.audio_payloads_processed, 1);
  EXPECT_EQ(driver_.ReportLines(), (std::vector<std::string>{"2003 ClientAudioDataProc: 1500 byte frame exceeded max "
                                                             "of 1024 By 476 Bytes, Buffer Increased."}));
}

TEST_F(FrameReceptionTest, MetadataDocumentsReachTheSubclassWholeEvenWhenLarge) {
  Play({"video H264/90000 96", "audio PCMU/8000 0", "application VND.ONVIF.METADATA/90000 107"});
  constexpr std::uint8_t kMetadataChannel = 4;
  const auto document = [](std::size_t size) {
    std::string text = "<tt:MetadataStream>";
    // The closing tag is 20 bytes long, so filling up to size - 20 and appending it gives exactly
    // the size asked for.
    text.resize(size - 20, 'x');
    text += "</tt:MetadataStream>";
    return Bytes(text.begin(), text.end());
  };
  // One small document, then one of 10000 bytes, past the buffer's 8192, in packets of 1000.
  std::uint16_t sequence = 1;
  for (const Bytes& doc : {document(300), document(10000)}) {
    // The small document fits one packet and the large one takes ten. Sequence numbers run on
    // across both, and the marker is set only on a document's last packet.
    for (std::size_t at = 0; at < doc.size(); at += 1000) {
      const std::size_t end = std::min(doc.size(), at + 1000);
      camera_.SendInterleaved(kMetadataChannel, RtpPacket(107, sequence, 9000u * sequence, end == doc.size(),
                                                          Bytes(doc.begin() + static_cast<std::ptrdiff_t>(at),
                                                                doc.begin() + static_cast<std::ptrdiff_t>(end))));
      ++sequence;
    }
  }
  ASSERT_TRUE(Await([&] { return driver_.metadata.size() == 2; }));
  EXPECT_EQ(driver_.metadata[0].bytes, document(300));
  EXPECT_EQ(driver_.metadata[1].bytes, document(10000));
  // Only the large document is reported: 10000 - 8192 = 1808. The small one fits and leaves no
  // line.
  EXPECT_EQ(driver_.ReportLines(), (std::vector<std::string>{"2003 ClientMetaDataProc: 10000 byte frame exceeded "
                                                             "max of 8192 By 1808 Bytes, Buffer Increased."}));
}

// A metadata stream of a codec without a handler is set up and read once: its first payload still sets the
// media clock, which the streams share, before the stream is left unread.
TEST_F(FrameReceptionTest, AMetadataStreamWithoutAHandlerStillSetsTheMediaClock) {
  Play({"video H264/90000 96", "audio PCMU/8000 0", "application X-VENDOR-EVENTS/90000 107"});
  constexpr std::uint8_t kMetadataChannel = 4;
  constexpr std::uint8_t kMetadataRtcpChannel = 5;
  constexpr std::uint32_t kSsrc = 0x11223344;  // that of RtpPacket
  constexpr std::uint32_t kRtpTime = 9000;
  constexpr std::uint64_t kNtpToUnixSeconds = 2'208'988'800;
  constexpr std::int64_t kCameraBehindMs = 3'600'000;
  // A sender report puts the camera's clock an hour behind ours (RFC 3550 section 6.4.1).
  const std::uint64_t ntp_seconds = (kWallStartMs - kCameraBehindMs) / 1000 + kNtpToUnixSeconds;
  // Version 2 without report blocks, packet type 200 for a sender report, and length 6, the number
  // of 32-bit words less one. The loop appends the other six words in network byte order: source,
  // NTP seconds, NTP fraction, RTP time, packet count and byte count.
  Bytes report = {0x80, 200, 0, 6};
  for (const std::uint64_t word : {std::uint64_t{kSsrc}, ntp_seconds, std::uint64_t{0}, std::uint64_t{kRtpTime},
                                   std::uint64_t{0}, std::uint64_t{0}}) {
    for (int shift = 24; shift >= 0; shift -= 8) report.push_back(static_cast<std::uint8_t>(word >> shift));
  }
  camera_.SendInterleaved(kMetadataRtcpChannel, report);
  // Sent after the report and with the same source and RTP time, so the payload's time is exactly
  // the one the report names. The offset then comes out as exactly one hour.
  camera_.SendInterleaved(kMetadataChannel, RtpPacket(107, 1, kRtpTime, true, Bytes(40, 0x3C), {}, 0xABAC, kSsrc));
  Settle();
  EXPECT_TRUE(driver_.metadata.empty());
  EXPECT_EQ(driver_.media_clock_offset_ms(), kCameraBehindMs);
}

TEST_F(FrameReceptionTest, UserDataGoesOutForAPayloadThatFinishesNoFrame) {
  Play();
  SendVideo(Idr());
  SendVideo(Sei(16));
  SendVideo(Slice());
  ASSERT_TRUE(Await([&] { return driver_.video_frames.size() == 2; }));
  // Three payloads yield two frames and one hand-over. The SEI unit completes no picture, so its
  // bytes arrive as user data and not as a frame.
  ASSERT_EQ(driver_.user_data.size(), 1u) << "one hand-over, for the SEI alone";
  EXPECT_EQ(driver_.user_data[0].bytes, Sei(16));
}

TEST_F(FrameReceptionTest, HeaderExtensionsReachTheSubclassOnlyWhenAskedFor) {
  for (const bool wanted : {false, true}) {
    SCOPED_TRACE(wanted);
    // Each pass has its own camera and driver, because the wish for extension data is set before
    // the session is opened.
    ScriptedRtspServer camera;
    TestDriver driver;
    camera.SetSdp(Sdp(kVideoAndAudio));
    driver.Aim(camera.port());
    driver.SetExtensionData(wanted);
    ASSERT_TRUE(OpenAndPlay(driver, camera));
    camera.SendInterleaved(kVideoChannel, RtpPacket(kH264PayloadType, 1, 1000, true, Idr(), {1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(PumpUntil(driver, &camera, [&] { return !driver.video_frames.empty(); }));
    if (!wanted) {
      EXPECT_TRUE(driver.extensions.empty());
      continue;
    }
    ASSERT_EQ(driver.extensions.size(), 1u);
    // From the extension's 4-byte header on: profile word 0xABAC, two words of length.
    EXPECT_EQ(driver.extensions[0].bytes, (Bytes{0xAB, 0xAC, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

TEST_F(FrameReceptionTest, FramesReachTheSubclassOnlyInThePlayState) {
  Play();
  // The payloads keep coming after this status change; the driver still processes them but hands
  // no frame to the subclass.
  driver_.OnConnectionStatus(transport::kNotConnected, transport::kNoError);  // state 1
  SendVideo(Idr());
  Settle();
  EXPECT_EQ(driver_.video_payloads_processed, 1);
  EXPECT_TRUE(driver_.video_frames.empty());
}

TEST_F(FrameReceptionTest, ASessionEndedFromInsideAFrameCallbackIsLeftAlone) {
  Play();
  // The session is reset while the driver is still inside its own frame delivery. On return it
  // must not touch the streams that are gone, nor deliver the slice and the audio that follow.
  driver_.after_video_frame = [&] { driver_.ResetSession(); };
  SendVideo(Idr());
  SendVideo(Slice());
  SendAudio(Bytes(160, 1));
  Settle();
  EXPECT_EQ(driver_.video_frames.size(), 1u);
  EXPECT_FALSE(driver_.HasSession());
  EXPECT_EQ(driver_.video_subsession(), nullptr);
  // Exactly one TEARDOWN reaches the camera, sent for the reset in the callback.
  EXPECT_EQ(Count(camera_, "TEARDOWN"), 1);
}

TEST_F(FrameReceptionTest, KeepAliveGoesOutWithTheFirstPayloadAfterHalfTheSessionTimeout) {
  struct Case {
    const char* name;
    const char* public_header;
    const char* expected;
  };
  // The method is picked from the Public header of the OPTIONS reply. GET_PARAMETER has to be
  // named there in upper case; otherwise SET_PARAMETER is used.
  const Case cases[] = {
      {"named", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, TEARDOWN\r\n", "GET_PARAMETER"},
      {"lower case does not count", "Public: OPTIONS, get_parameter\r\n", "SET_PARAMETER"},
      {"not named", "", "SET_PARAMETER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRtspServer camera;
    TestDriver driver;
    camera.SetSdp(Sdp(kVideoAndAudio));
    camera.SetReply("OPTIONS", {200, "OK", c.public_header});
    driver.Aim(camera.port());
    ASSERT_TRUE(OpenAndPlay(driver, camera));
    ASSERT_EQ(driver.rtsp_client()->sessionTimeoutParameter(), 60u);
    std::uint16_t sequence = 1;
    const auto payload_after = [&](std::int64_t seconds) {
      clock_.Advance(seconds * 1000 * kNsPerMs);
      // The count is taken before sending, so the wait ends with this payload's own frame. A key
      // frame is used each time, which is delivered whatever came before.
      const std::size_t frames = driver.video_frames.size();
      camera.SendInterleaved(kVideoChannel, RtpPacket(kH264PayloadType, sequence, sequence * 3000u, true, Idr()));
      ++sequence;
      EXPECT_TRUE(PumpUntil(driver, &camera, [&] { return driver.video_frames.size() > frames; }));
      // The keep-alive is sent from the payload's handling, so a few more passes are needed for
      // the camera to receive it.
      for (int pass = 0; pass < 3; ++pass) Pump(driver, &camera);
    };
    // The timeout is 60 s and the interval must exceed 30. The payloads come 30, 31, 61 and 62 s
    // after the start: the second brings the first keep-alive, the third is only 30 s after that,
    // and the fourth brings the next.
    payload_after(30);
    EXPECT_EQ(Count(camera, c.expected), 0) << "30 s is not more than half of 60";
    payload_after(1);
    EXPECT_EQ(Count(camera, c.expected), 1);
    EXPECT_EQ(camera.requests().back().headers.count("Session"), 1u);
    payload_after(30);
    EXPECT_EQ(Count(camera, c.expected), 1) << "counted from the last keep-alive";
    payload_after(1);
    EXPECT_EQ(Count(camera, c.expected), 2);
  }
}

TEST(MediaClockTest, FollowsTheCameraWithin60999MsAndReanchorsBeyond) {
  constexpr std::int64_t kEpochMs = 62135596800000;  // 0001-01-01 to 1970-01-01
  clock::ManualClock clock(0, kWallStartMs * kNsPerMs);
  TestDriver driver;
  const auto at = [](std::int64_t unix_ms) {
    // The remainder below a second is in milliseconds and becomes microseconds: 1250 ms gives 1 s
    // and 250000.
    return timeval{static_cast<time_t>(unix_ms / 1000), static_cast<suseconds_t>(unix_ms % 1000 * 1000)};
  };
  const std::int64_t camera_ms = kWallStartMs - 3'600'000;  // the camera is an hour behind

  timeval time = at(camera_ms);
  // The result counts milliseconds from the year 1, while the timeval passed in is rewritten to
  // the same moment in Unix time. The offset kept is our clock less the camera's, here one hour.
  EXPECT_EQ(driver.ToMediaClock(time), kEpochMs + kWallStartMs) << "the first time anchors to ours";
  EXPECT_EQ(driver.media_clock_offset_ms(), 3'600'000);
  EXPECT_EQ(time.tv_sec, kWallStartMs / 1000);

  struct Step {
    const char* name;
    std::int64_t camera_ms;  // relative to the first
    std::int64_t local_ms;   // how far our clock moved since the first
    std::int64_t expected;   // relative to our clock at the start
  };
  // Our clock stands still in these steps, and camera times are measured from the first one. The
  // third lies 121999 ms past the first and 61000 ms past the second; it re-anchors, so the result
  // falls back to our clock at the start.
  const Step steps[] = {
      {"follows the camera", 40, 0, 40},
      {"a drift of 60999 ms keeps the offset", 60999, 0, 60999},
      {"61000 ms re-anchors to our clock", 61000 + 60999, 0, 0},
  };
  std::int64_t offset = driver.media_clock_offset_ms();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    clock.Advance(step.local_ms * kNsPerMs);
    timeval t = at(camera_ms + step.camera_ms);
    EXPECT_EQ(driver.ToMediaClock(t), kEpochMs + kWallStartMs + step.expected);
    EXPECT_EQ(t.tv_sec, (kWallStartMs + step.expected) / 1000);
    EXPECT_EQ(t.tv_usec, (kWallStartMs + step.expected) % 1000 * 1000);
    // An expected 0 stands for the re-anchoring step, which has to change the offset; the other
    // steps must leave it as it was.
    if (step.expected == 0)
      EXPECT_NE(driver.media_clock_offset_ms(), offset);
    else
      EXPECT_EQ(driver.media_clock_offset_ms(), offset);
    offset = driver.media_clock_offset_ms();
  }

  // Only the seconds decide that this time counts as zero. The half second still enters the new
  // offset, which is our clock less 500 ms.
  timeval zero{0, 500'000};
  EXPECT_EQ(driver.ToMediaClock(zero), kEpochMs + kWallStartMs) << "a time of 0 s always re-anchors";
  EXPECT_EQ(driver.media_clock_offset_ms(), kEpochMs + kWallStartMs - (kEpochMs + 500));
}

}  // namespace
}  // namespace corvane::test
