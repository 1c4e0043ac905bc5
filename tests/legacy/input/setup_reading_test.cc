// ReadCameraSetup: which of the three older firmware generations an answer belongs to, and what the input
// learns from it.
#include <gtest/gtest.h>

#include "legacy/input/legacy_input_fixture.h"

namespace corvane::legacy_input_test {
namespace {

// Hands complete camera answers to ReadCameraSetup and compares what it leaves in the CInput:
// generation, codec range, sizes, frame rates, access names, authentication and port. The tables
// of cases run one implementation over one input, so a case starts with what the case before it
// left behind, and a field that a reading failed to reset can show up in the next row. Two results
// have to be kept apart: false means that the answer fits no family and the input stays as it was,
// while true with generation 0 means that the family was recognised but the camera cannot be used.
class SetupReadingTest : public LegacyInputTest {
 protected:
  // The input's implementation, not yet configured: each test reads its own answers.
  CLegacyInputImpl& Reader(CInput& input) {
    // The vector may reallocate when a test calls Reader a second time, but that moves the
    // pointers and not the implementations, so a reference returned earlier stays valid.
    impl_.emplace_back(std::make_unique<CLegacyInputImpl>(input));
    return *impl_.back();
  }

 private:
  // As a member of the derived fixture this is destroyed before the device in LegacyInputTest, so
  // no implementation outlives the device whose input it was built on.
  std::vector<std::unique_ptr<CLegacyInputImpl>> impl_;
};

// What one reading leaves in the input.
struct Learnt {
  // 0 stands for a recognised answer that cannot be used; ReadCameraSetup returns true for it all
  // the same.
  std::uint32_t generation;
  // The ends of the codec range, with 0 for MJPEG, 4 for MPEG-4 and 5 for H.264. An unusable
  // answer leaves 0 and 0, the same pair as a camera with MJPEG alone, so the generation has to be
  // read with it.
  std::int32_t lowest;
  std::int32_t highest;
  std::string sizes;
  std::string rates;
  std::string rtspAccess;
  std::string httpAccess;
  std::uint8_t auth;
  std::uint32_t port;
  float spaceWidth;
  float spaceHeight;
};

void ExpectLearnt(const CInput& input, const Learnt& expected, const std::string& name) {
  EXPECT_EQ(input.cameraGeneration, expected.generation) << name;
  EXPECT_EQ(input.minStandard, expected.lowest) << name;
  EXPECT_EQ(input.maxStandard, expected.highest) << name;
  EXPECT_EQ(Sizes(input), expected.sizes) << name;
  EXPECT_EQ(Rates(input), expected.rates) << name;
  EXPECT_EQ(input.rtspAccessName, expected.rtspAccess) << name;
  EXPECT_EQ(input.httpAccessName, expected.httpAccess) << name;
  EXPECT_EQ(input.rtspAuth, expected.auth) << name;
  EXPECT_EQ(input.rtspPort, expected.port) << name;
  // The width is checked on a motion window and the height on the privacy mask, so one expected
  // pair covers both kinds of area.
  EXPECT_EQ(input.motionWindows[19].spaceWidth, expected.spaceWidth) << name;
  EXPECT_EQ(input.privacyMask.spaceHeight, expected.spaceHeight) << name;
}

const std::string kRates30 = "1,2,3,5,10,15,20,25,30";

// The answer with the name present and its value empty.
CameraParams Emptied(CameraParams answer, const std::string& name) {
  // With cannot build this answer, because it takes an empty value as an order to remove the name.
  // The difference matters: GlobalAnswer with an empty RTSP resource is still recognised and
  // merely unusable, whereas ChannelAnswer without that name is not recognised at all.
  answer[name] = "";
  return answer;
}
const std::string kSmallSizes = "160x120=160x120@0,176x144=176x144@0,320x240=320x240@0,640x480=640x480@0";
// Keyed by the camera's size code rather than by the size. Codes 2 and 4 repeat the pictures of 1
// and 3 and are marked as not offered, yet they keep their entries.
const std::string kPalCodes = "1=176x144@0,2=176x144@0-,3=352x288@0,4=352x288@0-,5=704x576@0";
const std::string kNtscCodes = "1=176x120@0,2=176x120@0-,3=352x240@0,4=352x240@0-,5=704x480@0";
const std::string kNamedNtsc = "176x120=176x120@0/qcif,352x240=352x240@0/cif,704x480=704x480@0/4cif";
const std::string kChannelSizes = "1280x720=1280x720@25,176x144=176x144@25,352x288=352x288@25,640x480=640x480@25";

TEST_F(SetupReadingTest, TheDottedFamily) {
  // The loop seeds the input with authentication 1 and port 1 before each case, so the 0 and 554
  // here show that the fields are reset even when the answer turns out unusable.
  const Learnt unusable{0, 0, 0, "", "", "", "", 0, 554, 0, 0};
  const struct Case {
    const char* name;
    CameraParams answer;
    Learnt learnt;
  } cases[] = {
      {"video.size 256: the small camera, RTSP over TCP",
       DottedSmallAnswer(),
       {1, 4, 4, kSmallSizes, kRates30, "live.sdp", "video.mjpg", 0, 554, 320, 240}},
      {"the access name under its underscore name, RTSP authentication on, the port never read",
       With(DottedSmallAnswer(), {{"network.accessname", ""},
                                  {"network_accessname", "small.sdp"},
                                  {"security.enablertspauth", "1"},
                                  {"network_rtsp_port", "8554"}}),
       {1, 4, 4, kSmallSizes, kRates30, "small.sdp", "video.mjpg", 1, 554, 320, 240}},
      {"the small camera ignores the modulation",
       With(DottedSmallAnswer(), {{"video.actualmodulation", "1"}}),
       {1, 4, 4, kSmallSizes, kRates30, "live.sdp", "video.mjpg", 0, 554, 320, 240}},
      {"a small camera without access name cannot stream", With(DottedSmallAnswer(), {{"network.accessname", ""}}),
       unusable},
      {"a size code, PAL: the VCM tunnel",
       DottedAnswer(),
       {2, 4, 4, kPalCodes, "1,2,3,5,10,15,20,25", "", "", 0, 554, 352, 288}},
      {"a size code without modulation is NTSC",
       With(DottedAnswer(), {{"video.actualmodulation", ""}}),
       {2, 4, 4, kNtscCodes, kRates30, "", "", 0, 554, 352, 240}},
      {"the modulation under its underscore name; only \"1\" is PAL",
       With(DottedAnswer(), {{"video.actualmodulation", ""}, {"video_actualmodulation", "2"}}),
       {2, 4, 4, kNtscCodes, kRates30, "", "", 0, 554, 352, 240}},
      {"the size of a channel",
       With(DottedAnswer(), {{"video.size", ""}, {"video.size.0", "5"}}),
       {2, 4, 4, kPalCodes, "1,2,3,5,10,15,20,25", "", "", 0, 554, 352, 288}},
      {"a codec other than MPEG-4", With(DottedAnswer(), {{"video.codectype", "1"}}), unusable},
  };
  CInput& input = Input();
  CLegacyInputImpl& impl = Reader(input);
  for (const Case& c : cases) {
    // The Standard is not reset by a reading, so a 4 left by the case before would hide whether
    // this one took MPEG-4; the last case, with codec type 1, has to leave the 0 in place.
    input.standard = 0;
    input.rtspAuth = 1;
    input.rtspPort = 1;
    ASSERT_TRUE(impl.ReadCameraSetup(c.answer)) << c.name;
    ExpectLearnt(input, c.learnt, c.name);
    // MPEG-4 is taken before the rest is read, and the Standard outlasts a reset.
    EXPECT_EQ(input.standard, c.answer.at("video.codectype") == "0" ? 4u : 0u) << c.name;
  }
  // The last case was unusable and left the codec range at 0 to 0, which comes out as a single 0
  // and not as an empty list.
  EXPECT_EQ(impl.GetCapabilityList(), "0");
}

TEST_F(SetupReadingTest, TheCapabilityFamilies) {
  // In contrast to the dotted family, the access names are filled in even though the answer is
  // rejected for its standard, codecs or sizes, so a filled name is no sign of a usable camera.
  const Learnt unusable{0, 0, 0, "", "", "live.sdp", "video.mjpg", 0, 554, 0, 0};
  const struct Case {
    const char* name;
    CameraParams answer;
    Learnt learnt;
  } cases[] = {
      {"global names, sizes by name, NTSC",
       GlobalAnswer(),
       {3, 0, 4, kNamedNtsc, "1,2,3,5,8,10,15,20,25,30", "live.sdp", "video.mjpg", 0, 554, 320, 240}},
      {"the standard under an older name; PAL heights, no 30",
       With(GlobalAnswer(), {{"status_videoactualmodulation", ""}, {"videoin_cmosfreq", "pal"}}),
       {3, 0, 4, "176x144=176x144@0/qcif,352x288=352x288@0/cif,704x576=704x576@0/4cif", "1,2,3,5,8,10,15,20,25",
        "live.sdp", "video.mjpg", 0, 554, 320, 240}},
      {"a standard that is neither NTSC nor PAL", With(GlobalAnswer(), {{"status_videoactualmodulation", "secam"}}),
       unusable},
      {"no codec of the three", With(GlobalAnswer(), {{"capability_videoin_codec", "h265"}}), unusable},
      {"an empty resolution list", Emptied(GlobalAnswer(), "capability_videoin_resolution"), unusable},
      {"an empty RTSP resource",
       Emptied(GlobalAnswer(), "network_rtsp_s0_accessname"),
       {0, 0, 0, "", "", "", "video.mjpg", 0, 554, 0, 0}},
      {"size pairs take the listed frame rate at their position",
       With(GlobalAnswer(), {{"capability_videoin_resolution", "176x144,640x480,"},
                             {"capability_videoin_maxframerate", "30,15,"},
                             {"network_http_s0_accessname", "jpeg.cgi"},
                             {"network_rtsp_port", "8554x"},
                             {"network_rtsp_authmode", "basic"}}),
       {3, 0, 4, "176x144=176x144@30,640x480=640x480@15", "1,2,3,5,8,10,15,20,25,30", "live.sdp", "jpeg.cgi", 1, 8554,
        320, 240}},
      {"as many frame rates as sizes, or none at all",
       With(GlobalAnswer(),
            {{"capability_videoin_resolution", "176x144,640x480"}, {"capability_videoin_maxframerate", "30"}}),
       {3, 0, 4, "176x144=176x144@0,640x480=640x480@0", "1,2,3,5,8,10,15,20,25,30", "live.sdp", "video.mjpg", 0, 554,
        320, 240}},
      {"a name the table lacks ends the list; blanks around a name do not count",
       With(GlobalAnswer(), {{"capability_videoin_resolution", "QCIF, cif ,vga,640x480"}}),
       {3, 0, 4, "176x120=176x120@0/QCIF,352x240=352x240@0/cif", "1,2,3,5,8,10,15,20,25,30", "live.sdp", "video.mjpg",
        0, 554, 320, 240}},
      {"an empty entry ends the list",
       With(GlobalAnswer(), {{"capability_videoin_resolution", "d1,,cif"}}),
       {3, 0, 4, "720x480=720x480@0/d1", "1,2,3,5,8,10,15,20,25,30", "live.sdp", "video.mjpg", 0, 554, 320, 240}},
      {"a size listed twice keeps the later listing",
       With(GlobalAnswer(), {{"capability_videoin_resolution", "352x240,cif"}}),
       {3, 0, 4, "352x240=352x240@0/cif", "1,2,3,5,8,10,15,20,25,30", "live.sdp", "video.mjpg", 0, 554, 320, 240}},
      {"the IP8352 lists three sizes of its own",
       With(GlobalAnswer(), {{"system_info_modelname", "IP8352"}, {"capability_videoin_resolution", "cif"}}),
       {3, 0, 4, "1280x720=1280x720@0,320x180=320x180@0,352x240=352x240@0/cif,640x360=640x360@0",
        "1,2,3,5,8,10,15,20,25,30", "live.sdp", "video.mjpg", 0, 554, 320, 240}},
      {"the model's name must match exactly",
       With(GlobalAnswer(), {{"system_info_modelname", "ip8352"}, {"capability_videoin_resolution", "cif"}}),
       {3, 0, 4, "352x240=352x240@0/cif", "1,2,3,5,8,10,15,20,25,30", "live.sdp", "video.mjpg", 0, 554, 320, 240}},
      {"channel names, sizes per sensor mode, H.264 at 25 frames",
       ChannelAnswer(),
       {3, 0, 5, kChannelSizes, "1,2,3,5,8,10,15,20,25", "live1.sdp", "video1.mjpg", 1, 8554, 320, 240}},
      {"without a sensor mode the codec's own list; the model is not read",
       With(ChannelAnswer(), {{"videoin_c0_mode", ""},
                              {"videoin_c0_cmosfreq", "60"},
                              {"system_info_modelname", "IP8352"},
                              {"capability_videoin_c0_h264_maxframerate", "30,30,15,10"}}),
       {3, 0, 5, "1280x720=1280x720@10,176x144=176x144@30,352x288=352x288@30,640x480=640x480@15",
        "1,2,3,5,8,10,15,20,25,30", "live1.sdp", "video1.mjpg", 1, 8554, 320, 240}},
      {"here a trailing comma is a field of its own: five rates for four sizes",
       With(ChannelAnswer(), {{"capability_videoin_c0_mode0_maxfps_h264", "25,25,25,25,"}}),
       {3, 0, 5, "1280x720=1280x720@0,176x144=176x144@0,352x288=352x288@0,640x480=640x480@0", "1", "live1.sdp",
        "video1.mjpg", 1, 8554, 320, 240}},
      {"no frame rates listed: only 1",
       With(ChannelAnswer(), {{"capability_videoin_c0_mode0_maxfps_h264", ""}}),
       {3, 0, 5, "1280x720=1280x720@0,176x144=176x144@0,352x288=352x288@0,640x480=640x480@0", "1", "live1.sdp",
        "video1.mjpg", 1, 8554, 320, 240}},
  };
  CInput& input = Input();
  CLegacyInputImpl& impl = Reader(input);
  for (const Case& c : cases) {
    ASSERT_TRUE(impl.ReadCameraSetup(c.answer)) << c.name;
    ExpectLearnt(input, c.learnt, c.name);
  }
}

// The list holds the two ends of the range and not the values between them: 0 to 5 gives "0,5",
// and equal ends give one entry. H.264 displaces MPEG-4, so "h264,mpeg4" is 5 to 5, while MJPEG
// stays selectable beside either.
TEST_F(SetupReadingTest, TheCodecsTheHostMayChooseBetween) {
  const struct Case {
    const char* codecs;
    std::int32_t lowest;
    std::int32_t highest;
    const char* list;
  } cases[] = {
      {"h264,mpeg4", 5, 5, "5"}, {"mjpeg,mpeg4", 0, 4, "0,4"}, {"mpeg4", 4, 4, "4"},
      {"mjpeg", 0, 0, "0"},      {"mjpeg,h264", 0, 5, "0,5"},
  };
  CInput& input = Input();
  CLegacyInputImpl& impl = Reader(input);
  for (const Case& c : cases) {
    ASSERT_TRUE(impl.ReadCameraSetup(With(GlobalAnswer(), {{"capability_videoin_codec", c.codecs}}))) << c.codecs;
    EXPECT_EQ(input.cameraGeneration, 3u) << c.codecs;
    EXPECT_EQ(input.minStandard, c.lowest) << c.codecs;
    EXPECT_EQ(input.maxStandard, c.highest) << c.codecs;
    EXPECT_EQ(impl.GetCapabilityList(), c.list) << c.codecs;
  }
}

TEST_F(SetupReadingTest, AnAnswerOfNoFamilyChangesNothing) {
  CInput& input = Input();
  CLegacyInputImpl& impl = Reader(input);
  // Gives the input a known state of generation 2 to lose; on a fresh input, one left alone could
  // not be told from one that was cleared.
  ASSERT_TRUE(impl.ReadCameraSetup(DottedAnswer()));
  // Replaces the 4 taken from DottedAnswer, so the check at the end sees whether a value set after
  // a reading lasts through the next ones.
  input.standard = 5;
  const std::string sizes = Sizes(input);
  const struct Case {
    const char* name;
    CameraParams answer;
  } cases[] = {
      {"a setparam answer", {{"system_hostname", "Camera"}}},
      {"a dotted codec without size", {{"video.codectype", "0"}}},
      {"the global names without a standard",
       With(GlobalAnswer(), {{"status_videoactualmodulation", ""}, {"videoin_c0_mode", ""}})},
      {"capability names without an RTSP resource", With(ChannelAnswer(), {{"network_rtsp_s0_accessname", ""}})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(impl.ReadCameraSetup(c.answer)) << c.name;
    // Still the 2 of DottedAnswer: the family must be settled before the reset of the input's
    // fields begins, or a setparam answer would wipe a working setup.
    EXPECT_EQ(input.cameraGeneration, 2u) << c.name;
    EXPECT_EQ(Sizes(input), sizes) << c.name;
  }
  // A recognised answer rebuilds everything but the Standard.
  ASSERT_TRUE(impl.ReadCameraSetup(ChannelAnswer()));
  EXPECT_EQ(input.standard, 5u);
  EXPECT_EQ(Sizes(input), kChannelSizes);
}

TEST_F(SetupReadingTest, TheStreamAndChannelInTheNames) {
  // The second stream: its own resources and its codec's frame rates (MJPEG at 15 for 1280x720).
  CInput& second = Input(0, 1);
  CLegacyInputImpl& impl = Reader(second);
  ASSERT_TRUE(impl.ReadCameraSetup(ChannelAnswer()));
  EXPECT_EQ(second.rtspAccessName, "live2.sdp");
  EXPECT_EQ(second.httpAccessName, "video2.mjpg");
  // Just 1280x720 differs from the first stream's table, 15 in place of 25, because this stream's
  // codec is MJPEG and the limits are listed per codec.
  EXPECT_EQ(Sizes(second), "1280x720=1280x720@15,176x144=176x144@25,352x288=352x288@25,640x480=640x480@25");
  EXPECT_EQ(Rates(second), "1,2,3,5,8,10,15,20,25");

  // A stream that names no codec is read as MJPEG.
  const CameraParams noCodec = With(ChannelAnswer(), {{"videoin_c0_s0_codectype", ""}});
  // The 15 is the MJPEG limit; H.264 would give the 25 of kChannelSizes. The function is static
  // and works from the answer and its arguments, and a size the camera does not list gives 0.
  EXPECT_EQ(CLegacyInputImpl::ParseStreamCapabilities(noCodec, 1280, 720, 0, 0), 15);
  EXPECT_EQ(CLegacyInputImpl::ParseStreamCapabilities(noCodec, 1024, 768, 0, 0), 0);

  // On a device with two video channels the resources are named by channel, and the family's own RTSP
  // resource stands in for a missing one.
  CInput& first = Input();
  // Has to be set before the reading, which picks the resource names by it.
  first.channelCount = 2;
  CLegacyInputImpl& reader = Reader(first);
  ASSERT_TRUE(reader.ReadCameraSetup(With(ChannelAnswer(), {{"network_http_c0_s0_accessname", "c0.mjpg"}})));
  EXPECT_EQ(first.httpAccessName, "c0.mjpg");
  EXPECT_EQ(first.rtspAccessName, "live1.sdp");
  ASSERT_TRUE(reader.ReadCameraSetup(With(ChannelAnswer(), {{"network_rtsp_c0_s0_accessname", "c0.sdp"}})));
  EXPECT_EQ(first.rtspAccessName, "c0.sdp");
  EXPECT_EQ(first.httpAccessName, "video.mjpg");
}

}  // namespace
}  // namespace corvane::legacy_input_test
