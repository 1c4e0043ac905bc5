// Reading what the camera offers for a channel and stream.
#include <gtest/gtest.h>

#include "rtsp/input/rtsp_input_fixture.h"

namespace corvane::rtsp_input_test {
namespace {

// "<key>@<frame rate>" for each stream capability, in key order.
std::string Sizes(const CInput& input) {
  // The "!" marks an entry with a side below 1 or a flag other than 1, so a bad entry spoils the
  // comparison even when key and rate match. Keys sort as text, which puts 1920x1080 ahead of
  // 640x480.
  std::string text;
  for (const auto& [key, entry] : input.resolutions) {
    if (!text.empty()) text += ',';
    text += key + "@" + std::to_string(entry.maxFrameRate);
    if (entry.width < 1 || entry.height < 1 || entry.flag != 1) text += "!";
  }
  return text;
}

// "<lowest>-<highest>" of the frame-rate set when it holds every rate between; "" when empty.
std::string Rates(const CInput& input) {
  if (input.frameRates.empty()) return "";
  const int low = *input.frameRates.begin();
  const int high = *input.frameRates.rbegin();
  // A set holds no duplicates, so its size equals the span only when there is no gap: 1 to 30
  // needs 30 members. A gap shows up as "?".
  const bool whole = input.frameRates.size() == static_cast<std::size_t>(high - low) + 1;
  return std::to_string(low) + "-" + std::to_string(high) + (whole ? "" : "?");
}

using SetupReadingTest = RtspInputTest;

TEST_F(SetupReadingTest, WhatTheCameraOffers) {
  // Frame rates pair with sizes by position, and a skipped size still uses up its place. In the
  // third row eight sizes, one of them empty, meet eight rates, so 1920X1080 gets the first, 10,
  // and the final 640x480 the eighth, 60. The upper end of the rate set is the rate of the current
  // resolution, and the set is empty when that resolution is not offered.
  const struct Case {
    const char* name;
    CameraParams answer;
    std::string sizes;
    std::string rates;
    std::int32_t lowest;
    std::int32_t highest;
    std::string access;
    std::uint32_t port;
    std::uint8_t auth;
  } cases[] = {
      {"a camera at 60 Hz", CameraAnswer(), "176x144@30,1920x1080@15,640x480@30", "1-30", 0, 5, "live1.sdp", 8554, 0},
      {"50 Hz and fewer rates than sizes: 25 for each",
       CameraAnswer({{"videoin_cmosfreq", "50"}, {"capability_videoin_c0_h264_maxframerate", "30,30"}}),
       "176x144@25,1920x1080@25,640x480@25", "1-25", 0, 5, "live1.sdp", 8554, 0},
      {"sizes that are not two positive sides are skipped",
       CameraAnswer({{"capability_videoin_c0_resolution", "1920X1080,x480,640x0,-4x3,abc,640x480x2,,640x480"},
                     {"capability_videoin_c0_h264_maxframerate", "10,1,1,1,1,1,1,60"}}),
       "1920x1080@10,640x480@60", "1-60", 0, 5, "live1.sdp", 8554, 0},
      {"the current resolution not offered", CameraAnswer({{"videoin_c0_s0_resolution", "800x600"}}),
       "176x144@30,1920x1080@15,640x480@30", "", 0, 5, "live1.sdp", 8554, 0},
      {"no current codec: no frame-rate name, no sizes", CameraAnswer({{"videoin_c0_s0_codectype", ""}}), "", "", 99,
       99, "live1.sdp", 8554, 0},
      {"no codec the list knows", CameraAnswer({{"capability_videoin_codec", "svac"}}),
       "176x144@30,1920x1080@15,640x480@30", "1-30", -1, -1, "live1.sdp", 8554, 0},
      {"default access name and port", CameraAnswer({{"network_rtsp_s0_accessname", ""}, {"network_rtsp_port", ""}}),
       "176x144@30,1920x1080@15,640x480@30", "1-30", 0, 5, "live.sdp", 554, 0},
      {"basic authentication", CameraAnswer({{"network_rtsp_authmode", "basic"}}), "176x144@30,1920x1080@15,640x480@30",
       "1-30", 0, 5, "live1.sdp", 8554, 1},
      {"an older authentication name: only \"basic\" counts", CameraAnswer({{"security.enablertspauth", "1"}}),
       "176x144@30,1920x1080@15,640x480@30", "1-30", 0, 5, "live1.sdp", 8554, 0},
  };
  CInput& input = Input();
  // One implementation reads the answers in turn, so a read must also clear what the previous one
  // left, as the row that expects no sizes shows.
  CRtspInputImpl& impl = Make();
  for (const Case& c : cases) {
    // 99 is a marker for a value the read did not touch; the row without a current codec expects
    // it back. The authentication flag starts at 1 so that an expected 0 proves it was cleared.
    input.minStandard = input.maxStandard = 99;
    input.rtspAuth = 1;
    ASSERT_TRUE(impl.ReadCameraSetup(c.answer)) << c.name;
    EXPECT_TRUE(impl.ready()) << c.name;
    EXPECT_EQ(input.cameraGeneration, 4u) << c.name;
    EXPECT_EQ(Sizes(input), c.sizes) << c.name;
    EXPECT_EQ(Rates(input), c.rates) << c.name;
    EXPECT_EQ(input.minStandard, c.lowest) << c.name;
    EXPECT_EQ(input.maxStandard, c.highest) << c.name;
    EXPECT_EQ(input.rtspAccessName, c.access) << c.name;
    EXPECT_EQ(input.rtspPort, c.port) << c.name;
    // The flag is cleared with the camera state, then set only by "basic".
    EXPECT_EQ(input.rtspAuth, c.auth) << c.name;
  }
  // This reflects the last row, whose camera offers mjpeg and h264: the same 0 and 5 as its lowest
  // and highest standard.
  EXPECT_EQ(impl.GetCapabilityList(), "0,5");
}

TEST_F(SetupReadingTest, AnAnswerWithoutTheRequiredNamesChangesNothing) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  ASSERT_TRUE(impl.ready());
  for (const char* name : {"capability_videoin_c0_resolution", "videoin_cmosfreq", "videoin_c0_mode"}) {
    // The answer also carries a different port. Were anything stored before the required names are
    // checked, the port would no longer be 8554 after the refused read.
    CameraParams answer = CameraAnswer({{"network_rtsp_port", "9000"}});
    answer.erase(name);
    EXPECT_FALSE(impl.ReadCameraSetup(answer)) << name;
    EXPECT_TRUE(impl.ready()) << name;
    EXPECT_EQ(input.rtspPort, 8554u) << name;
    EXPECT_EQ(Sizes(input), "176x144@30,1920x1080@15,640x480@30") << name;
  }
  // The frequency is found under the channel's names too.
  CameraParams answer = CameraAnswer({{"videoin_cmosfreq", ""}, {"videoin_c0_modulation", "ntsc"}});
  EXPECT_TRUE(impl.ReadCameraSetup(answer));
}

TEST_F(SetupReadingTest, AFourChannelServerNamesTheChannel) {
  CInput& input = Input(2, 1);
  // The channel count is set before Make, since the answer is read there and its names carry the
  // channel, such as videoin_c2_mode.
  input.channelCount = 4;
  input.configured = 1;
  const CameraParams answer = {
      {"capability_api_httpversion", "0301a"},
      {"capability_videoin_c2_resolution", "704x480"},
      {"capability_videoin_codec", "h264"},
      {"capability_videoin_c2_h264_maxframerate", "30"},
      {"videoin_c2_cmosfreq", "60"},
      {"videoin_c2_mode", "0"},
      {"videoin_c2_s1_codectype", "h264"},
      {"videoin_c2_s1_resolution", "704x480"},
      {"network_rtsp_s1_accessname", "wrong.sdp"},
      {"network_rtsp_c2_s1_accessname", "live3.sdp"},
  };
  CRtspInputImpl& impl = Make(2, 1, answer);
  EXPECT_TRUE(impl.ready());
  // The answer also holds an access name without the channel, wrong.sdp; the one that names
  // channel 2 has to win.
  EXPECT_EQ(input.rtspAccessName, "live3.sdp");
  EXPECT_EQ(Sizes(input), "704x480@30");
  EXPECT_EQ(Rates(input), "1-30");
  EXPECT_EQ(input.width, 704u);
}

}  // namespace
}  // namespace corvane::rtsp_input_test
