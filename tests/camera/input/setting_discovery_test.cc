// What both streaming implementations read into an input from a camera's answer: the codec of a codec-type
// value, the quality of a quant, the current resolution, and the watermark request.
#include "camera/input/setting_discovery.h"

#include <gtest/gtest.h>

#include "camera/input/input_fixture.h"

namespace corvane::input_test {
namespace {

using SettingDiscoveryTest = InputFixture;

// The word is searched for anywhere in the value and in lower case only, and the order of the
// table decides between several: "mpeg4,h264" gives h264 although mpeg4 comes first in the text.
// "xh265mjpeg" gives h265 from the full table but mjpeg from the older one, which has no h265.
TEST(SettingDiscovery, TheCodecOfACodecTypeValue) {
  const struct Case {
    const char* value;
    const char* all;     // the word found among the four, or ""
    const char* legacy;  // among the older firmware's three
  } cases[] = {
      {"h264", "h264", "h264"},        {"mjpeg", "mjpeg", "mjpeg"}, {"h265", "h265", ""},
      {"mpeg4,h264", "h264", "h264"},  {"MPEG4", "", ""},           {"", "", ""},
      {"xh265mjpeg", "h265", "mjpeg"},
  };
  for (const Case& c : cases) {
    const CodecSettings* all = MatchCodecType(c.value, kCodecSettings);
    const CodecSettings* legacy = MatchCodecType(c.value, kLegacyCodecSettings);
    EXPECT_EQ(all != nullptr ? all->word : "", std::string(c.all)) << c.value;
    EXPECT_EQ(legacy != nullptr ? legacy->word : "", std::string(c.legacy)) << c.value;
  }
}

TEST(SettingDiscovery, QualityOfAQuant) {
  // The quant is held to 1 through 5 and then doubled: -2 counts as 1 and gives 2, 3 gives 6, and
  // 99 counts as 5 and gives 10.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{-2, 2}, {0, 2}, {1, 2}, {3, 6}, {5, 10}, {6, 10}, {99, 10}};
  for (const auto& [quant, quality] : cases) EXPECT_EQ(QualityOfQuant(quant), quality) << quant;
}

TEST_F(SettingDiscoveryTest, TheCurrentResolution) {
  CInput& input = Input();
  // A resolution can be reached by its key or by its name, here "cif". The last number is the
  // frame rate that comes with the size; the 640x480 entry is the one with a rate other than 0.
  input.resolutions["352x240"] = {0, 352, 240, 1, "cif", 0};
  input.resolutions["640x480"] = {0, 640, 480, 1, "", 25};
  input.resolutions["3"] = {0, 352, 288, 1, "", 0};
  const struct Case {
    const char* name;
    CameraParams answer;
    ResolutionReading reading;
    std::uint32_t width;
    std::uint32_t frameRate;
    const char* param;
  } cases[] = {
      {"a key", Answer({{"videoin_c0_s0_resolution", "640x480"}}), ResolutionReading::kTaken, 640, 25,
       "videoin_c0_s0_resolution"},
      {"a size code", Answer({{"video.size", "3"}}), ResolutionReading::kTaken, 352, 0, "video_size"},
      {"a size name in any case", Answer({{"video.resolution", "CIF"}}), ResolutionReading::kTaken, 352, 0,
       "video_resolution"},
      {"a size the camera does not offer", Answer({{"videoin_c0_s0_resolution", "800x600"}}),
       ResolutionReading::kUnrecognized, 1, 1, "videoin_c0_s0_resolution"},
      {"none named", Answer({{"video.size.1", "3"}}), ResolutionReading::kAbsent, 1, 1, ""},
  };
  for (const Case& c : cases) {
    // The value 1 matches no offered size or rate, so it survives where the reading must leave the
    // input alone. An unrecognized size still records which parameter named it, with dots turned
    // into underscores.
    input.width = 1;
    input.forcedFrameRate = 1;
    input.resolutionParam.clear();
    EXPECT_EQ(TakeResolution(input, c.answer), c.reading) << c.name;
    EXPECT_EQ(input.width, c.width) << c.name;
    EXPECT_EQ(input.forcedFrameRate, c.frameRate) << c.name;
    EXPECT_EQ(input.resolutionParam, c.param) << c.name;
  }
}

TEST_F(SettingDiscoveryTest, TheWatermarkOfTheInputsChannel) {
  CInput& input = Input(1, 0);
  // The answer speaks of channel 0 while the input is on channel 1, so nothing may be queued.
  TurnOnWatermark(input, Answer({{"videoin.c0.enablewatermark", "0"}}), &requests);
  EXPECT_TRUE(requests.Take().empty());
  // Without a queue the call must simply do nothing; the single request expected below comes from
  // the next call.
  TurnOnWatermark(input, Answer({{"videoin.c1.enablewatermark", "0"}}), nullptr);
  TurnOnWatermark(input, Answer({{"videoin.c1.enablewatermark", "0"}}), &requests);
  EXPECT_EQ(requests.Take(), std::vector<std::string>{"GET /cgi-bin/admin/setparam.cgi?videoin.c1.enablewatermark=1"});
}

}  // namespace
}  // namespace corvane::input_test
