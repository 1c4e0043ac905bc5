// A stream's rate-control model kept in step with the camera: built from a parameter answer, updated by later
// answers, and the quality that the host is shown.
#include "camera/settings/vivotek_stream_settings.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "camera/settings/settings_fixture.h"
#include "support/host_capture.h"

namespace corvane::test {
namespace {

constexpr ChannelStream kStream{0, 0};
constexpr const char* kRateControlQuery =
    "GET /cgi-bin/admin/getparam.cgi?videoin_c0_s0_h264_ratecontrolmode&videoin_c0_s0_h264_quant"
    "&videoin_c0_s0_h264_qvalue&videoin_c0_s0_h264_qpercent&videoin_c0_s0_h264_cbr_quant"
    "&videoin_c0_s0_h264_cbr_qpercent&videoin_c0_s0_h264_bitrate&videoin_c0_s0_h264_maxvbrbitrate";

// A camera answer for stream 0 of channel 0 in H.264: the words after the stream's prefix.
CameraParams Answer(std::initializer_list<std::pair<const char*, const char*>> values) {
  CameraParams params;
  for (const auto& [word, value] : values) params[std::string("videoin_c0_s0_h264_") + word] = value;
  return params;
}

std::string Written(const VivotekStreamSettings& settings) {
  TiXmlElement channel("Channel");
  SS::StreamSettings::WriteRateControlXml(settings, &channel);
  return Children(channel);
}

unsigned CqQuality(const VivotekStreamSettings& settings) {
  return settings.rateControl->entry(SS::kCQ)->qualityRange->value;
}

class VivotekStreamSettingsTest : public ::testing::Test {
 protected:
  VivotekStreamSettings settings{nullptr, "StreamSettings"};
  RequestQueue connection;
  SS::RateControlXMLClass& control() { return *settings.rateControl; }
};

TEST_F(VivotekStreamSettingsTest, StartsWithACqQualityAndNoMode) {
  EXPECT_EQ(settings.name, "StreamSettings");
  EXPECT_EQ(control().GetSelectedMode(), SS::kNoMode);
  EXPECT_EQ(Written(settings), R"(<StreamSettings><RateControl><CQ><Quality Value="5" /></CQ></RateControl>)"
                               "</StreamSettings>");
  EXPECT_EQ(settings.GetQuality(kCodecH264), -1);
}

TEST_F(VivotekStreamSettingsTest, OldFirmwareInConstantQuality) {
  ASSERT_TRUE(settings.BuildRateControlModesForCodec(&connection, Answer({{"ratecontrolmode", "vbr"}, {"quant", "3"}}),
                                                     kStream, kCodecH264));
  EXPECT_EQ(control().GetSelectedMode(), SS::kCQ);
  EXPECT_FALSE(control().entry(SS::kCVBR));
  EXPECT_EQ(Written(settings),
            "<StreamSettings><RateControl>"
            R"(<CQ Selected="1"><Quality Value="6" /></CQ>)"
            R"(<CBR><TargetBitrate Value="2048" Min="20" Max="40000" /></CBR>)"
            "</RateControl></StreamSettings>");
  EXPECT_EQ(settings.GetQuality(kCodecH264), 6);
  EXPECT_EQ(connection.Take(), std::vector<std::string>{});  // the build asks nothing of the camera
}

TEST_F(VivotekStreamSettingsTest, NewerFirmwareInCvbr) {
  ASSERT_TRUE(settings.BuildRateControlModesForCodec(
      &connection,
      Answer({{"ratecontrolmode", "cbr"}, {"cbr_quant", "100"}, {"cbr_qpercent", "60"}, {"bitrate", "3000000"}}),
      kStream, kCodecH264));
  EXPECT_TRUE(settings.hasCbrQuant);
  EXPECT_EQ(control().GetSelectedMode(), SS::kCVBR);
  EXPECT_FALSE(control().entry(SS::kCBR));
  EXPECT_EQ(Written(settings),
            "<StreamSettings><RateControl>"
            R"(<CQ><Quality Value="5" /></CQ>)"
            R"(<CVBR Selected="1"><Quality Value="60" />)"
            R"(<MaximumBitrate Value="3000" Min="20" Max="40000" /></CVBR>)"
            "</RateControl></StreamSettings>");
  EXPECT_EQ(settings.GetQuality(kCodecH264), -1);  // not in CQ
}

TEST_F(VivotekStreamSettingsTest, BuildModesTable) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, const char*>> answer;
    bool result;
    int mode;
    bool cbr;
    bool cvbr;
    unsigned quality;      // CQ
    unsigned target;       // CBR, when present
    unsigned cvbrQuality;  // CVBR, when present
    unsigned ceiling;      // CVBR, when present
  };
  const Case cases[] = {
      {"cbr on old firmware",
       {{"ratecontrolmode", "cbr"}, {"bitrate", "4000000"}},
       true,
       SS::kCBR,
       true,
       false,
       5,
       4000},
      {"bitrate truncated to kbps",
       {{"ratecontrolmode", "cbr"}, {"bitrate", "1999"}},
       true,
       SS::kCBR,
       true,
       false,
       5,
       1},
      {"cvbr defaults", {{"ratecontrolmode", "cbr"}, {"cbr_quant", "1"}}, true, SS::kCVBR, false, true, 5, 0, 70, 2048},
      {"unknown mode keeps none",
       {{"ratecontrolmode", "abr"}, {"bitrate", "512000"}},
       true,
       SS::kNoMode,
       true,
       false,
       5,
       512},
      {"vbr with qvalue",
       {{"ratecontrolmode", "vbr"}, {"quant", "99"}, {"qvalue", "40"}},
       true,
       SS::kCQ,
       true,
       false,
       8,
       2048},
      {"vbr with qpercent",
       {{"ratecontrolmode", "vbr"}, {"quant", "0"}, {"qpercent", "95"}},
       true,
       SS::kCQ,
       true,
       false,
       10,
       2048},
      {"vbr without quant", {{"ratecontrolmode", "vbr"}}, true, SS::kCQ, true, false, 5, 2048},
      {"quant below 1 keeps", {{"ratecontrolmode", "vbr"}, {"quant", "-2"}}, true, SS::kCQ, true, false, 5, 2048},
      {"quant that is no number means qpercent",
       {{"ratecontrolmode", "vbr"}, {"quant", "x"}, {"qpercent", "51"}},
       true,
       SS::kCQ,
       true,
       false,
       6,
       2048},
      {"huge quant held",
       {{"ratecontrolmode", "vbr"}, {"quant", "99999999999"}},
       true,
       SS::kCQ,
       true,
       false,
       static_cast<unsigned>(QuantToQuality(2147483647)),
       2048},
      {"no mode parameter", {{"quant", "3"}, {"bitrate", "1000"}}, false, SS::kNoMode, false, false, 5},
  };
  for (const Case& c : cases) {
    VivotekStreamSettings s(nullptr, "StreamSettings");
    EXPECT_EQ(s.BuildRateControlModes(nullptr, Answer(c.answer), kStream, "h264"), c.result) << c.name;
    const SS::RateControlXMLClass& rc = *s.rateControl;
    EXPECT_EQ(rc.GetSelectedMode(), c.mode) << c.name;
    EXPECT_EQ(static_cast<bool>(rc.entry(SS::kCBR)), c.cbr) << c.name;
    EXPECT_EQ(static_cast<bool>(rc.entry(SS::kCVBR)), c.cvbr) << c.name;
    EXPECT_EQ(CqQuality(s), c.quality) << c.name;
    if (c.cbr) {
      EXPECT_EQ(rc.entry(SS::kCBR)->targetBitrate->value, c.target) << c.name;
    }
    if (c.cvbr) {
      EXPECT_EQ(rc.entry(SS::kCVBR)->qualityRange->value, c.cvbrQuality) << c.name;
      EXPECT_EQ(rc.entry(SS::kCVBR)->maximumBitrate->value, c.ceiling) << c.name;
    }
  }
}

TEST_F(VivotekStreamSettingsTest, ARebuildStartsCbrAndCvbrAfresh) {
  ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "cbr"}, {"bitrate", "4000000"}}),
                                             kStream, "h264"));
  // No mode parameter: CBR is gone; nothing else changes.
  EXPECT_FALSE(settings.BuildRateControlModes(nullptr, Answer({{"bitrate", "8000000"}}), kStream, "h264"));
  EXPECT_FALSE(control().entry(SS::kCBR));
  EXPECT_FALSE(control().entry(SS::kCVBR));
  EXPECT_EQ(CqQuality(settings), 5u);

  // An unknown mode keeps the mode of before, and its entry is made again with the camera's value.
  ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "cbr"}, {"bitrate", "4000000"}}),
                                             kStream, "h264"));
  ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "?"}, {"bitrate", "6000000"}}),
                                             kStream, "h264"));
  EXPECT_EQ(control().GetSelectedMode(), SS::kCBR);
  EXPECT_EQ(control().entry(SS::kCBR)->targetBitrate->value, 6000u);
}

TEST_F(VivotekStreamSettingsTest, CbrQuantOnceSeenStaysSeen) {
  ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "cbr"}, {"cbr_quant", "100"}}),
                                             kStream, "h264"));
  ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "cbr"}}), kStream, "h264"));
  EXPECT_TRUE(settings.hasCbrQuant);
  EXPECT_EQ(control().GetSelectedMode(), SS::kCVBR);
  EXPECT_FALSE(control().entry(SS::kCBR));
}

TEST_F(VivotekStreamSettingsTest, ReadHoldsAQualityThatTheQuantAlreadyShows) {
  struct Case {
    unsigned quality;
    const char* quant;
    unsigned after;
    bool changed;
  };
  const Case cases[] = {
      {3, "2", 3, false}, {4, "2", 4, false}, {5, "2", 3, true}, {10, "5", 10, false},
      {9, "5", 9, false}, {7, "1", 1, true},  {6, "0", 6, true},  // quant 0: the scale changes, no qpercent given
  };
  for (const Case& c : cases) {
    VivotekStreamSettings s(nullptr, "StreamSettings");
    ASSERT_TRUE(s.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "vbr"}}), kStream, "h264"));
    s.SetQuality(static_cast<int>(c.quality), kCodecH264);
    EXPECT_EQ(s.ReadRateControl(nullptr, Answer({{"quant", c.quant}}), kStream, kCodecH264), c.changed)
        << c.quality << " " << c.quant;
    EXPECT_EQ(CqQuality(s), c.after) << c.quality << " " << c.quant;
  }
}

TEST_F(VivotekStreamSettingsTest, TheQuantOf99SwitchesToQValueUntilTheCameraSaysOtherwise) {
  ASSERT_TRUE(
      settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "vbr"}, {"quant", "3"}}), kStream, "h264"));
  EXPECT_EQ(settings.qualityScale, QualityScale::Quant);
  EXPECT_TRUE(settings.ReadRateControl(nullptr, Answer({{"quant", "99"}, {"qvalue", "18"}}), kStream, kCodecH264));
  EXPECT_EQ(settings.qualityScale, QualityScale::QValue);
  EXPECT_EQ(CqQuality(settings), 4u);
  // No quant: the qvalue scale still reads qvalue.
  EXPECT_TRUE(settings.ReadRateControl(nullptr, Answer({{"qvalue", "51"}}), kStream, kCodecH264));
  EXPECT_EQ(CqQuality(settings), 10u);
  EXPECT_FALSE(settings.ReadRateControl(nullptr, Answer({{"qvalue", "50"}, {"qpercent", "1"}}), kStream, kCodecH264));
  // A scale change alone is a change.
  EXPECT_TRUE(settings.ReadRateControl(nullptr, Answer({{"quant", "100"}}), kStream, kCodecH264));
  EXPECT_EQ(settings.qualityScale, QualityScale::QPercent);
  EXPECT_EQ(CqQuality(settings), 10u);
  EXPECT_TRUE(settings.ReadRateControl(nullptr, Answer({{"qpercent", "23"}}), kStream, kCodecH264));
  EXPECT_EQ(CqQuality(settings), 3u);
  // On the quant scale, an answer without quant reads nothing.
  EXPECT_TRUE(settings.ReadRateControl(nullptr, Answer({{"quant", "4"}}), kStream, kCodecH264));
  EXPECT_FALSE(settings.ReadRateControl(nullptr, Answer({{"qvalue", "1"}, {"qpercent", "1"}}), kStream, kCodecH264));
}

TEST_F(VivotekStreamSettingsTest, ReadFollowsTheCamerasMode) {
  ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "vbr"}}), kStream, "h264"));
  EXPECT_TRUE(settings.ReadRateControl(nullptr, Answer({{"ratecontrolmode", "cbr"}, {"bitrate", "1000000"}}), kStream,
                                       kCodecH264));
  EXPECT_EQ(control().GetSelectedMode(), SS::kCBR);
  EXPECT_EQ(control().entry(SS::kCBR)->targetBitrate->value, 1000u);
  EXPECT_FALSE(settings.ReadRateControl(nullptr, Answer({{"ratecontrolmode", "cbr"}, {"bitrate", "1000999"}}), kStream,
                                        kCodecH264));
  EXPECT_FALSE(settings.ReadRateControl(nullptr, Answer({{"ratecontrolmode", "other"}}), kStream, kCodecH264));
  EXPECT_EQ(control().GetSelectedMode(), SS::kCBR);
  // Another codec's parameters are not this stream's.
  CameraParams mjpeg{{"videoin_c0_s0_mjpeg_ratecontrolmode", "vbr"}};
  EXPECT_FALSE(settings.ReadRateControl(nullptr, mjpeg, kStream, kCodecH264));
  EXPECT_TRUE(settings.ReadRateControl(nullptr, mjpeg, kStream, kCodecMjpeg));
  EXPECT_EQ(control().GetSelectedMode(), SS::kCQ);
}

TEST_F(VivotekStreamSettingsTest, AnInvalidCbrBitrateAsksTheCameraAgain) {
  ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "cbr"}, {"bitrate", "4000000"}}),
                                             kStream, "h264"));
  EXPECT_FALSE(settings.ReadRateControl(&connection, Answer({{"bitrate", "ERR_INVALID"}}), kStream, kCodecH264));
  EXPECT_EQ(control().entry(SS::kCBR)->targetBitrate->value, 4000u);
  EXPECT_EQ(connection.Take(), std::vector<std::string>{kRateControlQuery});
  EXPECT_FALSE(settings.ReadRateControl(nullptr, Answer({{"bitrate", "ERR_INVALID"}}), kStream, kCodecH264));
}

// A camera that never reports the bit rate is asked again three times in a row, and then left alone until it
// reports one.
TEST(VivotekStreamSettingsInvalidBitrate, AsksAgainAtMostThreeTimesInARow) {
  struct Case {
    const char* name;
    std::vector<const char*> bitrates;  // the "_bitrate" of each answer, in order
    std::size_t queries;
    unsigned bitrateKbps;  // the model's afterwards
  };
  const Case cases[] = {
      {"one invalid answer", {"ERR_INVALID"}, 1, 4000},
      {"three invalid answers", {"ERR_INVALID", "ERR_INVALID", "ERR_INVALID"}, 3, 4000},
      {"four invalid answers", {"ERR_INVALID", "ERR_INVALID", "ERR_INVALID", "ERR_INVALID"}, 3, 4000},
      {"ten invalid answers", std::vector<const char*>(10, "ERR_INVALID"), 3, 4000},
      {"a good answer starts again",
       {"ERR_INVALID", "ERR_INVALID", "ERR_INVALID", "ERR_INVALID", "3000000", "ERR_INVALID", "ERR_INVALID",
        "ERR_INVALID", "ERR_INVALID"},
       6,
       3000},
      {"a good answer between two", {"ERR_INVALID", "ERR_INVALID", "3000000", "ERR_INVALID", "ERR_INVALID"}, 4, 3000},
      // An answer without a bit rate is no answer to the question: it neither counts nor starts again.
      {"answers without a bit rate",
       {"ERR_INVALID", "ERR_INVALID", nullptr, "ERR_INVALID", nullptr, "ERR_INVALID"},
       3,
       4000},
  };
  for (const Case& c : cases) {
    VivotekStreamSettings settings{nullptr, "StreamSettings"};
    RequestQueue connection;
    ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "cbr"}, {"bitrate", "4000000"}}),
                                               kStream, "h264"));
    std::size_t queries = 0;
    for (const char* bitrate : c.bitrates) {
      const CameraParams answer = bitrate != nullptr ? Answer({{"bitrate", bitrate}}) : Answer({{"quant", "3"}});
      settings.ReadRateControl(&connection, answer, kStream, kCodecH264);
      for (const std::string& line : connection.Take()) {
        EXPECT_EQ(line, kRateControlQuery) << c.name;
        ++queries;
      }
    }
    EXPECT_EQ(queries, c.queries) << c.name;
    EXPECT_EQ(settings.rateControl->entry(SS::kCBR)->targetBitrate->value, c.bitrateKbps) << c.name;
  }
}

TEST_F(VivotekStreamSettingsTest, ReadCvbrValues) {
  ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "cbr"}, {"cbr_quant", "100"}}),
                                             kStream, "h264"));
  EXPECT_TRUE(settings.ReadRateControl(&connection, Answer({{"cbr_qpercent", "55"}}), kStream, kCodecH264));
  EXPECT_EQ(control().entry(SS::kCVBR)->qualityRange->value, 55u);
  EXPECT_EQ(control().entry(SS::kCVBR)->maximumBitrate->value, 2048u);
  EXPECT_FALSE(settings.ReadRateControl(&connection, Answer({{"cbr_qpercent", "55"}, {"bitrate", "2048000"}}), kStream,
                                        kCodecH264));
  // Here "ERR_INVALID" is no number: 0, and nothing is asked.
  EXPECT_TRUE(settings.ReadRateControl(&connection, Answer({{"bitrate", "ERR_INVALID"}}), kStream, kCodecH264));
  EXPECT_EQ(control().entry(SS::kCVBR)->maximumBitrate->value, 0u);
  EXPECT_EQ(connection.Take(), std::vector<std::string>{});
}

TEST_F(VivotekStreamSettingsTest, WithoutTheCqQualityTheQualityStepsDoNothing) {
  ASSERT_TRUE(settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "vbr"}}), kStream, "h264"));
  control().entry(SS::kCQ)->qualityRange.reset();
  EXPECT_FALSE(settings.ReadRateControl(nullptr, Answer({{"quant", "99"}, {"qvalue", "3"}}), kStream, kCodecH264));
  EXPECT_EQ(settings.qualityScale, QualityScale::Quant);
  EXPECT_EQ(settings.GetQuality(kCodecH264), -1);
  settings.SetQuality(3, kCodecH264);
  control().entry(SS::kCQ).reset();
  EXPECT_EQ(settings.GetQuality(kCodecH264), -1);
  EXPECT_TRUE(
      settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "vbr"}, {"quant", "2"}}), kStream, "h264"));
}

TEST_F(VivotekStreamSettingsTest, QualityForTheHostAndByMode) {
  HostCapture host;
  EXPECT_EQ(settings.GetQuality(kCodecMjpeg), 5);
  settings.SetQuality(9, kCodecMjpeg);
  EXPECT_EQ(settings.GetQuality(kCodecMjpeg), 9);
  EXPECT_EQ(settings.GetModeQuality(kCodecMjpeg), 9);
  settings.SetQuality(2, kCodecH264);  // no mode selected: nothing
  EXPECT_EQ(CqQuality(settings), 5u);

  ASSERT_TRUE(
      settings.BuildRateControlModes(nullptr, Answer({{"ratecontrolmode", "vbr"}, {"quant", "4"}}), kStream, "h264"));
  EXPECT_EQ(settings.GetModeQuality(kCodecH264), 8);
  settings.SetQuality(2, kCodecH264);
  EXPECT_EQ(settings.GetQuality(kCodecH264), 2);
  EXPECT_EQ(settings.GetModeQuality(kCodecH264), 2);

  ASSERT_TRUE(settings.BuildRateControlModes(
      nullptr, Answer({{"ratecontrolmode", "cbr"}, {"cbr_quant", "100"}, {"cbr_qpercent", "65"}}), kStream, "h264"));
  EXPECT_EQ(settings.GetModeQuality(kCodecH265), 65);
  control().entry(SS::kCVBR)->qualityRange.reset();
  EXPECT_EQ(settings.GetModeQuality(kCodecH265), 8);
  EXPECT_TRUE(host.Logs().empty());

  control().SelectMode(SS::kNoMode);
  EXPECT_EQ(settings.GetModeQuality(kCodecH264), 8);
  EXPECT_EQ(host.Logs(),
            std::vector<std::string>{"StreamSettings: Quality not supported in this Bitrate Control mode."});
}

TEST(AsVivotekSettingsTest, OnlyThisClass) {
  boost::shared_ptr<SS::StreamSettings> vivotek(new VivotekStreamSettings(nullptr, "StreamSettings"));
  boost::shared_ptr<SS::StreamSettings> base(new SS::StreamSettings("StreamSettings"));
  EXPECT_EQ(AsVivotekSettings(vivotek), vivotek.get());
  EXPECT_EQ(AsVivotekSettings(base), nullptr);
  EXPECT_EQ(AsVivotekSettings(boost::shared_ptr<SS::StreamSettings>()), nullptr);
}

}  // namespace
}  // namespace corvane::test
