// Host changes to a stream's rate control and the exact camera parameters they produce.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <boost/lexical_cast.hpp>

#include "camera/settings/settings_fixture.h"
#include "camera/settings/vivotek_stream_settings.h"

namespace corvane::test {
namespace {

constexpr ChannelStream kStream{1, 2};
// Must name the same channel and stream as kStream, since the camera's answers and the expected
// pairs are both built from it.
constexpr const char* kPrefix = "videoin_c1_s2_h264_";

using Answer = std::initializer_list<std::pair<const char*, const char*>>;

// A stream as the camera's answer builds it; `quality` (when not 0) then replaces the CQ quality.
std::unique_ptr<VivotekStreamSettings> Stream(Answer answer, unsigned quality = 0) {
  auto settings = std::make_unique<VivotekStreamSettings>(nullptr, "StreamSettings");
  CameraParams params;
  for (const auto& [word, value] : answer) params[std::string(kPrefix) + word] = value;
  EXPECT_TRUE(settings->BuildRateControlModes(nullptr, params, kStream, "h264"));
  // Lets a test start from a quality that the camera's answer cannot produce: a quant of 3 is
  // built as quality 6, and this puts 3 in its place. The stream needs a CQ entry with a range
  // quality for it.
  if (quality != 0) settings->rateControl->entry(SS::kCQ)->qualityRange->value = quality;
  return settings;
}

// The caller has to keep the returned document alive while its root is in use. A temporary is
// enough within one call expression.
std::unique_ptr<TiXmlDocument> HostSettings(const std::string& rateControl) {
  return ParseXml("<StreamSettings><RateControl>" + rateControl + "</RateControl></StreamSettings>");
}

// The pairs with the stream's prefix written before each name.
std::string Pairs(std::initializer_list<const char*> pairs) {
  std::string text;
  // Joins the pairs with an ampersand and puts none in front of the first, which is the form
  // TakePending returns.
  for (const char* pair : pairs) text += (text.empty() ? "" : "&") + std::string(kPrefix) + pair;
  return text;
}

// An Answer does not own its pairs: copying one into a table row copies a view of the same array.
// These arrays live as long as the constants, so the rows can refer to them.
const Answer kCqQuant3 = {{"ratecontrolmode", "vbr"}, {"quant", "3"}};  // quality 6, quant scale, CBR entry
const Answer kCqQValue = {{"ratecontrolmode", "vbr"}, {"quant", "99"}, {"qvalue", "12"}};           // quality 3
const Answer kCqQPercent = {{"ratecontrolmode", "vbr"}, {"quant", "0"}, {"qpercent", "23"}};        // quality 3
// The camera counts bits per second and the model kilobits, so 4000000 here is a TargetBitrate of
// 4000 in the host's XML.
const Answer kCbr4000 = {{"ratecontrolmode", "cbr"}, {"bitrate", "4000000"}};                       // old firmware
const Answer kCvbr70 = {{"ratecontrolmode", "cbr"}, {"cbr_quant", "100"}, {"cbr_qpercent", "70"}};  // 2048 kbps

// The two results answer different questions. The return value tells that the host's settings
// differ from the model or were forced; changed tells that a camera parameter came out of it. They
// part in the row that goes from quality 3 to 4: both have the same quant, so the call returns
// true with changed false and no pairs.
TEST(RateControlSetParamTest, HostChangesGiveExactlyTheseParameters) {
  struct Case {
    const char* name;
    Answer camera;
    unsigned quality;
    const char* host;
    bool force;
    std::string pairs;
    bool result;
    bool changed;
  };
  // On the quant scale two qualities share a step: 5 and 6 both give 3. The qpercent scale moves
  // 11 per step, so 3 is 23 and 7 is 67, and 11 runs on to 111. A mode change sends the mode first
  // and then the new mode's value even if that is unchanged, as with 2048. If the host's mode has
  // no entry in the stream, an empty mode is sent. Bit rates are multiplied by 1000 in more than
  // 32 bits: 4294967295 becomes 4294967295000.
  const Case cases[] = {
      {"CQ to CBR", kCqQuant3, 0, R"(<CBR Selected="1"><TargetBitrate Value="4000"/></CBR>)", false,
       Pairs({"ratecontrolmode=cbr", "bitrate=4000000"}), true, true},
      {"CQ to CBR sends an unchanged bit rate", kCqQuant3, 0,
       R"(<CBR Selected="1"><TargetBitrate Value="2048"/></CBR>)", false,
       Pairs({"ratecontrolmode=cbr", "bitrate=2048000"}), true, true},
      {"quality on the quant scale", kCqQuant3, 0, R"(<CQ Selected="1"><Quality Value="10"/></CQ>)", false,
       Pairs({"quant=5"}), true, true},
      {"quality that the quant shows alike", kCqQuant3, 3, R"(<CQ Selected="1"><Quality Value="4"/></CQ>)", false, "",
       true, false},
      {"quality on the qvalue scale", kCqQValue, 0, R"(<CQ Selected="1"><Quality Value="4"/></CQ>)", false,
       Pairs({"qvalue=18"}), true, true},
      {"quality on the qpercent scale", kCqQPercent, 0, R"(<CQ Selected="1"><Quality Value="7"/></CQ>)", false,
       Pairs({"qpercent=67"}), true, true},
      {"quality 0 is not clamped", kCqQPercent, 0, R"(<CQ Selected="1"><Quality Value="0"/></CQ>)", false,
       Pairs({"qpercent=-9"}), true, true},
      {"quality 11 is not clamped", kCqQPercent, 0, R"(<CQ Selected="1"><Quality Value="11"/></CQ>)", false,
       Pairs({"qpercent=111"}), true, true},
      {"huge quality is held", kCqQValue, 0, R"(<CQ Selected="1"><Quality Value="4294967295"/></CQ>)", false,
       Pairs({"qvalue=2147483647"}), true, true},
      {"same quality", kCqQuant3, 0, R"(<CQ Selected="1"><Quality Value="6"/></CQ>)", false, "", false, false},
      {"same quality forced", kCqQuant3, 0, R"(<CQ Selected="1"><Quality Value="6"/></CQ>)", true, Pairs({"quant=3"}),
       true, true},
      {"CBR to CQ sends the quality", kCbr4000, 0, R"(<CQ Selected="1"><Quality Value="5"/></CQ>)", false,
       Pairs({"ratecontrolmode=vbr", "quant=3"}), true, true},
      {"CBR bit rate", kCbr4000, 0, R"(<CBR Selected="1"><TargetBitrate Value="6000"/></CBR>)", false,
       Pairs({"bitrate=6000000"}), true, true},
      {"CBR bit rate unchanged", kCbr4000, 0, R"(<CBR Selected="1"><TargetBitrate Value="4000"/></CBR>)", false, "",
       false, false},
      {"CBR bit rate beyond 32 bits", kCbr4000, 0, R"(<CBR Selected="1"><TargetBitrate Value="4294967295"/></CBR>)",
       false, Pairs({"bitrate=4294967295000"}), true, true},
      {"CVBR quality", kCvbr70, 0, R"(<CVBR Selected="1"><Quality Value="60"/></CVBR>)", false,
       Pairs({"cbr_quant=100", "cbr_qpercent=60"}), true, true},
      {"CVBR ceiling", kCvbr70, 0, R"(<CVBR Selected="1"><Quality Value="70"/><MaximumBitrate Value="5000"/></CVBR>)",
       false, Pairs({"bitrate=5000000"}), true, true},
      {"CVBR both", kCvbr70, 0, R"(<CVBR Selected="1"><Quality Value="1"/><MaximumBitrate Value="20"/></CVBR>)", false,
       Pairs({"cbr_quant=100", "cbr_qpercent=1", "bitrate=20000"}), true, true},
      {"CVBR without a host quality", kCvbr70, 0, R"(<CVBR Selected="1"><MaximumBitrate Value="2048"/></CVBR>)", false,
       "", false, false},
      {"CQ to CVBR", kCqQuant3, 0, R"(<CVBR Selected="1"><Quality Value="60"/></CVBR>)", false,
       Pairs({"ratecontrolmode="}), true, true},  // the stream has no CVBR entry: no mode is left selected
      {"host selects MINMAX", kCqQuant3, 0, R"(<MINMAX Selected="1"><MinimumBitrate Value="1"/></MINMAX>)", false,
       Pairs({"ratecontrolmode="}), true, true},
      {"host selects nothing", kCqQuant3, 0, R"(<CQ><Quality Value="4"/></CQ>)", false, Pairs({"ratecontrolmode="}),
       true, true},
      {"mode and values of other modes are not looked at", kCqQuant3, 0,
       R"(<CQ Selected="1" Default="1"><Quality Value="6"/></CQ><CBR><TargetBitrate Value="9"/></CBR>)", false, "",
       false, false},
  };
  for (const Case& c : cases) {
    auto settings = Stream(c.camera, c.quality);
    auto host = HostSettings(c.host);
    RequestQueue connection;
    // Starts as the opposite of what is expected, so a call that forgets to write the flag fails
    // in rows of either kind.
    bool changed = !c.changed;
    EXPECT_EQ(
        settings->BuildRateControlSetParam(&connection, kStream, kCodecH264, host->RootElement(), c.force, changed),
        c.result)
        << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
    // The pairs must be waiting in the connection, complete and in order. The next check shows
    // that no request has gone out.
    EXPECT_EQ(connection.TakePending(), c.pairs) << c.name;
    EXPECT_EQ(connection.Take(), std::vector<std::string>{}) << c.name;  // the caller sends
  }
}

// From quality 3 to 4 the camera needs no parameter, yet the model must store the 4. Otherwise
// GetQuality would go on reporting the old value to the host.
TEST(RateControlSetParamTest, TheModelTakesTheHostsValues) {
  auto settings = Stream(kCqQuant3, 3);
  auto host = HostSettings(R"(<CQ Selected="1"><Quality Value="4"/></CQ>)");
  bool changed = true;
  EXPECT_TRUE(settings->BuildRateControlSetParam(nullptr, kStream, kCodecH264, host->RootElement(), false, changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(settings->GetQuality(kCodecH264), 4);

  auto cbr = HostSettings(R"(<CBR Selected="1" Default="1"><TargetBitrate Value="3000" Min="1" Max="9"/></CBR>)");
  EXPECT_TRUE(settings->BuildRateControlSetParam(nullptr, kStream, kCodecH264, cbr->RootElement(), false, changed));
  EXPECT_TRUE(changed);
  const SS::RateControlXMLClass& own = *settings->rateControl;
  EXPECT_EQ(own.GetSelectedMode(), SS::kCBR);
  EXPECT_EQ(own.entry(SS::kCBR)->targetBitrate->value, 3000u);
  // Only the value is taken over: the stream's bounds and flags stay its own.
  EXPECT_EQ(own.entry(SS::kCBR)->targetBitrate->min, 20u);
  EXPECT_EQ(own.entry(SS::kCBR)->targetBitrate->max, 40000u);
  EXPECT_EQ(own.entry(SS::kCBR)->isDefault, SS::kFlagNeverSet);
}

// A null connection leaves out the queueing and nothing else. Two streams are built because the
// call alters the model, so a second call on the same one would find the host's values already in
// place.
TEST(RateControlSetParamTest, WithoutConnectionTheModelAndFlagsChangeAlike) {
  const char* host = R"(<CBR Selected="1"><TargetBitrate Value="4000"/></CBR>)";
  auto withConnection = Stream(kCqQuant3);
  auto without = Stream(kCqQuant3);
  RequestQueue connection;
  bool changedWith = false;
  bool changedWithout = false;
  const bool resultWith = withConnection->BuildRateControlSetParam(
      &connection, kStream, kCodecH264, HostSettings(host)->RootElement(), false, changedWith);
  const bool resultWithout = without->BuildRateControlSetParam(
      nullptr, kStream, kCodecH264, HostSettings(host)->RootElement(), false, changedWithout);
  EXPECT_EQ(resultWith, resultWithout);
  EXPECT_EQ(changedWith, changedWithout);
  TiXmlElement a("Channel");
  TiXmlElement b("Channel");
  SS::StreamSettings::WriteRateControlXml(*withConnection, &a);
  SS::StreamSettings::WriteRateControlXml(*without, &b);
  EXPECT_EQ(PrintXml(a), PrintXml(b));
  // The comparison above would also hold if neither call had done anything, so this makes sure
  // that the new mode and bit rate really arrived.
  EXPECT_NE(PrintXml(a).find(R"(<CBR Selected="1"><TargetBitrate Value="4000")"), std::string::npos);
}

// For MJPEG the host's CQ quality goes to mjpegQuality, and the CQ entry keeps its 6. GetQuality
// picks between the two by codec. The quant scale is the usual one: 9 gives 5.
TEST(RateControlSetParamTest, AnMjpegStreamKeepsItsQualityApart) {
  auto settings = Stream({{"ratecontrolmode", "vbr"}, {"quant", "3"}});
  RequestQueue connection;
  bool changed = false;
  auto host = HostSettings(R"(<CQ Selected="1"><Quality Value="9"/></CQ>)");
  // The stream's parameters are named for its codec; the state was built for H.264's, which is no matter here.
  EXPECT_TRUE(
      settings->BuildRateControlSetParam(&connection, kStream, kCodecMjpeg, host->RootElement(), false, changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(connection.TakePending(), "videoin_c1_s2_mjpeg_quant=5");
  EXPECT_EQ(settings->mjpegQuality, 9);
  EXPECT_EQ(settings->rateControl->entry(SS::kCQ)->qualityRange->value, 6u);
  EXPECT_EQ(settings->GetQuality(kCodecMjpeg), 9);
}

// A rate control from which no variable can be read counts as absent, even when its CQ is marked
// as selected. The selected mode then stays as it was, unlike the row above in which a readable CQ
// without Selected clears it. The flag is still written, as false.
TEST(RateControlSetParamTest, NoRateControlChangesNothing) {
  for (const char* xml : {"<StreamSettings/>", "<StreamSettings><RateControl/></StreamSettings>",
                          R"(<StreamSettings><RateControl><CQ Selected="1"/></RateControl></StreamSettings>)"}) {
    auto settings = Stream(kCqQuant3);
    RequestQueue connection;
    bool changed = true;
    EXPECT_FALSE(settings->BuildRateControlSetParam(&connection, kStream, kCodecH264, ParseXml(xml)->RootElement(),
                                                    false, changed))
        << xml;
    EXPECT_FALSE(changed) << xml;
    EXPECT_EQ(connection.TakePending(), "") << xml;
    EXPECT_EQ(settings->rateControl->GetSelectedMode(), SS::kCQ) << xml;
  }
  auto settings = Stream(kCqQuant3);
  bool changed = true;
  EXPECT_FALSE(settings->BuildRateControlSetParam(nullptr, kStream, kCodecH264, nullptr, false, changed));
}

// The host's XML is read as a whole before the model or the queue is touched. The unreadable Min
// therefore stops the call with CQ still selected and nothing pending, although the host's bounds
// would not have been taken over anyway.
TEST(RateControlSetParamTest, ABadBoundIsThrownBeforeAnythingIsTaken) {
  auto settings = Stream(kCqQuant3);
  RequestQueue connection;
  bool changed = false;
  auto host = HostSettings(R"(<CBR Selected="1"><TargetBitrate Value="4000" Min="-"/></CBR>)");
  EXPECT_THROW(
      settings->BuildRateControlSetParam(&connection, kStream, kCodecH264, host->RootElement(), false, changed),
      boost::bad_lexical_cast);
  EXPECT_EQ(settings->rateControl->GetSelectedMode(), SS::kCQ);
  EXPECT_FALSE(connection.HasPendingParams());
}

}  // namespace
}  // namespace corvane::test
