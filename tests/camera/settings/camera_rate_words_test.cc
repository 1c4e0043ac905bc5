// The camera's words and scales for rate control: codec words, quality conversions, parameter names.
#include "camera/settings/camera_rate_words.h"

#include <gtest/gtest.h>

#include <limits>

#include "camera/settings/vivotek_stream_settings.h"

namespace corvane::test {
namespace {

TEST(QualityScaleTest, QualityToEachCameraScale) {
  struct Row {
    int quality;
    int quant;
    int qvalue;
    int qpercent;
  };
  const Row rows[] = {
      {1, 1, 1, 1},   {2, 1, 7, 12},    {3, 2, 12, 23}, {4, 2, 18, 34},
      {5, 3, 23, 45}, {6, 3, 29, 56},   {7, 4, 34, 67}, {8, 4, 40, 78},
      {9, 5, 45, 89}, {10, 5, 51, 100}, {0, 1, -4, -9}, {11, 5, 57, 111},  // outside the scale: no clamping
  };
  for (const Row& row : rows) {
    EXPECT_EQ(QualityToQuant(row.quality), row.quant) << row.quality;
    EXPECT_EQ(QualityToQValue(row.quality), row.qvalue) << row.quality;
    EXPECT_EQ(QualityToQPercent(row.quality), row.qpercent) << row.quality;
    EXPECT_EQ(QualityToScale(QualityScale::Quant, row.quality), row.quant);
    EXPECT_EQ(QualityToScale(QualityScale::QValue, row.quality), row.qvalue);
    EXPECT_EQ(QualityToScale(QualityScale::QPercent, row.quality), row.qpercent);
  }
}

TEST(QualityScaleTest, EachCameraScaleBackToQuality) {
  const int fromQuant[] = {1, 3, 6, 8, 10};
  for (int quant = 1; quant <= 5; ++quant) {
    EXPECT_EQ(QuantToQuality(quant), fromQuant[quant - 1]) << quant;
    EXPECT_EQ(ScaleToQuality(QualityScale::Quant, quant), fromQuant[quant - 1]) << quant;
  }
  // The first camera value that gives each quality 1..10, up to the scale's top.
  struct Scale {
    const char* name;
    std::int32_t (*toQuality)(std::int64_t);
    QualityScale scale;
    int firsts[10];
    int top;
  };
  const Scale scales[] = {
      {"qvalue", QValueToQuality, QualityScale::QValue, {1, 4, 10, 15, 21, 26, 32, 38, 43, 49}, 51},
      {"qpercent", QPercentToQuality, QualityScale::QPercent, {1, 7, 18, 29, 40, 51, 62, 73, 84, 95}, 100},
  };
  for (const Scale& s : scales) {
    int quality = 0;
    for (int value = 1; value <= s.top; ++value) {
      if (quality < 10 && value == s.firsts[quality]) ++quality;
      EXPECT_EQ(s.toQuality(value), quality) << s.name << " " << value;
      EXPECT_EQ(ScaleToQuality(s.scale, value), quality) << s.name << " " << value;
    }
  }
  EXPECT_EQ(QPercentToQuality(200), 19);
}

TEST(QualityScaleTest, ValuesBeyondAnyScaleAreHeldToTheIntegerRange) {
  // Under the sanitizers an unheld conversion would stop the test.
  constexpr std::int64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(QualityToQValue(kU32Max), kMax);
  EXPECT_EQ(QualityToQPercent(kU32Max), kMax);
  EXPECT_NEAR(QualityToQuant(kU32Max), 1908874354.0, 100.0);  // within the range: converted as it is
  EXPECT_EQ(QuantToQuality(std::numeric_limits<std::int32_t>::min()), kMin);
  EXPECT_EQ(QValueToQuality(std::numeric_limits<std::int64_t>::max()), kMax);
  EXPECT_EQ(MapRange(5, {1.0f, 1.0f}, kQualityRange), kMax);  // an empty range divides by zero: infinity
  EXPECT_EQ(MapRange(1, {1.0f, 1.0f}, kQualityRange), 0);     // and 0/0: NaN
}

TEST(QualityScaleTest, TheCameraQuantNamesItsScale) {
  struct Case {
    std::int32_t quant;
    QualityScale scale;
  };
  const Case cases[] = {
      {0, QualityScale::QPercent}, {100, QualityScale::QPercent}, {99, QualityScale::QValue}, {1, QualityScale::Quant},
      {5, QualityScale::Quant},    {-3, QualityScale::Quant},     {101, QualityScale::Quant},
  };
  for (const Case& c : cases) EXPECT_EQ(QualityScaleOfQuant(c.quant), c.scale) << c.quant;
  EXPECT_EQ(QualityParamOf(QualityScale::Quant), StreamParam::Quant);
  EXPECT_EQ(QualityParamOf(QualityScale::QValue), StreamParam::QValue);
  EXPECT_EQ(QualityParamOf(QualityScale::QPercent), StreamParam::QPercent);
}

TEST(CameraRateWordsTest, WordsBothWays) {
  struct Case {
    std::int32_t id;
    const char* word;
  };
  const Case cases[] = {{5, "h264"}, {6, "h265"}, {4, "mpeg4"}, {0, "mjpeg"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(CgiCodecName(c.id), c.word);
    EXPECT_EQ(CgiCodecId(c.word), c.id);
  }
  for (std::int32_t other : {-1, 1, 3, 7, 1000}) EXPECT_STREQ(CgiCodecName(other), "mjpeg") << other;
  for (const char* other : {"H264", "jpeg", "", "h264 "}) EXPECT_EQ(CgiCodecId(other), -1) << other;
}

TEST(CameraRateWordsTest, ModeNames) {
  EXPECT_STREQ(RateControlModeText(SS::kCQ), "vbr");
  EXPECT_STREQ(RateControlModeText(SS::kCBR), "cbr");
  EXPECT_STREQ(RateControlModeText(SS::kCVBR), "cbr");
  EXPECT_EQ(RateControlModeText(SS::kMinMax), nullptr);
  EXPECT_EQ(RateControlModeText(SS::kNoMode), nullptr);
}

TEST(StreamParamNameTest, NamesOfOneStream) {
  EXPECT_EQ(StreamParamPrefix({0, 1}, "h264"), "videoin_c0_s1_h264");
  EXPECT_EQ(StreamParamName({3, 0}, "h265", StreamParam::CbrQPercent), "videoin_c3_s0_h265_cbr_qpercent");
  EXPECT_EQ(VivotekStreamSettings::BuildRateControlQuery(0, 1, 5),
            "GET /cgi-bin/admin/getparam.cgi?videoin_c0_s1_h264_ratecontrolmode&videoin_c0_s1_h264_quant"
            "&videoin_c0_s1_h264_qvalue&videoin_c0_s1_h264_qpercent&videoin_c0_s1_h264_cbr_quant"
            "&videoin_c0_s1_h264_cbr_qpercent&videoin_c0_s1_h264_bitrate&videoin_c0_s1_h264_maxvbrbitrate");
  EXPECT_EQ(VivotekStreamSettings::BuildRateControlQuery(-1, 2, 42).substr(0, 59),
            "GET /cgi-bin/admin/getparam.cgi?videoin_c-1_s2_mjpeg_rateco");
}

}  // namespace
}  // namespace corvane::test
