// Taking over the camera's current settings.
#include <gtest/gtest.h>

#include "rtsp/input/rtsp_input_fixture.h"

namespace corvane::rtsp_input_test {
namespace {

using ConfigureTest = RtspInputTest;

// Returns what the input's Configure returns, 1 for an answer it takes and 0 for one it refuses. A
// caller that doesn't care about the changed flag gets a local one, which lives only for the call.
std::int32_t Configure(CRtspInputImpl& impl, CHTTPConfigConnection& connection, const CameraParams& answer,
                       bool* changed = nullptr) {
  bool ignored = false;
  return impl.Configure(&connection, answer, changed != nullptr ? changed : &ignored, "IP8131");
}

TEST_F(ConfigureTest, TheCodecValue) {
  const struct Case {
    const char* value;
    std::int32_t result;
    std::uint32_t standard;
  } cases[] = {
      {"h264", 1, 5},   {"h265", 1, 6}, {"mpeg4", 1, 4}, {"mjpeg", 1, 0}, {"xh264x", 1, 5},  // contained is enough
      {"MJPEG", 0, 99},                                                                      // case counts
      {"svac", 0, 99},
  };
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  for (const Case& c : cases) {
    // 99 is a standard no accepted codec yields, so a refused value must leave it untouched.
    // Without the reset, "MJPEG" would be checked against the 5 left by "xh264x".
    input.standard = 99;
    // Set again on each pass because Configure clears it; otherwise only the first case would
    // prove the clearing.
    input.restartRequested = 1;
    // Without the resolution name the codec alone decides.
    EXPECT_EQ(
        Configure(impl, device, CameraAnswer({{"videoin_c0_s0_codectype", c.value}, {"videoin_c0_s0_resolution", ""}})),
        c.result)
        << c.value;
    EXPECT_EQ(input.standard, c.standard) << c.value;
    // The codec name is an answer to a restart, usable or not.
    EXPECT_EQ(input.restartRequested, 0) << c.value;
    if (c.result == 1) {
      EXPECT_EQ(input.codecParam, "videoin_c0_s0_codectype") << c.value;
    }
  }
  EXPECT_TRUE(Logged("Input(" + input.name + "): Unsupported codec."));
}

// Width, height and forced frame rate change together when a resolution is taken: 640x480 goes
// with 30 and 1920x1080 with 15.
TEST_F(ConfigureTest, TheResolutionMustBeOneTheCameraOffers) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  EXPECT_EQ(input.width, 640u);
  EXPECT_EQ(input.height, 480u);
  EXPECT_EQ(input.forcedFrameRate, 30u);
  EXPECT_EQ(input.resolutionParam, "videoin_c0_s0_resolution");

  EXPECT_EQ(Configure(impl, device, CameraAnswer({{"videoin_c0_s0_resolution", "1920x1080"}})), 1);
  EXPECT_EQ(input.width, 1920u);
  EXPECT_EQ(input.forcedFrameRate, 15u);
  // A key in another case is taken only as an entry's own name, which the RTSP firmware's entries lack.
  EXPECT_EQ(Configure(impl, device, CameraAnswer({{"videoin_c0_s0_resolution", "1920X1080"}})), 0);
  EXPECT_TRUE(Logged("Input(" + input.name + "): Unrecognized resolution."));
  // The map key stays "1920x1080", but the entry now has a camera name of its own, and that one is
  // compared without regard to case: "1080P" matches "1080p".
  input.resolutions["1920x1080"].cameraValue = "1080p";
  EXPECT_EQ(Configure(impl, device, {{"video.resolution", "1080P"}}), 1);
  EXPECT_EQ(input.resolutionParam, "video_resolution");
}

// A codec's own parameter wins over the shared one: H.264 takes 12 from its own maxframe, while
// H.265 has none and falls back to 7. The ParamXxx fields record which name supplied the value,
// with dots turned into underscores.
TEST_F(ConfigureTest, FrameRatesQualitiesAndRateControlPerCodec) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  bool changed = false;
  EXPECT_EQ(Configure(impl, device,
                      CameraAnswer({{"videoin_c0_s0_h264_maxframe", "12"},
                                    {"video.maxframe", "7"},
                                    {"videoin_c0_s0_h265_quant", "0"},
                                    {"videoin_c0_s0_h264_quant", "3"},
                                    {"video.quant.0", "7"},
                                    {"videoin_c0_s0_h264_ratecontrolmode", "cbr"},
                                    {"videoin_c0_s0_mpeg4_ratecontrolmode", "vbr"}}),
                      &changed),
            1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(input.frameRateH264, 12);
  EXPECT_EQ(input.frameRateParamH264, "videoin_c0_s0_h264_maxframe");
  EXPECT_EQ(input.frameRateH265, 7);  // the dotted name serves every codec without its own
  EXPECT_EQ(input.frameRateParamH265, "video_maxframe");
  // Camera quality numbers are converted, not copied: 0 becomes 2, 3 becomes 6 and 7 becomes 10.
  // MPEG-4 gets its 7 from the shared video.quant.0.
  EXPECT_EQ(input.qualityH265, 2);
  EXPECT_EQ(input.qualityH264, 6);
  EXPECT_EQ(input.qualityMpeg4, 10);
  EXPECT_EQ(input.qualityParamMpeg4, "video_quant_0");
  EXPECT_EQ(input.cbrH264, 1u);
  // Preset to 1 so that "vbr" has to write the 0; a field that was already 0 would pass even if
  // the mode were never read.
  input.cbrMpeg4 = 1;
  Configure(impl, device, CameraAnswer({{"videoin_c0_s0_mpeg4_ratecontrolmode", "vbr"}}));
  EXPECT_EQ(input.cbrMpeg4, 0u);
}

TEST_F(ConfigureTest, ImageSettings) {
  CInput& input = Input();
  // Make applies this answer as a full reading, so the values are checked without a further
  // Configure call.
  CRtspInputImpl& impl = Make(0, 0,
                              CameraAnswer({{"image_c0_brightnesspercent", "40"},
                                            {"image_c0_brightness", "-5"},
                                            {"image.contrast", "5"},
                                            {"image.sharpness.0", "3"}}));
  // Both brightness names are in the answer; the percent one wins and its 40 is stored as it is,
  // so the -5 has no effect.
  EXPECT_EQ(input.brightness.value, 40);
  EXPECT_EQ(input.brightness.percentMode, 1);
  EXPECT_EQ(input.brightness.cameraName, "image_c0_brightnesspercent");
  // A plain setting is converted to a percentage: 5 gives 100 here, and the brightness of 0
  // further down gives 50.
  EXPECT_EQ(input.contrast.value, 100);
  EXPECT_EQ(input.contrast.cameraName, "image_contrast");
  EXPECT_EQ(input.sharpness.halfRange, 3);
  // Settings the camera lacks are not available after a full reading...
  EXPECT_EQ(input.hue.value, -1);
  EXPECT_EQ(input.hue.halfRange, 1);
  // ...and are left alone by a partial answer.
  input.hue.value = 33;
  bool changed = false;
  // The bare one-entry map, not wrapped in CameraAnswer, is what makes this a partial answer. With
  // only the plain name present, brightness leaves percent mode and goes from 40 to 50.
  EXPECT_EQ(impl.Configure(&device, {{"image.brightness", "0"}}, &changed, "IP8131"), 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(input.hue.value, 33);
  EXPECT_EQ(input.brightness.value, 50);
  EXPECT_EQ(input.brightness.percentMode, 0);
}

TEST_F(ConfigureTest, AFullReadingTurnsTheWatermarkOnAndReadsTheCameraIo) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  // Empties the queue of whatever Make left there, so that the count of two below covers this
  // Configure call alone.
  device.Restart();
  Configure(impl, device,
            CameraAnswer(
                {{"videoin.c0.enablewatermark", "0"}, {"do_i0_normalstate", "open"}, {"di_i0_normalstate", "high"}}));
  // Port 0 becomes present in each direction because the answer holds its normalstate entry.
  EXPECT_TRUE(input.dio.InputPresent(0));
  EXPECT_TRUE(input.dio.OutputPresent(0));
  std::vector<std::string> lines;
  // Keeps only the method and the target, so the comparisons don't depend on the headers.
  for (const std::string& request : device.queue()) lines.push_back(request.substr(0, request.find(" HTTP/1.0")));
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 is a prefix test: the query of the digital I/O request is left open,
  // while the watermark request after it must match in full.
  EXPECT_EQ(lines[0].rfind("GET /cgi-bin/dido/setdo.cgi?", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "GET /cgi-bin/admin/setparam.cgi?videoin.c0.enablewatermark=1");

  // A partial answer asks nothing of the camera.
  device.Restart();
  // The same "0" that caused a watermark request in the full reading causes none here.
  Configure(impl, device, {{"videoin.c0.enablewatermark", "0"}});
  EXPECT_TRUE(device.queue().empty());
}

TEST_F(ConfigureTest, StreamSettingsFollowTheCameraRateControl) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  // The camera has no rate control for H.264: the settings are dropped.
  EXPECT_FALSE(input.streamSettings);
  // Naming a rate control mode for H.264 is enough to make the stream settings available again on
  // an input that had dropped them.
  Configure(impl, device, CameraAnswer({{"videoin_c0_s0_h264_ratecontrolmode", "cbr"}}));
  EXPECT_TRUE(input.streamSettings);
  EXPECT_TRUE(input.inputSettings);
}

}  // namespace
}  // namespace corvane::rtsp_input_test
