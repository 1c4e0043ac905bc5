// The rate-control model: its host XML subtree written and read, mode selection, and the small helpers.
#include "camera/settings/rate_control.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <boost/lexical_cast.hpp>
#include <cmath>
#include <limits>

#include "camera/settings/settings_fixture.h"

namespace corvane::test {
namespace {

using SS::BitrateXmlClass;
using SS::RangeVariable;
using SS::RateControlXMLClass;
using SS::StreamSettings;

// The presence flags of a range whose Min and Max are to be written. With kCreated alone the
// bounds are held but left out.
constexpr std::uint16_t kBounds = SS::kCreated | SS::kMinPresent | SS::kMaxPresent;

boost::shared_ptr<StreamSettings> Settings() {
  boost::shared_ptr<StreamSettings> settings(new StreamSettings("StreamSettings"));
  settings->rateControl.reset(new RateControlXMLClass("RateControl"));
  return settings;
}

// Gives the text of what was added below the channel, so an empty string means that not even the
// StreamSettings element was created.
std::string Written(const boost::shared_ptr<StreamSettings>& settings) {
  TiXmlElement channel("Channel");
  StreamSettings::WriteRateControlXml(settings, &channel);
  return Children(channel);
}

// The entries are made in the order CVBR, CQ, CBR and must come out as CQ, CBR, CVBR. A flag is
// written only when it is kFlagSet; clear and never set both leave the attribute out. CQ has no
// bound flags, so its 1 and 10 do not appear.
TEST(RateControlWriteTest, WritesSelectedAndDefaultEntriesInModeOrder) {
  auto settings = Settings();
  RateControlXMLClass& control = *settings->rateControl;
  control.MakeEntry(SS::kCVBR).maximumBitrate.reset(
      new RangeVariable<unsigned>("MaximumBitrate", 3000, 20, 40000, kBounds));
  control.MakeEntry(SS::kCQ).qualityRange.reset(new RangeVariable<unsigned>("Quality", 6, 1, 10, SS::kCreated));
  control.MakeEntry(SS::kCBR).targetBitrate.reset(
      new RangeVariable<unsigned>("TargetBitrate", 2048, 20, 40000, kBounds));
  control.SelectMode(SS::kCQ);
  control.entry(SS::kCBR)->isDefault = SS::kFlagSet;
  control.entry(SS::kCVBR)->isDefault = SS::kFlagNeverSet;
  EXPECT_EQ(Written(settings),
            "<StreamSettings><RateControl>"
            R"(<CQ Selected="1"><Quality Value="6" /></CQ>)"
            R"(<CBR Default="1"><TargetBitrate Value="2048" Min="20" Max="40000" /></CBR>)"
            R"(<CVBR><MaximumBitrate Value="3000" Min="20" Max="40000" /></CVBR>)"
            "</RateControl></StreamSettings>");
}

// CQ is selected but has no variable, so its element is dropped and the selection with it. A
// variable made from a name alone does count, and is written with its value of 0.
TEST(RateControlWriteTest, EntriesWithoutVariablesAreLeftOut) {
  auto settings = Settings();
  RateControlXMLClass& control = *settings->rateControl;
  control.MakeEntry(SS::kCQ);
  control.MakeEntry(SS::kCBR).targetBitrate.reset(new RangeVariable<unsigned>("TargetBitrate"));
  control.SelectMode(SS::kCQ);
  EXPECT_EQ(Written(settings),
            R"(<StreamSettings><RateControl><CBR><TargetBitrate Value="0" /></CBR></RateControl></StreamSettings>)");

  // With its last writable entry gone the subtree vanishes as a whole: no empty RateControl or
  // StreamSettings is left behind. Missing settings and a missing rate control end the same way.
  control.entry(SS::kCBR)->enabled = false;  // a disabled entry is not written
  EXPECT_EQ(Written(settings), "");
  EXPECT_EQ(Written(Settings()), "");
  EXPECT_EQ(Written(boost::shared_ptr<StreamSettings>()), "");
  auto bare = Settings();
  bare->rateControl.reset();
  EXPECT_EQ(Written(bare), "");
  EXPECT_FALSE(StreamSettings::WriteRateControlXml(*settings, nullptr));
}

TEST(RateControlWriteTest, BothQualityFormsStepFormFirst) {
  auto settings = Settings();
  BitrateXmlClass& cq = settings->rateControl->MakeEntry(SS::kCQ);
  cq.qualityRange.reset(new RangeVariable<unsigned>("Quality", 5, 1, 10, kBounds));
  cq.qualityStep.reset(new SS::StepVariable<std::string>("Quality"));
  cq.qualityStep->value = "high";
  cq.qualityStep->steps = {"low", "high"};
  // The steps are assigned directly and not through SetSteps, so their flag has to be added by
  // hand. Adding it keeps the flag set on construction.
  cq.qualityStep->presence |= SS::kStepsPresent;
  EXPECT_EQ(Written(settings),
            "<StreamSettings><RateControl><CQ>"
            R"(<Quality Value="high" Steps="low,high" />)"
            R"(<Quality Value="5" Min="1" Max="10" />)"
            "</CQ></RateControl></StreamSettings>");
}

// Only the first character decides: "10" and "1x" set a flag, while "01" does not. An absent
// attribute reads as kFlagClear, so after a read the two flags no longer say kFlagNeverSet.
TEST(RateControlReadTest, SelectedAndDefaultTakeTextsThatBeginWithOne) {
  struct Case {
    const char* attributes;
    std::uint32_t selected;
    std::uint32_t isDefault;
  };
  const Case cases[] = {
      {R"(Selected="1")", SS::kFlagSet, SS::kFlagClear},
      {R"(Selected="10" Default="1x")", SS::kFlagSet, SS::kFlagSet},
      {R"(Selected="0" Default="01")", SS::kFlagClear, SS::kFlagClear},
      {R"(Selected="yes" Default="")", SS::kFlagClear, SS::kFlagClear},
      {"", SS::kFlagClear, SS::kFlagClear},
  };
  for (const Case& c : cases) {
    auto document = ParseXml(std::string("<StreamSettings><RateControl><CBR ") + c.attributes +
                             R"(><TargetBitrate Value="9"/></CBR></RateControl></StreamSettings>)");
    StreamSettings settings;
    ASSERT_TRUE(StreamSettings::ReadRateControlXml(document->RootElement(), settings)) << c.attributes;
    const auto& cbr = settings.rateControl->entry(SS::kCBR);
    ASSERT_TRUE(cbr) << c.attributes;
    EXPECT_EQ(cbr->selected, c.selected) << c.attributes;
    EXPECT_EQ(cbr->isDefault, c.isDefault) << c.attributes;
    EXPECT_EQ(cbr->name, "CBR");
    EXPECT_EQ(cbr->targetBitrate->value, 9u);
  }
}

// The text has to be in the writer's own form for this comparison: entries in mode order, Value
// before Min and Max, and a blank before each closing slash.
TEST(RateControlReadTest, ReadsTheWholeSubtreeBack) {
  const char* xml =
      "<StreamSettings><RateControl>"
      R"(<CQ Selected="1"><Quality Value="6" /></CQ>)"
      R"(<CBR Default="1"><TargetBitrate Value="2048" Min="20" Max="40000" /></CBR>)"
      R"(<MINMAX><MinimumBitrate Value="100" /><MaximumBitrate Value="900" /></MINMAX>)"
      R"(<CVBR><Quality Value="60" /><MaximumBitrate Value="3000" Min="20" Max="40000" /></CVBR>)"
      "</RateControl></StreamSettings>";
  auto document = ParseXml(xml);
  auto settings = Settings();
  ASSERT_TRUE(StreamSettings::ReadRateControlXml(document->RootElement(), settings));
  EXPECT_EQ(settings->rateControl->GetSelectedMode(), SS::kCQ);
  // What was read is written back as it came, except that the flags of 0 are not written.
  EXPECT_EQ(Written(settings), xml);
}

// The host's CQ element holds no variable, so the entry that existed before is removed and its
// quality of 5 is lost. The read still succeeds because CBR gave something.
TEST(RateControlReadTest, AnEntryWithoutVariablesIsRemoved) {
  auto settings = Settings();
  settings->rateControl->MakeEntry(SS::kCQ).qualityRange.reset(
      new RangeVariable<unsigned>("Quality", 5, 1, 10, SS::kCreated));
  auto document = ParseXml(
      R"(<StreamSettings><RateControl><CQ Selected="1"/><CBR><TargetBitrate Value="1"/></CBR></RateControl></StreamSettings>)");
  EXPECT_TRUE(StreamSettings::ReadRateControlXml(document->RootElement(), settings));
  EXPECT_FALSE(settings->rateControl->entry(SS::kCQ));
  EXPECT_TRUE(settings->rateControl->entry(SS::kCBR));
}

// Both forms look at the same first element. The step form accepts "high" as text, while the range
// form cannot convert it and does not go on to the second Quality, whose 5 would have fitted.
TEST(RateControlReadTest, OnlyTheFirstQualityOfEachFormIsRead) {
  // The range read takes the first "Quality" whatever its form: a text value fails and empties the range slot.
  auto document =
      ParseXml(R"(<StreamSettings><RateControl><CQ><Quality Value="high" Steps="low,high"/><Quality Value="5"/></CQ>)"
               "</RateControl></StreamSettings>");
  StreamSettings settings;
  ASSERT_TRUE(StreamSettings::ReadRateControlXml(document->RootElement(), settings));
  const auto& cq = settings.rateControl->entry(SS::kCQ);
  EXPECT_FALSE(cq->qualityRange);
  ASSERT_TRUE(cq->qualityStep);
  EXPECT_EQ(cq->qualityStep->value, "high");
}

// What happens to the rate control on failure depends on who made it. One made by the read is
// removed; one that was there before must remain the same object, which the pointer comparison
// checks. A CQ placed directly under StreamSettings is not looked at.
TEST(RateControlReadTest, ARateControlThatYieldsNothing) {
  const char* empty = "<StreamSettings><RateControl><CQ Selected=\"1\"/></RateControl></StreamSettings>";
  auto document = ParseXml(empty);
  StreamSettings fresh;
  EXPECT_FALSE(StreamSettings::ReadRateControlXml(document->RootElement(), fresh));
  EXPECT_FALSE(fresh.rateControl);  // the one the read made is removed again

  auto settings = Settings();
  auto existing = settings->rateControl;
  EXPECT_FALSE(StreamSettings::ReadRateControlXml(document->RootElement(), settings));
  EXPECT_EQ(settings->rateControl, existing);  // an existing one stays

  auto missing = ParseXml("<StreamSettings><CQ/></StreamSettings>");
  EXPECT_FALSE(StreamSettings::ReadRateControlXml(missing->RootElement(), fresh));
  EXPECT_FALSE(StreamSettings::ReadRateControlXml(nullptr, fresh));
  EXPECT_FALSE(StreamSettings::ReadRateControlXml(missing->RootElement(), boost::shared_ptr<StreamSettings>()));
}

// Reading goes straight into the given settings and is not undone: CQ is already stored when the
// Max of CBR throws. A caller that needs all or nothing has to read into a separate object first.
TEST(RateControlReadTest, ABadBoundThrowsAndKeepsWhatWasReadBefore) {
  auto document = ParseXml(
      R"(<StreamSettings><RateControl><CQ><Quality Value="4"/></CQ><CBR><TargetBitrate Value="1" Max="lots"/></CBR>)"
      "</RateControl></StreamSettings>");
  auto settings = Settings();
  EXPECT_THROW(StreamSettings::ReadRateControlXml(document->RootElement(), settings), boost::bad_lexical_cast);
  ASSERT_TRUE(settings->rateControl->entry(SS::kCQ));
  EXPECT_EQ(settings->rateControl->entry(SS::kCQ)->qualityRange->value, 4u);
}

// SelectMode makes no entries. It sets the flag of the wanted one and clears the others, so asking
// for an absent mode, kNoMode or 7 leaves nothing selected. Before the first call the flags are
// never set, which also counts as no mode.
TEST(RateControlModeTest, SelectModeMarksExistingEntriesOnly) {
  struct Case {
    const char* name;
    std::vector<int> entries;
    int select;
    int selected;
  };
  const Case cases[] = {
      {"CBR", {SS::kCQ, SS::kCBR}, SS::kCBR, SS::kCBR},
      {"absent MINMAX", {SS::kCQ, SS::kCBR, SS::kCVBR}, SS::kMinMax, SS::kNoMode},
      {"none", {SS::kCQ, SS::kCVBR}, SS::kNoMode, SS::kNoMode},
      {"out of range", {SS::kCQ}, 7, SS::kNoMode},
      {"CVBR", {SS::kCVBR}, SS::kCVBR, SS::kCVBR},
  };
  for (const Case& c : cases) {
    RateControlXMLClass control("RateControl");
    for (int mode : c.entries) control.MakeEntry(mode);
    EXPECT_EQ(control.GetSelectedMode(), SS::kNoMode) << c.name;  // never set
    control.SelectMode(c.select);
    EXPECT_EQ(control.GetSelectedMode(), c.selected) << c.name;
    for (int mode : c.entries)
      EXPECT_EQ(control.entry(mode)->selected, mode == c.selected ? SS::kFlagSet : SS::kFlagClear) << c.name;
  }
}

// Host XML can mark two entries, which SelectMode would not do, and CBR is then taken before CVBR.
// The TargetBitrate has no Value but still counts as read; without it the CBR entry would be
// missing and could not win.
TEST(RateControlModeTest, TheFirstSelectedEntryWins) {
  auto document = ParseXml(
      R"(<StreamSettings><RateControl><CBR Selected="1"><TargetBitrate/></CBR><CVBR Selected="1"><Quality/></CVBR>)"
      "</RateControl></StreamSettings>");
  StreamSettings settings;
  ASSERT_TRUE(StreamSettings::ReadRateControlXml(document->RootElement(), settings));
  EXPECT_EQ(settings.rateControl->GetSelectedMode(), SS::kCBR);
}

// The getter answers -1 for a missing CQ entry and for one without a range quality, and the setter
// does nothing when there is no entry. With true as the second argument CQ must also be the
// selected mode, which holds only after the SelectMode call.
TEST(RateControlValueTest, CqQualityThroughTheHelpers) {
  auto settings = Settings();
  EXPECT_EQ(SS::GetRateControlValue(*settings, false), -1);  // no CQ entry
  SS::SetRateControlValue(*settings, 3);                     // nothing to store into
  BitrateXmlClass& cq = settings->rateControl->MakeEntry(SS::kCQ);
  EXPECT_EQ(SS::GetRateControlValue(*settings, false), -1);  // no range "Quality"
  cq.qualityRange.reset(new RangeVariable<unsigned>("Quality", 5, 1, 10, SS::kCreated));
  settings->rateControl->MakeEntry(SS::kCBR);
  SS::SetRateControlValue(*settings, 7);
  EXPECT_EQ(SS::GetRateControlValue(*settings, false), 7);
  EXPECT_EQ(SS::GetRateControlValue(*settings, true), -1);
  settings->rateControl->SelectMode(SS::kCQ);
  EXPECT_EQ(SS::GetRateControlValue(*settings, true), 7);
}

TEST(EstimateBitrateTest, SinglePrecisionTruncatedAndHeldToRange) {
  // The product is divided by 1000 and cut toward zero: 640 * 480 * 30 * 0.1 is 921600, which
  // gives 921 and not 922. The negative factor gives -921 for the same reason.
  EXPECT_EQ(SS::EstimateBitrate({640, 480, 30}, 1, 0.1f), 921);
  EXPECT_EQ(SS::EstimateBitrate({1920, 1080, 25}, 2, 0.05f), 5184);
  EXPECT_EQ(SS::EstimateBitrate({640, 480, 30}, 1, -0.1f), -921);
  // Converting a float that does not fit into a 64-bit integer is undefined in C++, so the range
  // must be checked before the conversion. Results beyond either end, infinity included, are held
  // at that end, and a NaN, which has no nearest end, becomes 0.
  constexpr std::uint32_t kHuge = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(SS::EstimateBitrate({kHuge, kHuge, kHuge}, 255, 1e6f), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(SS::EstimateBitrate({kHuge, kHuge, kHuge}, 255, -1e6f), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(SS::EstimateBitrate({640, 480, 30}, 1, std::nanf("")), 0);
  EXPECT_EQ(SS::EstimateBitrate({640, 480, 30}, 1, std::numeric_limits<float>::infinity()),
            std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace corvane::test
