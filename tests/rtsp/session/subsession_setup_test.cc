// Which subsessions the driver sets up, in which order, how it sizes and prepares them, and the SETUP and
// PLAY replies.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/media/session/media_session.h"
#include "rtsp/session/test_driver.h"

namespace corvane::test {
namespace {

// The stream URLs that SETUP went to, by track name, then "PLAY".
std::vector<std::string> SetupsThenPlay(const ScriptedRtspServer& camera) {
  std::vector<std::string> steps;
  for (const auto& request : camera.requests()) {
    // Only the last path segment is kept, so .../stream/track1 becomes track1; a URI without a
    // slash would be kept whole, because npos + 1 is 0.
    if (request.method == "SETUP") steps.push_back(request.uri.substr(request.uri.rfind('/') + 1));
    if (request.method == "PLAY") steps.push_back("PLAY");
  }
  return steps;
}

// Sections are in the notation of Sdp, which numbers tracks by position in that list. A section
// that is passed over still uses up its number: with audio skipped, the metadata in third place
// stays track2.
struct WalkCase {
  const char* name;
  std::vector<std::string> sections;
  bool skip_audio;
  std::vector<std::string> expected;
};

TEST(SubsessionSetupTest, TakesOneOfEachKindInTheOrderOfTheDescription) {
  const WalkCase cases[] = {
      {"video and audio", kVideoAndAudio, false, {"track0", "track1", "PLAY"}},
      {"a second video is skipped", {"video H264/90000 96", "video H264/90000 97"}, false, {"track0", "PLAY"}},
      {"skip-audio: video, then metadata",
       {"video H264/90000 96", "audio PCMU/8000 0", "application VND.ONVIF.METADATA/90000 107"},
       true,
       {"track0", "track2", "PLAY"}},
      {"the back channel and other media are never set up",
       {"audio_sendonly PCMU/8000 0", "text T140/1000 98", "audio PCMU/8000 0"},
       false,
       {"track2", "PLAY"}},
      {"metadata by its medium alone", {"application X-ANYTHING/90000 107"}, false, {"track0", "PLAY"}},
      {"nothing to take: straight to PLAY", {"text T140/1000 98"}, false, {"PLAY"}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRtspServer camera;
    TestDriver driver;
    camera.SetSdp(Sdp(c.sections));
    driver.Aim(camera.port());
    driver.SetSkipAudio(c.skip_audio);
    ASSERT_TRUE(OpenAndPlay(driver, camera));
    EXPECT_EQ(SetupsThenPlay(camera), c.expected);
    EXPECT_EQ(driver.state(), SessionState::kPlaySent);
  }
}

TEST(SubsessionSetupTest, RefusedSubsessionsAreSkipped) {
  ScriptedRtspServer camera;
  TestDriver driver;
  camera.SetSdp(Sdp(kVideoAndAudio));
  driver.Aim(camera.port());
  // strcmp gives 0 on equality, so this accepts everything but video.
  driver.accept = [](MediaSubsession& subsession) { return std::strcmp(subsession.mediumName(), "video") != 0; };
  ASSERT_TRUE(OpenAndPlay(driver, camera));
  EXPECT_EQ(SetupsThenPlay(camera), (std::vector<std::string>{"track1", "PLAY"}));
  EXPECT_EQ(driver.video_subsession(), nullptr);

  ScriptedRtspServer camera2;
  TestDriver driver2;
  camera2.SetSdp(Sdp(kVideoAndAudio));
  driver2.Aim(camera2.port());
  // With all of them refused, the walk still has to end in PLAY.
  driver2.accept = [](MediaSubsession&) { return false; };
  ASSERT_TRUE(OpenAndPlay(driver2, camera2));
  EXPECT_EQ(SetupsThenPlay(camera2), (std::vector<std::string>{"PLAY"}));
}

TEST(SubsessionSetupTest, TheVideoBufferIsSizedForTheConfiguredPicture) {
  struct Case {
    int width, height;
    const char* expected;
  };
  // The size is width x height x 0.225 with a floor of 262144: 1920 x 1080 gives 466560 and 3840 x
  // 2160 gives 1866240, while 640 x 480 would give 69120 and gets the floor. A width or height
  // that is not positive drops both for 1920 x 1080, so {0, 720} does not keep its 720.
  const Case cases[] = {
      {640, 480, "Using 640x480, Video buffer initial size set to 262144"},
      {1920, 1080, "Using 1920x1080, Video buffer initial size set to 466560"},
      {0, 720, "Using 1920x1080, Video buffer initial size set to 466560"},
      {1280, -1, "Using 1920x1080, Video buffer initial size set to 466560"},
      {3840, 2160, "Using 3840x2160, Video buffer initial size set to 1866240"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScriptedRtspServer camera;
    TestDriver driver;
    driver.real_handlers = true;
    driver.width = c.width;
    driver.height = c.height;
    camera.SetSdp(Sdp(kVideoAndAudio));
    driver.Aim(camera.port());
    ASSERT_TRUE(OpenAndPlay(driver, camera));
    ASSERT_FALSE(driver.reports.empty());
    EXPECT_EQ(driver.reports.front().code, 2002u);
    EXPECT_EQ(driver.reports.front().text, std::string("HandleRtspSetupState: ") + c.expected);
    EXPECT_TRUE(DovraRtspCommandHandler::IsWarningCode(driver.reports.front().code));
    // A lower bound only: the buffer may hold more than was asked for.
    EXPECT_GE(driver.video_buffer().GetCapacity(), driver.video_buffer_request());
  }
}

TEST(SubsessionSetupTest, ACodecWithoutHandlerIsSetUpButNeverRead) {
  ScriptedRtspServer camera;
  TestDriver driver;
  driver.real_handlers = true;
  camera.SetSdp(Sdp({"video H263/90000 34", "audio PCMU/8000 0"}));
  driver.Aim(camera.port());
  ASSERT_TRUE(OpenAndPlay(driver, camera));
  EXPECT_EQ(SetupsThenPlay(camera), (std::vector<std::string>{"track0", "track1", "PLAY"}));
  EXPECT_EQ(driver.video_handler(), nullptr);
  EXPECT_EQ(driver.video_buffer().GetCapacity(), 0u) << "no storage for a stream nobody reads";
  // Channel 0 carries track0 and payload type 34 matches its description, so the packet is
  // addressed to the very stream that has no handler.
  camera.SendInterleaved(0, RtpPacket(34, 1, 1000, true, Bytes(200, 0x10)));
  for (int pass = 0; pass < 5; ++pass) Pump(driver, &camera);
  EXPECT_TRUE(driver.video_frames.empty());
}

TEST(SubsessionSetupTest, AFailedInitiationIsReportedAndTheWalkGoesOn) {
  struct Case {
    const char* name;
    std::vector<std::string> sections;
    std::vector<std::string> expected;
    const char* report;
  };
  // The failure comes before SETUP is sent: the broken track is missing from the expected steps,
  // while the other track and PLAY are still there.
  const Case cases[] = {
      {"video",
       {"video H264/90000 96 packetization-mode=2", "audio PCMU/8000 0"},
       {"track1", "PLAY"},
       "-1 RTSP AFTER SETUP: Failed to initialize Video Subsession"},
      {"audio",
       {"video H264/90000 96", "audio X-NOBODY/8000 99"},
       {"track0", "PLAY"},
       "-1 RTSP AFTER SETUP: Failed to initialize Audio Subsession"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRtspServer camera;
    TestDriver driver;
    driver.real_handlers = true;
    camera.SetSdp(Sdp(c.sections));
    driver.Aim(camera.port());
    ASSERT_TRUE(OpenAndPlay(driver, camera));
    EXPECT_EQ(SetupsThenPlay(camera), c.expected);
    // The report is searched for, not expected in front: in the audio case the video's 2002 comes
    // before it. The code is stored unsigned and printed signed, hence -1.
    const std::vector<std::string> lines = driver.ReportLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.report), lines.end()) << testing::PrintToString(lines);
  }
}

TEST(SubsessionSetupTest, AFailedAudioSetUpMeansNoAudioForTheDriversLife) {
  ScriptedRtspServer camera;
  TestDriver driver;
  camera.SetSdp(Sdp({"video H264/90000 96", "audio X-NOBODY/8000 99"}));
  driver.Aim(camera.port());
  ASSERT_TRUE(OpenAndPlay(driver, camera));
  // One failed audio turns the skip-audio switch on, and ResetSession does not turn it off, so the
  // good description below is walked without audio.
  EXPECT_TRUE(driver.skip_audio());
  driver.ResetSession();

  camera.SetSdp(Sdp(kVideoAndAudio));  // the camera mends its audio; this driver does not look again
  ASSERT_TRUE(OpenAndPlay(driver, camera));
  EXPECT_EQ(driver.audio_subsession(), nullptr);
}

TEST(SubsessionSetupTest, SetupRefusalsStopTheWalkAndOnly461WithATextIsReported) {
  struct Case {
    int status;
    const char* reason;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {461, "Unsupported Transport", {"461 RTSP SETUP: 461 Unsupported Transport"}},
      {404, "Not Found", {}},
      {500, "Internal Server Error", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedRtspServer camera;
    TestDriver driver;
    camera.SetSdp(Sdp(kVideoAndAudio));
    camera.SetReply("SETUP", {c.status, c.reason});
    driver.Aim(camera.port());
    // OpenAndPlay would run out here, since no PLAY reply can come. The three requests are
    // OPTIONS, DESCRIBE and the first SETUP; the passes after them let the refusal be read and
    // would show any fourth request.
    driver.Open();
    ASSERT_TRUE(PumpUntil(driver, &camera, [&] { return camera.requests().size() == 3; }));
    for (int pass = 0; pass < 5; ++pass) Pump(driver, &camera);
    EXPECT_EQ(driver.state(), SessionState::kSetupSent) << "the set-up waits where it stands";
    EXPECT_EQ(camera.requests().size(), 3u);
    std::vector<std::string> lines = driver.ReportLines();
    lines.erase(lines.begin());  // the 2002 of the video set-up
    EXPECT_EQ(lines, c.expected);
  }

  // A 461 without a text has nothing to say.
  ScriptedRtspServer camera;
  TestDriver driver;
  camera.SetSdp(Sdp(kVideoAndAudio));
  camera.SetReply("SETUP", {200, "OK", "", "", true});
  driver.Aim(camera.port());
  driver.Open();
  ASSERT_TRUE(PumpUntil(driver, &camera, [&] { return camera.requests().size() == 3; }));
  // Drops the 2002 of the video set-up, so that the list below holds only what the two direct
  // calls cause.
  driver.reports.clear();
  TestDriver::OnSetupResponse(driver.rtsp_client(), 461, nullptr);
  // An empty text, distinct from the null one above. It is allocated with new[] because live555
  // response handlers own their result string and free it with delete[].
  TestDriver::OnSetupResponse(driver.rtsp_client(), 461, new char[1]{});
  driver.DrainReport();
  EXPECT_TRUE(driver.reports.empty());
}

TEST(SubsessionSetupTest, ParameterSetsOfTheDescriptionReachTheHandler) {
  // An SPS and a PPS of 320 x 240 in sprop-parameter-sets: the key frame goes out with them in front.
  ScriptedRtspServer camera;
  TestDriver driver;
  driver.real_handlers = true;
  // Sdp reads the fmtp as one word, so its parameters are joined by a semicolon without a space; a
  // space would cut off everything after it.
  camera.SetSdp(
      Sdp({"video H264/90000 96 packetization-mode=1;sprop-parameter-sets=Z0LAHtkBQfsBEAAAAwAQAAADAyPFi5I=,"
           "aMuMsg=="}));
  driver.Aim(camera.port());
  ASSERT_TRUE(OpenAndPlay(driver, camera));
  const Bytes idr = {0x65, 0x88, 0x84, 0x00, 0x33, 0xff};
  camera.SendInterleaved(0, RtpPacket(96, 1, 3000, true, idr));
  camera.SendInterleaved(0, RtpPacket(96, 2, 6000, true, {0x41, 0x9a, 0x02, 0x04}));
  ASSERT_TRUE(PumpUntil(driver, &camera, [&] { return !driver.video_frames.empty(); }));
  const Bytes& frame = driver.video_frames[0].bytes;
  // The camera sent a bare NAL unit beginning with 0x65. A four-byte start code and 0x67 (0x67 &
  // 0x1F = 7, an SPS) at the front can therefore only come from the description.
  const Bytes start = {0, 0, 0, 1, 0x67};
  // std::equal reads five bytes from the frame, so a shorter one must stop the test first.
  ASSERT_GE(frame.size(), start.size());
  EXPECT_TRUE(std::equal(start.begin(), start.end(), frame.begin())) << "the SPS leads the key frame";
  EXPECT_EQ(driver.video_frames[0].codec, 7u);
  EXPECT_EQ(driver.video_frames[0].type, 1);
}

}  // namespace
}  // namespace corvane::test
