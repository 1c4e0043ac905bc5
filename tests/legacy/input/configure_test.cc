// Configure: the Stream Mode and Standard from the camera generation, the camera's current settings under
// the names it answered with, and what a fresh reading and a later answer each add.
#include <gtest/gtest.h>

#include <algorithm>

#include "camera/settings/vivotek_stream_settings.h"
#include "legacy/input/legacy_input_fixture.h"

namespace corvane::legacy_input_test {
namespace {

using ConfigureTest = LegacyInputTest;

// Counts lines, not occurrences: a line that holds the text twice counts once. The search respects
// case.
std::size_t CountHolding(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// Runs each answer through CreateImplementation on a device of its own and checks what was
// settled: the Stream Mode, the Standard, the range of standards and the name under which the
// camera gave its codec. The result and the changed flag are separate. The h265 answer gives
// result 0 but changed true, while the dotted answer with codec 2 gives 0 and leaves everything at
// 0.
TEST_F(ConfigureTest, TheGenerationChoosesTheStream) {
  const struct Case {
    const char* name;
    CameraParams answer;
    std::uint32_t streamIndex;
    std::int32_t result;
    bool changed;
    std::uint32_t mode;
    std::uint32_t standard;
    std::int32_t lowest;
    std::int32_t highest;
    const char* codecParam;
  } cases[] = {
      {"generation 1: RTSP over TCP", DottedSmallAnswer(), 0, 1, true, 3, 4, 4, 4, ""},
      {"generation 2: the VCM tunnel", DottedAnswer(), 0, 1, true, 2, 4, 4, 4, ""},
      {"generation 3, H.264", ChannelAnswer(), 0, 1, true, 3, 5, 0, 5, "videoin_c0_s0_codectype"},
      {"generation 3, MJPEG", ChannelAnswer(), 1, 1, true, 1, 0, 0, 5, "videoin_c0_s1_codectype"},
      {"generation 3, MPEG-4: the codec range is held to it",
       With(ChannelAnswer(), {{"videoin_c0_s0_codectype", "mpeg4"}}), 0, 1, true, 3, 4, 0, 4,
       "videoin_c0_s0_codectype"},
      {"generation 3 without codec: the Stream Mode stays undetermined",
       With(ChannelAnswer(), {{"videoin_c0_s0_codectype", ""}}), 0, 1, true, 0, 0, 0, 5, ""},
      {"generation 3, a codec of none of the three", With(ChannelAnswer(), {{"videoin_c0_s0_codectype", "h265"}}), 0, 0,
       true, 0, 0, 0, 5, ""},
      {"a camera that cannot be used", With(DottedAnswer(), {{"video.codectype", "2"}}), 0, 0, false, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // A new device for each case, so no mode, standard or codec name from the case before can
    // satisfy a check.
    CDevice device{kDeviceNumber};
    device.address_options().Parse("127.0.0.1");
    CInput& input = *device.GetInput(0, c.streamIndex);
    bool changed = false;
    // The log is emptied here because the count at the end of the loop is for this case alone.
    host.Clear();
    EXPECT_EQ(input.CreateImplementation(&device, c.answer, &changed, "IP8000"), c.result) << c.name;
    // A change made before a rejection stands.
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_EQ(input.streamMode, c.mode) << c.name;
    EXPECT_EQ(input.standard, c.standard) << c.name;
    EXPECT_EQ(input.minStandard, c.lowest) << c.name;
    EXPECT_EQ(input.maxStandard, c.highest) << c.name;
    EXPECT_EQ(input.codecParam, c.codecParam) << c.name;
    // The message comes exactly once with a rejection and not otherwise. The answer without a
    // codec is accepted with mode 0, so it must not log it.
    EXPECT_EQ(Logged("Unsupported codec."), c.result == 0 ? 1u : 0u) << c.name;
  }
}

// Checks for two kinds of answer that each setting is stored with the name the camera used for it,
// since a later change has to be sent under that name. The first answer names its settings per
// stream and codec, the second has one dotted name for all codecs.
TEST_F(ConfigureTest, TheCurrentSettingsAndTheirNames) {
  CInput& input = Input();
  std::int32_t result = 0;
  // The base answer has "cif" in lower case and no hue; the changes put in "CIF" and a hue given
  // in percent, which is kept as 40.
  Make(input, With(GlobalAnswer(), {{"videoin_c0_s0_resolution", "CIF"}, {"image_c0_huepercent", "40"}}), &result);
  ASSERT_EQ(result, 1);
  EXPECT_EQ(input.streamMode, 3u);
  EXPECT_EQ(input.standard, 4u);
  // A size given by name is found by its name, whatever its case.
  EXPECT_EQ(input.resolutionParam, "videoin_c0_s0_resolution");
  EXPECT_EQ(input.width, 352u);
  // The height depends on the camera's video system: this answer reports ntsc, and CIF is 352x240
  // there. The dotted answer below gets 352x288.
  EXPECT_EQ(input.height, 240u);
  EXPECT_EQ(input.forcedFrameRate, 0u);
  EXPECT_EQ(input.frameRateMpeg4, 30);
  EXPECT_EQ(input.frameRateParamMpeg4, "videoin_c0_s0_mpeg4_maxframe");
  // The camera's quant of 3 becomes quality 6; QualityFromTheCameraQuant goes through the other
  // values.
  EXPECT_EQ(input.qualityMjpeg, 6);
  EXPECT_EQ(input.qualityParamMjpeg, "videoin_c0_s0_mjpeg_quant");
  EXPECT_EQ(input.frameRateParamH264, "") << "the camera names no H.264 setting";
  // The answer says "vbr" for MPEG-4, so constant bit rate is off.
  EXPECT_EQ(input.cbrMpeg4, 0u);
  EXPECT_EQ(input.sharpness.cameraName, "image_c0_sharpness");
  EXPECT_EQ(input.sharpness.halfRange, 3);
  EXPECT_EQ(input.hue.cameraName, "image_c0_huepercent");
  EXPECT_EQ(input.hue.value, 40);
  // The camera's rate control for MPEG-4 makes the stream settings.
  EXPECT_NE(AsVivotekSettings(input.streamSettings), nullptr);

  // The dotted names are one setting for every codec.
  CDevice other{kDeviceNumber};
  CInput& vcm = *other.GetInput(0, 0);
  bool changed = false;
  // The answer says video.maxframe, with a dot, while the stored name has an underscore. The
  // single value 25 must reach the three codecs that the loop goes through.
  ASSERT_EQ(vcm.CreateImplementation(&other, DottedAnswer(), &changed, "IP6000"), 1);
  for (const auto& [rate, name] : {std::pair{vcm.frameRateH264, vcm.frameRateParamH264},
                                   {vcm.frameRateMpeg4, vcm.frameRateParamMpeg4},
                                   {vcm.frameRateMjpeg, vcm.frameRateParamMjpeg}}) {
    EXPECT_EQ(rate, 25);
    EXPECT_EQ(name, "video_maxframe") << "kept in its setparam form";
  }
  EXPECT_EQ(vcm.frameRateH265, 1) << "the older firmware has no H.265";
  EXPECT_EQ(vcm.qualityMpeg4, 6);
  EXPECT_EQ(vcm.resolutionParam, "video_size");
  EXPECT_EQ(vcm.width, 352u);
  EXPECT_EQ(vcm.height, 288u);
  // No rate control on that camera: no stream settings.
  EXPECT_EQ(vcm.streamSettings, nullptr);
}

// The expected values fit a quant held to 1 to 5 and then doubled: 3 gives 6, 7 is held to 5 and
// gives 10, and 0 and -2 are held to 1 and give 2. Text that is no number ends at the lowest
// quality as well, and none of these values makes the camera unusable.
TEST_F(ConfigureTest, QualityFromTheCameraQuant) {
  const struct Case {
    const char* quant;
    std::int32_t quality;
  } cases[] = {{"3", 6}, {"0", 2}, {"-2", 2}, {"7", 10}, {"1", 2}, {"5", 10}, {"many", 2}};
  for (const Case& c : cases) {
    CDevice device{kDeviceNumber};
    CInput& input = *device.GetInput(0, 0);
    bool changed = false;
    ASSERT_EQ(input.CreateImplementation(&device, With(DottedAnswer(), {{"video.quant", c.quant}}), &changed, ""), 1);
    EXPECT_EQ(input.qualityH264, c.quality) << c.quant;
  }
}

// The order of the reading matters here. The name of the resolution is stored before its value is
// looked up, so it is present after the failure, while the frame rate, quality and image names
// that come later stay empty. The answer offers qcif, cif and 4cif, so "vga" finds no entry.
TEST_F(ConfigureTest, AResolutionTheCameraDoesNotOfferStopsTheReading) {
  CInput& input = Input();
  // Starts at 1 so that the 0 checked below must have been written by the call.
  std::int32_t result = 1;
  Make(input, With(GlobalAnswer(), {{"videoin_c0_s0_resolution", "vga"}}), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Logged("Unrecognized resolution."), 1u);
  EXPECT_EQ(input.resolutionParam, "videoin_c0_s0_resolution");
  EXPECT_EQ(input.frameRateParamMpeg4, "");
  EXPECT_EQ(input.qualityParamMpeg4, "");
  EXPECT_EQ(input.brightness.cameraName, "");
  // A rejected reading must not write to the camera, although this answer has the pcma audio mode
  // that an accepted reading corrects.
  EXPECT_EQ(CountHolding(Requests(), "setparam"), 0u) << "no audio correction, no outputs, no watermark";

  // Without "video.resolution" the small camera of the first generation names its size only by the code 256,
  // which no entry has.
  CDevice small{kDeviceNumber};
  CInput& first = *small.GetInput(0, 0);
  bool changed = false;
  EXPECT_EQ(first.CreateImplementation(&small, With(DottedSmallAnswer(), {{"video.resolution", ""}}), &changed, ""), 0);
  // The same input takes a complete answer after the rejected one, so a failed reading does not
  // block the next.
  EXPECT_EQ(first.CreateImplementation(&small, DottedSmallAnswer(), &changed, ""), 1);
  EXPECT_EQ(first.width, 320u);
  EXPECT_EQ(first.resolutionParam, "video_resolution");
}

// Separates a fresh reading from a later answer. The fresh one puts a value the camera doesn't
// name back to -1, with no name and a half range of 1. A later answer may hold a single setting,
// and what it doesn't mention must stay.
TEST_F(ConfigureTest, ImageValuesAFreshReadingLacksAreCleared) {
  CInput& input = Input();
  CLegacyInputImpl& impl = Make(input, GlobalAnswer());
  EXPECT_EQ(input.hue.value, -1);
  EXPECT_EQ(input.hue.cameraName, "");
  EXPECT_EQ(input.hue.halfRange, 1);
  EXPECT_EQ(input.sharpness.cameraName, "image_c0_sharpness");

  // A later answer without the value leaves it; one with it takes it.
  bool changed = true;
  EXPECT_EQ(impl.Configure(&device, {{"videoin_c0_s0_mpeg4_maxframe", "10"}}, &changed, ""), 1);
  EXPECT_TRUE(changed);
  EXPECT_EQ(input.sharpness.cameraName, "image_c0_sharpness");
  EXPECT_EQ(input.frameRateMpeg4, 10);
  EXPECT_EQ(impl.Configure(&device, {{"image_c0_sharpness", "3"}}, &changed, ""), 1);
  // The camera's 3 is stored on the input's own scale as 96, not as the raw number.
  EXPECT_EQ(input.sharpness.value, 96);
  EXPECT_EQ(impl.Configure(&device, {{"system_hostname", "Camera"}}, &changed, ""), 1);
  // Nothing in the test sets the flag back, so the false must come from Configure itself, for an
  // answer that holds no stream or image setting.
  EXPECT_FALSE(changed);
  EXPECT_EQ(input.sharpness.value, 96);
  // The short answers carry none of the names that tell the generation, so it must not be worked
  // out again from them.
  EXPECT_EQ(input.cameraGeneration, 3u) << "the earlier reading stands";
  EXPECT_EQ(input.streamMode, 3u);
}

// Follows the two phases of setting up. CreateImplementation reads the full answer and queues the
// corrections for the camera, but leaves the reconnect stamp at 0. The first Configure after it,
// as with the answer to one of those corrections, sets the stamp.
TEST_F(ConfigureTest, AFreshReadingSetsUpTheCameraAndALaterOneMakesTheStream) {
  CInput& input = Input();
  input.dio.outputs[0].present = 1;
  CLegacyInputImpl& impl =
      Make(input, With(GlobalAnswer(), {{"videoin.c0.enablewatermark", "0"}, {"videoin.c1.enablewatermark", "0"}}));
  // The requests are copied once, right after the fresh reading, so the counts below don't include
  // what the later Configure calls may add.
  const std::vector<std::string> requests = Requests();
  EXPECT_EQ(CountHolding(requests, "enablewatermark"), 1u) << testing::PrintToString(requests);
  // The answer has the watermark off for c0 and c1, but this input belongs to channel 0 and must
  // switch on just its own.
  EXPECT_EQ(CountHolding(requests, "setparam.cgi?videoin.c0.enablewatermark=1"), 1u)
      << testing::PrintToString(requests);
  EXPECT_EQ(CountHolding(requests, "setdo.cgi"), 1u) << "the outputs' state goes to the camera";
  EXPECT_EQ(CountHolding(requests, "pcmu"), 1u) << "the audio is corrected to G.711 u-law";
  EXPECT_TRUE(input.dio.InputPresent(0));
  EXPECT_EQ(impl.reconnect_stamp(), 0) << "a fresh reading makes no stream";

  // The answer to one of those requests: the enabled input without stream makes one 5 s later.
  EXPECT_EQ(impl.Configure(&device, {{"videoin_c0_s0_mpeg4_maxframe", "30"}}, nullptr, ""), 1);
  EXPECT_EQ(impl.reconnect_stamp(), Now());
  input.enabled = 0;
  // The stamp still holds the time from the call before; without this reset the check for 0 could
  // not pass.
  impl.SetReconnectTime(0);
  EXPECT_EQ(impl.Configure(&device, {{"videoin_c0_s0_mpeg4_maxframe", "30"}}, nullptr, ""), 1);
  EXPECT_EQ(impl.reconnect_stamp(), 0) << "a disabled input gets no stream";

  // Without the watermark name, no watermark request.
  CDevice plain{kDeviceNumber};
  bool changed = false;
  ASSERT_EQ(plain.GetInput(0, 0)->CreateImplementation(&plain, GlobalAnswer(), &changed, ""), 1);
  // Requests() reads the fixture's own device, so the queue of this second device is searched
  // directly.
  for (const std::string& text : plain.queue()) EXPECT_EQ(text.find("enablewatermark"), std::string::npos);
}

// The outputs follow the requests that the host addresses to the channel's first stream; a later stream's
// fresh reading must not switch them off.
TEST_F(ConfigureTest, OnlyTheFirstStreamWritesTheOutputs) {
  CInput& first = Input(0, 0);
  // Both inputs belong to the same device and channel and differ in the stream, so they share the
  // camera's output and the request queue.
  CInput& second = Input(0, 1);
  Make(first, ChannelAnswer());
  ASSERT_TRUE(first.dio.OutputPresent(0));
  device.Restart();
  first.RequestStream(false, true, 0, 100, 0, 1, true, &device);
  EXPECT_EQ(CountHolding(Requests(), "setdo.cgi?do0=1"), 1u) << testing::PrintToString(Requests());
  // The queue still holds the do0=1 request of the first stream. It has to be gone before the
  // second reading, or the final count of 0 would find it.
  device.Restart();
  Make(second, ChannelAnswer());
  EXPECT_EQ(CountHolding(Requests(), "setdo"), 0u) << testing::PrintToString(Requests());
}

}  // namespace
}  // namespace corvane::legacy_input_test
