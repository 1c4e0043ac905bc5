// The names that parameter-name discovery tries, in their order, and the fields of a camera's list values.
#include "camera/cgi/param_candidates.h"

#include <gtest/gtest.h>

namespace corvane::candidates {
namespace {

TEST(ParamCandidatesTest, NamesCarryTheChannelAndTheStream) {
  // Order matters as much as spelling, since the first name present wins. The name that carries
  // both channel and stream comes first where there are several, and the general names follow. For
  // channel 2 the last fallback ends in .2, the channel and not the stream. The access names carry
  // the channel only when the flag is true.
  const struct Case {
    const char* name;
    Names names;
    Names expected;
  } cases[] = {
      {"codec type", CodecType(2, 1), {"videoin_c2_s1_codectype"}},
      {"resolution", Resolution(2, 1), {"videoin_c2_s1_resolution", "video.resolution", "video.size", "video.size.2"}},
      {"frame rate", MaxFrame(2, 1, "h264"), {"videoin_c2_s1_h264_maxframe", "video.maxframe", "video.maxframe.2"}},
      {"quant", Quant(0, 0, "mjpeg"), {"videoin_c0_s0_mjpeg_quant", "video.quant", "video.quant.0"}},
      {"rate control", RateControlMode(2, 1, "mpeg4"), {"videoin_c2_s1_mpeg4_ratecontrolmode"}},
      {"image value", Image(3, "huepercent"), {"image_c3_huepercent", "image.huepercent", "image.huepercent.3"}},
      {"watermark", Watermark(3), {"videoin.c3.enablewatermark"}},
      {"RTSP resource", RtspAccessName(2, 1, false), {"network_rtsp_s1_accessname"}},
      {"RTSP resource of a channel", RtspAccessName(2, 1, true), {"network_rtsp_c2_s1_accessname"}},
      {"MJPEG resource", HttpAccessName(2, 1, false), {"network_http_s1_accessname"}},
      {"MJPEG resource of a channel", HttpAccessName(2, 1, true), {"network_http_c2_s1_accessname"}},
      {"RTSP authentication",
       RtspAuthentication(),
       {"network_rtsp_authmode", "security.enablertspauth", "security_enablertspauth"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.names, c.expected) << c.name;
}

TEST(ParamCandidatesTest, TheFirstNamePresentGivesTheValue) {
  // Resolution(0, 0) has both video.size and video.size.0 in this answer; the unnumbered name
  // stands earlier in the list, so 3 is taken and not 5.
  const CameraParams answer = {{"video.size", "3"}, {"video.size.0", "5"}, {"empty", ""}};
  EXPECT_EQ(Value(answer, Resolution(0, 0)), "3");
  // The search stops at the name and does not go on to video.size for a value with content.
  EXPECT_EQ(Value(answer, {"empty", "video.size"}), "") << "an empty value is a value";
  EXPECT_EQ(Value(answer, CodecType(0, 0)), std::nullopt);
  EXPECT_EQ(Value(answer, {}), std::nullopt);
}

TEST(ParamCandidatesTest, EveryFieldOfAListCounts) {
  // A text with n commas gives n + 1 fields, so a,,b, with three commas gives four, two of them
  // empty. Even an empty text gives one field, and blanks are kept.
  const struct Case {
    const char* text;
    std::vector<std::string_view> fields;
  } cases[] = {
      {"qcif,cif", {"qcif", "cif"}}, {"a,,b,", {"a", "", "b", ""}}, {"", {""}}, {",", {"", ""}},
      {" 640x480 ", {" 640x480 "}},
  };
  for (const Case& c : cases) EXPECT_EQ(ListFields(c.text), c.fields) << c.text;
}

}  // namespace
}  // namespace corvane::candidates
