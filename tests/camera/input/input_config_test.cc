// The host's configuration of an input and the camera requests it makes.
#include <gtest/gtest.h>

#include <algorithm>

#include "camera/input/input_fixture.h"
#include "camera/settings/vivotek_stream_settings.h"

namespace corvane::input_test {
namespace {

// The read-back of the rate control values that follows a stream setting on channel 0, stream 0
// while the codec is H.264. The tests compare it literally, so both the order and the stream
// number in the names matter.
constexpr const char* kH264Query =
    "GET /cgi-bin/admin/getparam.cgi?videoin_c0_s0_h264_ratecontrolmode&videoin_c0_s0_h264_quant"
    "&videoin_c0_s0_h264_qvalue&videoin_c0_s0_h264_qpercent&videoin_c0_s0_h264_cbr_quant"
    "&videoin_c0_s0_h264_cbr_qpercent&videoin_c0_s0_h264_bitrate&videoin_c0_s0_h264_maxvbrbitrate";
// Start of each expected set request; the parameters follow in the order in which the input adds
// them.
const std::string kSet = "GET /cgi-bin/admin/setparam.cgi?";

// A camera answer for two motion windows and the mask on channel 0, in the current family.
CameraParams WindowAnswer() {
  CameraParams answer = Answer({{"motion_c0_enable", "1"}, {"privacymask_c0_enable", "1"}});
  for (const char* window : {"motion_c0_win_i0_", "motion_c0_win_i1_", "privacymask_c0_win_i0_"}) {
    const std::string prefix = window;
    // Each window gets these eight keys and a polygon. With the two channel-wide enable keys that
    // makes 3 * 9 + 2 = 29 entries.
    for (const char* word : {"enable", "name", "left", "top", "width", "height", "objsize", "sensitivity"})
      answer[prefix + word] = "0";
    answer[prefix + "polygon"] = "";
  }
  return answer;
}

// Input (0, 0) as the camera reading of an H.264 camera (codecs 0..5) leaves it, with a recording
// implementation.
class ConfigFixture : public InputFixture {
 protected:
  ConfigFixture() {
    CInput& input = Input();
    Read(input);
    // The implementation appends the name of each call to `calls`, which lets a test count
    // reconnects without a real stream.
    input.impl = boost::shared_ptr<IInputImpl>(new RecordingImpl(calls));
  }
  // The implementation logs into `calls`, which goes before the device does.
  ~ConfigFixture() override { Input().impl.reset(); }

  // Can be called again to bring back the codec, frame rates, picture values and windows between
  // table cases. It does not touch the size, the restart fields or the stream settings, so a test
  // that depends on those sets them itself.
  void Read(CInput& input) {
    const std::string c = "videoin_c0_s" + std::to_string(input.streamIndex) + "_";
    input.cameraGeneration = 4;
    // Codec numbers as the host sends them: the requests below show 0 as mjpeg and 5 as h264. The
    // range limits which codecs the host may choose.
    input.minStandard = 0;
    input.maxStandard = 5;
    input.standard = 5;
    input.AddStreamCapability(4, 0, 1280, 960, true, "", 30);
    input.AddStreamCapability(4, 0, 1280, 720, true, "", 30);
    input.AddStreamCapability(4, 0, 640, 480, true, "", 30);
    // Offers 1 to 30, which makes 31 the nearest rate that has to be refused.
    input.AddFrameRateRange(1, 30);
    input.codecParam = c + "codectype";
    input.resolutionParam = c + "resolution";
    // Codec and resolution have one parameter per stream, but frame rate and quality have one per
    // codec, so a single host value can go out several times.
    input.frameRateParamH264 = c + "h264_maxframe";
    input.frameRateParamMjpeg = c + "mjpeg_maxframe";
    input.qualityParamH264 = c + "h264_quant";
    input.qualityParamMjpeg = c + "mjpeg_quant";
    // Two different rates, so a request shows which field each number was taken from.
    input.frameRateH264 = 25;
    input.frameRateMjpeg = 12;
    // The last argument is the reach of the camera's scale: with 5, the host's 1 to 100 maps onto
    // -5 to 5, and the host's 50 lands on 0.
    input.brightness.SetFromCamera("image_c0_brightness", "0", false, 5);
    input.contrast.SetFromCamera("image_c0_contrast", "0", false, 5);
    input.sharpness.SetFromCamera("image_c0_sharpness", "0", false, 3);
    const CameraParams windows = WindowAnswer();
    for (DetectionWindow& window : input.motionWindows) {
      // 320 by 240 is the space in which this camera counts window corners. The expected polygons
      // are host positions scaled into it.
      window.InitChannelKeys(windows, 0, 320, 240);
      window.ReadFromCamera(true, 0, windows);
    }
    input.privacyMask.InitChannelKeys(windows, 0, 320, 240);
    input.privacyMask.ReadFromCamera(true, 0, windows);
  }

  // One host element under its parent, as the device hands it over.
  bool Apply(const char* xml, std::uint8_t& streamChange, bool full = false, bool withRequest = true) {
    // The parsed document lives only until this call returns, so whatever the input wants to keep
    // of an element it must copy.
    const Xml host(xml);
    return Input().ApplyConfig(host.root(), *host.root().FirstChildElement(), withRequest ? &requests : nullptr,
                               &streamChange, full);
  }

  // How often the input asked its implementation to reconnect.
  std::size_t Reconnects() const {
    // Counts over the whole test, since nothing here clears the log.
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "SetReconnectTime"));
  }

  std::vector<std::string> calls;
};

// One Channel element gives at most one set request, followed by the read-back. Quality is halved
// for the camera, so 4 becomes 2, but it does not fall below 1, and 11 goes out as 5.
TEST_F(ConfigFixture, StreamSettingsBecomeExactlyTheseRequests) {
  const struct Case {
    const char* name;
    const char* xml;
    // True as soon as the element carries a stream setting, even one the camera does not offer.
    // Only the bare Channel gives false.
    bool result;
    // Set by a new codec or size, which alter the stream itself; frame rate and quality leave it
    // at 0.
    int streamChange;
    std::vector<std::string> requests;
  } cases[] = {
      {"quality 1 is sent as 1",
       "<Codec><Channel Number='0' Quality='1'/></Codec>",
       true,
       0,
       {kSet + "videoin_c0_s0_h264_quant=1&videoin_c0_s0_mjpeg_quant=1", kH264Query}},
      {"quality 11 is sent as 5",
       "<Codec><Channel Number='0' Quality='11'/></Codec>",
       true,
       0,
       {kSet + "videoin_c0_s0_h264_quant=5&videoin_c0_s0_mjpeg_quant=5", kH264Query}},
      {"an offered frame rate",
       "<Codec><Channel Number='0' Framerate='15'/></Codec>",
       true,
       0,
       {kSet + "videoin_c0_s0_h264_maxframe=15&videoin_c0_s0_mjpeg_maxframe=15", kH264Query}},
      {"a frame rate not offered", "<Codec><Channel Number='0' Framerate='31'/></Codec>", true, 0, {}},
      {"an offered size",
       "<Codec><Channel Number='0' Width='1280' Height='720'/></Codec>",
       true,
       1,
       {kSet + "videoin_c0_s0_resolution=1280x720", kH264Query}},
      {"a size not offered", "<Codec><Channel Number='0' Width='999' Height='999'/></Codec>", true, 0, {}},
      {"a codec with its frame rates",
       "<Codec><Channel Number='0' Standard='0'/></Codec>",
       true,
       1,
       {kSet + "videoin_c0_s0_codectype=mjpeg&videoin_c0_s0_h264_maxframe=25&videoin_c0_s0_mjpeg_maxframe=12",
        "GET /cgi-bin/admin/getparam.cgi?videoin_c0_s0_mjpeg_ratecontrolmode&videoin_c0_s0_mjpeg_quant"
        "&videoin_c0_s0_mjpeg_qvalue&videoin_c0_s0_mjpeg_qpercent&videoin_c0_s0_mjpeg_cbr_quant"
        "&videoin_c0_s0_mjpeg_cbr_qpercent&videoin_c0_s0_mjpeg_bitrate&videoin_c0_s0_mjpeg_maxvbrbitrate"}},
      {"everything in one request, in order",
       "<Codec><Channel Number='0' Standard='5' Width='1280' Height='960' Framerate='10' Quality='4'/></Codec>",
       true,
       1,
       {kSet + "videoin_c0_s0_codectype=h264&videoin_c0_s0_resolution=1280x960&videoin_c0_s0_h264_maxframe=10"
               "&videoin_c0_s0_mjpeg_maxframe=10&videoin_c0_s0_h264_quant=2&videoin_c0_s0_mjpeg_quant=2",
        kH264Query}},
      {"nothing of the stream", "<Codec><Channel Number='0'/></Codec>", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read(Input());
    // Read leaves the size alone, so without this a case that asks for 1280 could find that width
    // already set by the case before it and see no change.
    Input().width = 640;
    std::uint8_t streamChange = 0;
    EXPECT_EQ(Apply(c.xml, streamChange), c.result);
    EXPECT_EQ(streamChange, c.streamChange);
    // Take also empties the queue, so each case compares only its own lines.
    EXPECT_EQ(requests.Take(), c.requests);
  }
}

TEST_F(ConfigFixture, StreamSettingsTakeEffectInTheInput) {
  CInput& input = Input();
  std::uint8_t streamChange = 0;
  // The Channel has no Number here and is still applied to this input.
  Apply("<Codec><Channel Standard='0' Width='1280' Height='720' Framerate='10' Quality='11'/></Codec>", streamChange);
  EXPECT_EQ(input.standard, 0U);
  EXPECT_EQ(input.width, 1280U);
  EXPECT_EQ(input.height, 720U);
  // The rate is stored for each codec, not just the chosen one, so a later codec change keeps it.
  // Quality works the same way, with 11 limited to 10.
  EXPECT_EQ(input.frameRateH265, 10);
  EXPECT_EQ(input.frameRateMjpeg, 10);
  EXPECT_EQ(input.qualityMpeg4, 10);
  EXPECT_EQ(input.restartRequested, 1);
  // A codec change waits longer than a size change: 3000 ms here against 1000 ms below.
  EXPECT_EQ(input.restartDelayMs, 3000U);
  requests.Take();

  // A size alone restarts sooner; a size that no entry has asks for nothing.
  Apply("<Codec><Channel Width='640' Height='480'/></Codec>", streamChange);
  EXPECT_EQ(input.restartDelayMs, 1000U);
  // Cleared by hand so that the next call would have to set it again to be noticed.
  input.restartRequested = 0;
  Apply("<Codec><Channel Width='641' Height='480' Framerate='31'/></Codec>", streamChange);
  EXPECT_EQ(input.restartRequested, 0);
  // The delay is rewritten on each apply, so the 1000 from the previous step does not linger when
  // nothing restarts.
  EXPECT_EQ(input.restartDelayMs, 0U);
  EXPECT_EQ(input.width, 640U);
  // 31 is not offered, so the rate of 10 from the first call stays.
  EXPECT_EQ(input.frameRateH264, 10);
  requests.Take();

  // From the plug-in's own file: taken, but no restart.
  Apply("<Codec><Channel Standard='5' Width='1280' Height='960'/></Codec>", streamChange, /*full=*/true);
  EXPECT_EQ(input.standard, 5U);
  EXPECT_EQ(input.width, 1280U);
  EXPECT_EQ(input.restartRequested, 0);
}

// With no sizes, rates or camera generation known there is nothing to check the host's values
// against, so they are accepted as they come. Codec 6 is taken although the range is 5 to 5; once
// the camera has been read, the same narrow range keeps the codec fixed.
TEST_F(ConfigFixture, BeforeTheCameraIsReadTheHostsValuesAreKept) {
  CInput& input = Input();
  input.resolutions.clear();
  input.frameRates.clear();
  input.cameraGeneration = 0;
  input.minStandard = input.maxStandard = 5;
  std::uint8_t streamChange = 0;
  EXPECT_TRUE(Apply("<Codec><Channel Standard='6' Width='1920' Height='1080' Framerate='60'/></Codec>", streamChange,
                    false, /*withRequest=*/false));
  EXPECT_EQ(input.standard, 6U);
  EXPECT_EQ(input.width, 1920U);
  EXPECT_EQ(input.height, 1080U);
  EXPECT_EQ(input.frameRateH264, 60);
  EXPECT_EQ(input.frameRateMjpeg, 60);
  EXPECT_EQ(streamChange, 1);
  EXPECT_TRUE(requests.Take().empty());
  EXPECT_EQ(Reconnects(), 1U);  // nothing could be asked of the camera
}

TEST_F(ConfigFixture, AnH265CameraTakesANewFrameRateUnderItsH264NameToo) {
  CInput& input = Input();
  // Widening the range to 6 is what opens the H.265 parameters next to the H.264 and MJPEG ones.
  input.maxStandard = 6;
  input.standard = 6;
  input.frameRateParamH265 = "videoin_c0_s0_h265_maxframe";
  input.qualityParamH265 = "videoin_c0_s0_h265_quant";
  std::uint8_t streamChange = 0;
  Apply("<Codec><Channel Framerate='15' Quality='8'/></Codec>", streamChange);
  const std::vector<std::string> lines = requests.Take();
  // Stops the test here if a line is missing, because both are indexed below.
  ASSERT_EQ(lines.size(), 2U);
  // The quality goes only where the codec range points.
  EXPECT_EQ(lines[0], kSet +
                          "videoin_c0_s0_h265_maxframe=15&videoin_c0_s0_h264_maxframe=15"
                          "&videoin_c0_s0_mjpeg_maxframe=15&videoin_c0_s0_h265_quant=4&videoin_c0_s0_mjpeg_quant=4");
  // Searching backwards from position 0 can only match at the start, so this is a prefix check:
  // the read-back has moved to the H.265 names.
  EXPECT_EQ(lines[1].rfind("GET /cgi-bin/admin/getparam.cgi?videoin_c0_s0_h265_ratecontrolmode&", 0), 0U);
}

// Asking for codec 0 on a camera that has only codec 5 leaves the codec alone, yet it counts as a
// stream change and restarts with the delay of a codec change.
TEST_F(ConfigFixture, OneCodecCameraKeepsItsCodecButRestarts) {
  CInput& input = Input();
  input.minStandard = input.maxStandard = 5;
  std::uint8_t streamChange = 0;
  EXPECT_TRUE(Apply("<Codec><Channel Standard='0'/></Codec>", streamChange));
  EXPECT_EQ(input.standard, 5U);
  EXPECT_EQ(streamChange, 1);
  EXPECT_EQ(input.restartRequested, 1);
  EXPECT_EQ(input.restartDelayMs, 3000U);
  // Only the frame rates of its one codec go out again.
  EXPECT_EQ(requests.Take(), (std::vector<std::string>{kSet + "videoin_c0_s0_h264_maxframe=25", kH264Query}));
}

// On this model H.264 does not allow 1280x960, so switching to it also moves the size to 800x600,
// the largest listed one that fits.
TEST_F(ConfigFixture, LargeSizesOfTheSmallModelsFollowTheCodec) {
  CInput& input = Input();
  input.model = "IP7138";
  input.standard = 0;
  input.resolutions.clear();
  input.AddStreamCapability(4, 0, 1280, 960, true, "", 30);
  input.AddStreamCapability(4, 0, 800, 600, true, "", 30);
  input.AddStreamCapability(4, 0, 640, 480, true, "", 30);
  // Starts at a size that codec 0 allows and codec 5 does not, which is what forces the move.
  input.width = 1280;
  input.height = 960;
  std::uint8_t streamChange = 0;
  Apply("<Codec><Channel Standard='5'/></Codec>", streamChange);
  EXPECT_EQ(input.width, 800U);
  EXPECT_EQ(input.height, 600U);
  // The size goes ahead of the codec in this request, whereas a size chosen by the host comes
  // after it.
  EXPECT_EQ(requests.Take(),
            (std::vector<std::string>{kSet + "videoin_c0_s0_resolution=800x600&videoin_c0_s0_codectype=h264"
                                             "&videoin_c0_s0_h264_maxframe=25&videoin_c0_s0_mjpeg_maxframe=12",
                                      kH264Query}));
  // With no size the codec allows, nothing goes out.
  input.resolutions.erase("800x600");
  // Entries are keyed by their width x height text. Only 1280x960 is left now, and codec 5 cannot
  // use it.
  input.resolutions.erase("640x480");
  input.width = 1280;
  input.standard = 0;
  // 31 is not offered either, so the frame rate adds nothing to the request. The codec is still
  // taken over in the input.
  Apply("<Codec><Channel Standard='5' Framerate='31'/></Codec>", streamChange);
  EXPECT_EQ(input.standard, 5U);
  EXPECT_TRUE(requests.Take().empty());
}

// The camera's own name for a size is sent instead of width x height. Its ampersand has to be
// escaped as %26, or the camera would read x=1 as a separate parameter.
TEST_F(ConfigFixture, CameraTextGoesOutEncoded) {
  CInput& input = Input();
  input.resolutions.clear();
  input.AddStreamCapability(4, 0, 1280, 720, true, "720p&x=1", 30);
  std::uint8_t streamChange = 0;
  Apply("<Codec><Channel Width='1280' Height='720'/></Codec>", streamChange);
  EXPECT_EQ(requests.Take(), (std::vector<std::string>{kSet + "videoin_c0_s0_resolution=720p%26x=1", kH264Query}));
}

TEST_F(ConfigFixture, RateControlFromTheHost) {
  CInput& input = Input();
  // The input takes ownership on the next line; the plain pointer stays usable because nothing
  // here replaces the settings again.
  auto* settings = new VivotekStreamSettings(&input, "StreamSettings");
  input.streamSettings.reset(settings);
  // Loads the modes from an answer that says vbr, so the cbr applied later is a real change of
  // mode.
  settings->BuildRateControlModesForCodec(
      &requests, Answer({{"videoin_c0_s0_h264_ratecontrolmode", "vbr"}, {"videoin_c0_s0_h264_quant", "3"}}),
      ChannelStream(0, 0), 5);
  const char* cbr =
      "<Codec><Channel><StreamSettings><RateControl><CBR Selected='1'><TargetBitrate Value='4000'/></CBR>"
      "</RateControl></StreamSettings></Channel></Codec>";

  std::uint8_t streamChange = 0;
  // With `full` set the target bitrate reaches the model, but nothing is queued and the call
  // reports false.
  EXPECT_FALSE(Apply(cbr, streamChange, /*full=*/true));  // the model only
  EXPECT_TRUE(requests.Take().empty());
  EXPECT_EQ(settings->rateControl->entry(SS::kCBR)->targetBitrate->value, 4000U);

  // Moves the selection away from CBR, so that applying the same XML again has a mode to change.
  settings->rateControl->SelectMode(SS::kCQ);
  EXPECT_TRUE(Apply(cbr, streamChange));
  // The host gives the bitrate in thousands: 4000 goes out as 4000000.
  EXPECT_EQ(requests.Take(), (std::vector<std::string>{kSet + "videoin_c0_s0_h264_ratecontrolmode=cbr"
                                                              "&videoin_c0_s0_h264_bitrate=4000000",
                                                       kH264Query}));
  EXPECT_EQ(settings->rateControl->GetSelectedMode(), SS::kCBR);
}

TEST_F(ConfigFixture, RateControlMakesTheSettingsWhenMissing) {
  std::uint8_t streamChange = 0;
  Apply(
      "<Codec><Channel><StreamSettings><RateControl><CQ Selected='1'><Quality Value='4'/></CQ></RateControl>"
      "</StreamSettings></Channel></Codec>",
      streamChange);
  // The fixture never creates stream settings, so a non-null result means that applying the
  // element did.
  ASSERT_NE(AsVivotekSettings(Input().streamSettings), nullptr);
}

// Host positions run from 0 to 10000 across the picture. A Right of 5000 becomes 5000 * 320 /
// 10000 = 160 and a Bottom of 10000 becomes 240; the corners go top left, bottom left, bottom
// right, top right. Motion elements match windows by order, and a window without one is switched
// off with zero corners and with object size and sensitivity at 1.
TEST_F(ConfigFixture, MotionWindowsBecomeOneRequestEach) {
  const std::string window0 = kSet + "motion_c0_enable=1&motion_c0_win_i0_enable=";
  const std::string window1 = kSet + "motion_c0_enable=1&motion_c0_win_i1_enable=";
  const struct Case {
    const char* name;
    const char* xml;
    std::vector<std::string> requests;
  } cases[] = {
      {"the first window placed, the second off",
       "<Codec><Channel><Motion Left='0' Right='5000' Top='0' Bottom='10000' Sensitivity='70' Percentage='20'/>"
       "</Channel></Codec>",
       {window0 + "1&motion_c0_win_i0_name=0&motion_c0_win_i0_polygon=0,0,0,240,160,240,160,0"
                  "&motion_c0_win_i0_objsize=20&motion_c0_win_i0_sensitivity=70",
        window1 + "0&motion_c0_win_i1_name=1&motion_c0_win_i1_polygon=0,0,0,0,0,0,0,0"
                  "&motion_c0_win_i1_objsize=1&motion_c0_win_i1_sensitivity=1"}},
      {"a bare Motion switches every window off",
       "<Codec><Channel><Motion/><Motion Left='0' Right='5000' Top='0' Bottom='10000' Sensitivity='70' "
       "Percentage='20'/></Channel></Codec>",
       {window0 + "0&motion_c0_win_i0_name=0&motion_c0_win_i0_polygon=0,0,0,0,0,0,0,0"
                  "&motion_c0_win_i0_objsize=1&motion_c0_win_i0_sensitivity=1",
        window1 + "0&motion_c0_win_i1_name=1&motion_c0_win_i1_polygon=0,0,0,0,0,0,0,0"
                  "&motion_c0_win_i1_objsize=1&motion_c0_win_i1_sensitivity=1"}},
      {"windows in order",
       "<Codec><Channel><Motion Left='0' Right='10000' Top='0' Bottom='5000' Sensitivity='9' Percentage='8'/>"
       "<Motion Left='5000' Right='10000' Top='5000' Bottom='10000' Sensitivity='7' Percentage='6'/>"
       "</Channel></Codec>",
       {window0 + "1&motion_c0_win_i0_name=0&motion_c0_win_i0_polygon=0,0,0,120,320,120,320,0"
                  "&motion_c0_win_i0_objsize=8&motion_c0_win_i0_sensitivity=9",
        window1 + "1&motion_c0_win_i1_name=1&motion_c0_win_i1_polygon=160,120,160,240,320,240,320,120"
                  "&motion_c0_win_i1_objsize=6&motion_c0_win_i1_sensitivity=7"}},
      {"no Motion leaves the windows alone", "<Codec><Channel/></Codec>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the windows back as the camera gave them, since each case is meant to change them from
    // the same start.
    Read(Input());
    std::uint8_t streamChange = 0;
    Apply(c.xml, streamChange);
    EXPECT_EQ(requests.Take(), c.requests);
  }
}

// With a common sensitivity parameter the windows leave theirs out, and one extra request follows
// the window requests. Two windows therefore give three lines, and the 60 of the second wins over
// the 30 of the first.
TEST_F(ConfigFixture, CommonSensitivityIsSentOnceFromTheLastChangedWindow) {
  CInput& input = Input();
  input.sensitivityParam = "motion_c0_win_sensitivity";
  std::uint8_t streamChange = 0;
  Apply(
      "<Codec><Channel>"
      "<Motion Left='0' Right='5000' Top='0' Bottom='10000' Sensitivity='30' Percentage='20'/>"
      "<Motion Left='0' Right='5000' Top='0' Bottom='10000' Sensitivity='60' Percentage='20'/>"
      "</Channel></Codec>",
      streamChange);
  const std::vector<std::string> lines = requests.Take();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].find("sensitivity"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].find("sensitivity"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], kSet + "motion_c0_win_sensitivity=60");
}

// Brightness 100 goes out as 5, contrast 1 as -5 and sharpness 50 as 0. Hue is stored but not
// sent, because the fixture gives it no camera parameter.
TEST_F(ConfigFixture, VideoInputValuesAndElementCopies) {
  CInput& input = Input();
  std::uint8_t streamChange = 0;
  EXPECT_TRUE(
      Apply("<Video><Input Number='0' Name='Gate' Brightness='100' Contrast='1' Hue='50' Sharpness='50'>"
            "<Motion PreMotion='3000'/><OSD Text='x'/><Schedule/><DigPTZ/></Input></Video>",
            streamChange));
  EXPECT_EQ(requests.Take(), (std::vector<std::string>{kSet + "image_c0_brightness=5&image_c0_contrast=-5"
                                                              "&image_c0_sharpness=0"}));
  EXPECT_EQ(input.name, "Gate");
  EXPECT_EQ(calls.back(), "SetName Gate");
  EXPECT_EQ(input.hue.value, 50);
  EXPECT_EQ(input.preMotionMs, 3000);
  // The element carries no post-motion time, so the value the input already had stays.
  EXPECT_EQ(input.postMotionMs, 1000);
  // Stops the test before the pointer is followed below.
  ASSERT_TRUE(input.osd);
  // The host document is already gone at this point, so this prints the input's own copy.
  EXPECT_EQ(Print(*input.osd), "<OSD Text=\"x\" />");
  EXPECT_TRUE(input.schedule && input.digPtz);

  EXPECT_FALSE(Apply("<Video><Input Number='0'/></Video>", streamChange));
  // Without a request queue the value still reaches the model; only the camera is left out.
  EXPECT_TRUE(Apply("<Video><Input Number='0' Brightness='1'/></Video>", streamChange, false, /*withRequest=*/false));
  EXPECT_EQ(input.brightness.value, 1);
  EXPECT_TRUE(requests.Take().empty());
  EXPECT_EQ(streamChange, 0);
}

// A Codec element directly under the root speaks to stream 0 only, so the second stream keeps its
// quality of -1. The Trigger element is not applied through this path either; ParseIO handles it.
TEST_F(ConfigFixture, OtherStreamsAndOtherElementsApplyNothing) {
  CInput& second = *device.GetInput(0, 1);
  Read(second);
  const Xml host("<Codec><Channel Quality='4'/></Codec>");
  std::uint8_t streamChange = 0;
  EXPECT_FALSE(second.ApplyConfig(host.root(), *host.root().FirstChildElement(), &requests, &streamChange, false));
  EXPECT_EQ(second.qualityH264, -1);
  EXPECT_FALSE(Apply("<Trigger><Input Number='0' NormallyClosed='1'/></Trigger>", streamChange));
  EXPECT_TRUE(requests.Take().empty());
}

// Only a change of the enabled state counts: the name alone and Enabled='1' on audio that is
// already on leave the flag at 0.
TEST_F(ConfigFixture, AudioSwitchedOnOrOffIsAStreamChange) {
  CInput& input = Input();
  std::uint8_t streamChange = 0;
  EXPECT_TRUE(Apply("<Audio><Input Number='0' Name='Mic'/></Audio>", streamChange));
  EXPECT_EQ(input.audio.name, "Mic");
  EXPECT_EQ(streamChange, 0);
  EXPECT_TRUE(Apply("<Codec><AudioChannel Number='0' Enabled='1'/></Codec>", streamChange));
  EXPECT_EQ(streamChange, 0);  // already on
  EXPECT_TRUE(Apply("<Codec><AudioChannel Number='0' Enabled='0'/></Codec>", streamChange));
  EXPECT_EQ(streamChange, 1);
  EXPECT_TRUE(requests.Take().empty());
  // Nothing was asked of the camera, so the stream is reconnected.
  EXPECT_EQ(Reconnects(), 1U);
}

TEST_F(ConfigFixture, ReconnectOnlyForAStreamChangeThatSentNothing) {
  std::uint8_t streamChange = 0;
  Apply("<Codec><Channel Width='1280' Height='720'/></Codec>", streamChange);  // sent a request
  EXPECT_EQ(streamChange, 1);
  EXPECT_EQ(Reconnects(), 0U);
  // Without a parameter name the new size changes the input but cannot be sent, which leaves a
  // reconnect as the way to take it up.
  Input().resolutionParam.clear();
  Apply("<Codec><Channel Width='640' Height='480'/></Codec>", streamChange);  // nothing to send
  EXPECT_EQ(Reconnects(), 1U);
  Input().enabled = 0;
  Apply("<Codec><Channel Width='640' Height='480'/></Codec>", streamChange);
  EXPECT_EQ(Reconnects(), 1U);
}

// The mask arrives in pixels of the device's largest resolution and goes out in the camera's 320
// by 240 space. From 1280x960 that divides by 4: left 128 gives 32, right 128 + 640 gives 192, top
// 96 gives 24 and bottom 96 + 480 gives 144.
TEST_F(ConfigFixture, MaskBecomesExactlyThisRequest) {
  CInput& input = Input();
  const struct Case {
    const char* name;
    // With both at 0 there is nothing to scale from, so the mask is refused and no request goes
    // out. An empty mask is different: it is sent, with the window's enable at 0 and the channel's
    // enable still at 1.
    std::int32_t largestWidth, largestHeight;
    const char* xml;
    bool result;
    std::vector<std::string> requests;
  } cases[] = {
      {"in the camera's space",
       1280,
       960,
       "<Input Number='0'><Mask Left='128' Width='640' Top='96' Height='480'/></Input>",
       true,
       {kSet + "privacymask_c0_enable=1&privacymask_c0_win_i0_enable=1&privacymask_c0_win_i0_name=0"
               "&privacymask_c0_win_i0_polygon=32,24,32,144,192,144,192,24"}},
      {"off",
       1280,
       960,
       "<Input Number='0'><Mask Left='0' Width='0' Top='0' Height='0'/></Input>",
       true,
       {kSet + "privacymask_c0_enable=1&privacymask_c0_win_i0_enable=0&privacymask_c0_win_i0_name=0"
               "&privacymask_c0_win_i0_polygon=0,0,0,0,0,0,0,0"}},
      {"before any resolution is known",
       0,
       0,
       "<Input Number='0'><Mask Left='128' Width='640' Top='96' Height='480'/></Input>",
       false,
       {}},
      {"no Mask", 1280, 960, "<Input Number='0'/>", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.largest_resolution().width = c.largestWidth;
    device.largest_resolution().height = c.largestHeight;
    const Xml host(c.xml);
    EXPECT_EQ(input.ParseMask(host.root(), &requests), c.result);
    EXPECT_EQ(requests.Take(), c.requests);
  }
}

// The host's Number is zero-based while this camera counts from 1, so Output 1 is do2. Changing
// one output resends both, because the request states a level for each present output.
TEST_F(ConfigFixture, DigitalPortsBecomeExactlyTheseRequests) {
  CInput& input = Input();
  const struct Case {
    const char* name;
    const char* xml;
    bool result;
    std::vector<std::string> requests;
  } cases[] = {
      {"an input alone asks nothing",
       "<Trigger><Input Number='0' NormallyClosed='1' Name='Door'/></Trigger>",
       true,
       {}},
      {"an output sends every output's level",
       "<Trigger><Output Number='1' NormallyLow='0' Name='Siren'/></Trigger>",
       true,
       {"GET /cgi-bin/setdo.cgi?do1=L&do2=H"}},
      {"incomplete elements", "<Trigger><Output Number='1'/><Input Name='x'/></Trigger>", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the names and normal states that the previous case set, so each case starts from
    // defaults.
    input.dio = DioState();
    input.dio.ParseCapabilities(Answer({{"system.di1", "1"}, {"system.do1", "1"}, {"system.do2", "1"}}));
    const Xml host(c.xml);
    EXPECT_EQ(input.ParseIO(host.root(), &requests), c.result);
    EXPECT_EQ(requests.Take(), c.requests);
  }
  // After the last case, whose elements were incomplete, the default name is still there; it
  // counts from 1, so index 1 reads as 2.
  EXPECT_EQ(input.dio.outputs[1].name, "Alarm Output 2");

  // Digital ports belong to the first channel, so the same kind of element on channel 1 is
  // refused.
  CInput& other = Input(1, 0);
  const Xml host("<Trigger><Output Number='0' NormallyLow='0'/></Trigger>");
  EXPECT_FALSE(other.ParseIO(host.root(), &requests));
  EXPECT_TRUE(requests.Take().empty());
}

// Input (0, 1), addressed through its stream's Context element.
class ContextFixture : public ConfigFixture {
 protected:
  // The base has prepared stream 0 by now; this does the same for stream 1, whose parameter names
  // then contain s1.
  ContextFixture() { Read(Second()); }
  CInput& Second() { return *device.GetInput(0, 1); }
  bool ApplyContext(const char* xml, std::uint8_t& streamChange) {
    const Xml host(xml);
    // Passes the Context element itself, unlike Apply, which passes a root and its first child.
    return Second().ApplyChannelConfig(&host.root(), &requests, &streamChange, false);
  }
};

// Follows one stream through its use: the first Context configures it and asks for the full
// parameter list, a repeat with the same name changes nothing, and Delete disconnects it and marks
// it as not configured.
TEST_F(ContextFixture, FirstUseReadsTheCameraAndDeleteDropsTheImplementation) {
  CInput& input = Second();
  const test::FakeInputImpl& implementation = Implement(input);
  std::uint8_t streamChange = 0;
  EXPECT_TRUE(
      ApplyContext("<Context Number='1'><Video><Input Number='0' Name='Side'/></Video></Context>", streamChange));
  EXPECT_EQ(requests.Take(), std::vector<std::string>{"GET /cgi-bin/admin/getparam.cgi"});
  EXPECT_EQ(input.configured, 1);
  EXPECT_EQ(input.name, "Side");
  EXPECT_EQ(streamChange, 1);
  // Reading the camera changes none of its settings: the stream still reconnects to take up its new use.
  EXPECT_EQ(implementation.reconnect_times, 1);

  // Cleared by hand, so that the check after the repeat sees only what that call does.
  streamChange = 0;
  EXPECT_FALSE(
      ApplyContext("<Context Number='1'><Video><Input Number='0' Name='Side'/><Input Number='1'/>"
                   "</Video></Context>",
                   streamChange));
  EXPECT_TRUE(requests.Take().empty());
  EXPECT_EQ(streamChange, 0);

  // Keeps a share of the fake, so its disconnects can still be read after the input has let go of
  // it.
  const boost::shared_ptr<test::FakeInputImpl> fake = test::FakeInputImpls::made().back();
  EXPECT_TRUE(ApplyContext("<Context Number='1'><Video><Input Number='0' Delete=''/></Video></Context>", streamChange));
  EXPECT_EQ(fake->disconnects, std::vector<bool>{false});
  EXPECT_FALSE(input.impl);
  EXPECT_EQ(input.configured, 0);
  // An empty Context and a null one both apply nothing and return false.
  EXPECT_FALSE(ApplyContext("<Context/>", streamChange));
  EXPECT_FALSE(input.ApplyChannelConfig(nullptr, &requests, &streamChange, false));
}

// Number inside Encoder is the camera channel, not the stream. Channel 1 is therefore skipped, and
// its quality of 10 would have shown as 5, while channel 0 applies to this stream: 6 goes out as 3
// under the s1 names.
TEST_F(ContextFixture, EncoderChannelsOfThisChannelOnly) {
  const std::string s1Query =
      "GET /cgi-bin/admin/getparam.cgi?videoin_c0_s1_h264_ratecontrolmode&videoin_c0_s1_h264_quant"
      "&videoin_c0_s1_h264_qvalue&videoin_c0_s1_h264_qpercent&videoin_c0_s1_h264_cbr_quant"
      "&videoin_c0_s1_h264_cbr_qpercent&videoin_c0_s1_h264_bitrate&videoin_c0_s1_h264_maxvbrbitrate";
  std::uint8_t streamChange = 0;
  EXPECT_TRUE(
      ApplyContext("<Context Number='1'><Codec><Encoder>"
                   "<Channel Number='1' Quality='10'/>"
                   "<Channel Number='0' Enabled='0' Quality='6'/>"
                   "</Encoder></Codec></Context>",
                   streamChange));
  EXPECT_EQ(requests.Take(),
            (std::vector<std::string>{kSet + "videoin_c0_s1_h264_quant=3&videoin_c0_s1_mjpeg_quant=3", s1Query}));
  EXPECT_EQ(Second().enabled, 0);
  EXPECT_EQ(Second().qualityH264, 6);
  // Comes from switching the stream off, since quality alone does not set the flag.
  EXPECT_EQ(streamChange, 1);

  // A Channel without a Number sends what is pending.
  requests.AddParam("left_over", 1);
  EXPECT_FALSE(
      ApplyContext("<Context Number='1'><Codec><Encoder><Channel/></Encoder></Codec></Context>", streamChange));
  EXPECT_EQ(requests.Take(), (std::vector<std::string>{kSet + "left_over=1", s1Query}));
}

}  // namespace
}  // namespace corvane::input_test
