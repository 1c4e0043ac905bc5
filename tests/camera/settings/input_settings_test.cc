// The image-settings model: its variables' XML forms, the whole set read and written, and the camera read.
#include "camera/settings/vivotek_input_settings.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <boost/lexical_cast.hpp>
#include <optional>

#include "camera/settings/settings_fixture.h"
#include "support/host_capture.h"

namespace corvane::test {
namespace {

using IS::ButtonVariable;
using IS::RangeVariable;
using IS::StepVariable;
using IS::WdrVariable;
using IS::ZFIVariable;

// The root must exist, as it is not checked. The result is null when the root has no child
// element, and it belongs to the document, which has to outlive it.
const TiXmlElement* First(const TiXmlDocument& document) { return document.RootElement()->FirstChildElement(); }

// An empty slot is skipped by the writer, so a set of five empty slots adds no element and reports
// false. A null parent or a null shared pointer gives the same answer.
TEST(ImageSettingsTest, ANewObjectHoldsNothingAndWritesNothing) {
  VivotekInputSettings settings(nullptr);
  EXPECT_FALSE(settings.Mirror || settings.Rotation || settings.Focus || settings.WDR || settings.ZFI);
  TiXmlElement parent("Video");
  EXPECT_FALSE(settings.WriteXml(&parent));
  EXPECT_EQ(Children(parent), "");
  EXPECT_FALSE(settings.WriteXml(nullptr));
  EXPECT_FALSE(IS::WriteInputSettingsXml(boost::shared_ptr<IS::InputSettings>(), &parent));
}

// Comma, colon and bar all separate steps, and empty pieces are dropped, so "0,,90," gives 0 and
// 90. Each remaining piece must convert as a whole. A minus sign is accepted even for an unsigned
// step and wraps, so -1 becomes 4294967295.
TEST(ImageSettingsTest, StepTexts) {
  struct Case {
    const char* steps;
    std::vector<unsigned> parsed;
  };
  const Case cases[] = {
      {"0|90:180", {0, 90, 180}}, {"0,,90,", {0, 90}}, {"|:,", {}}, {"", {}}, {"+5,-1", {5, 4294967295u}},
  };
  for (const Case& c : cases) {
    StepVariable<unsigned> variable("Rotation");
    variable.SetSteps(c.steps, IS::kStepsPresent);
    EXPECT_EQ(variable.steps, c.parsed) << c.steps;
    EXPECT_EQ(variable.presence, IS::kCreated | IS::kStepsPresent) << c.steps;
  }
  // A space is not a separator, so " 90" reaches the conversion with its blank and is refused.
  // 4294967296 is one more than 32 bits hold and is refused too, not wrapped.
  for (const char* bad : {"0, 90", "1.5", "x", "4294967296"}) {
    StepVariable<unsigned> variable("Rotation");
    EXPECT_THROW(variable.SetSteps(bad, IS::kStepsPresent), boost::bad_lexical_cast) << bad;
  }
}

// Unlike the step list, Value is read leniently: leading blanks are skipped, digits count up to
// the first other character, and a text without digits gives 0. The read succeeds in each case;
// the starting 7 tells an untouched value from one read as 0.
TEST(ImageSettingsTest, StepValueIsReadLikeStrtol) {
  struct Case {
    const char* element;
    unsigned value;
  };
  const Case cases[] = {
      {R"(<Mirror Value="abc"/>)", 0},
      {R"(<Mirror Value="2x"/>)", 2},
      {R"(<Mirror Value=" -1"/>)", 4294967295u},
      {R"(<Mirror/>)", 7},  // absent: unchanged
  };
  for (const Case& c : cases) {
    auto document = ParseXml(std::string("<Video>") + c.element + "</Video>");
    StepVariable<unsigned> mirror("Mirror");
    mirror.value = 7;
    EXPECT_TRUE(mirror.ReadXml(First(*document))) << c.element;
    EXPECT_EQ(mirror.value, c.value) << c.element;
    EXPECT_EQ(mirror.presence, IS::kCreated) << c.element;
  }
  StepVariable<unsigned> mirror("Mirror");
  EXPECT_FALSE(mirror.ReadXml(nullptr));
}

// A range is stricter than a step variable and fails in two ways: a Value that is no number makes
// the read return false, while a Min or Max that is no number throws. Callers have to expect both.
TEST(ImageSettingsTest, RangeRead) {
  auto document = ParseXml(R"(<Video><WDR Value="2" Min="1" Max="3"/><WDR Value="no"/></Video>)");
  RangeVariable<unsigned> strength("WDR");
  EXPECT_TRUE(strength.ReadXml(First(*document)));
  EXPECT_EQ(strength.value, 2u);
  EXPECT_EQ(strength.presence, IS::kCreated | IS::kMinPresent | IS::kMaxPresent);
  EXPECT_FALSE(strength.ReadXml(First(*document)->NextSiblingElement()));
  EXPECT_FALSE(strength.ReadXml(nullptr));
  auto bad = ParseXml(R"(<Video><WDR Value="2" Max="three"/></Video>)");
  EXPECT_THROW(strength.ReadXml(First(*bad)), boost::bad_lexical_cast);
}

// 1 and -1 both switch the button on and 0 switches it off. A 2 is ignored: it leaves a 0 at 0 and
// a 1 at 1.
TEST(ImageSettingsTest, ButtonSet) {
  struct Case {
    std::int32_t before;
    std::int32_t value;
    std::int32_t after;
  };
  const Case cases[] = {{0, 1, 1}, {0, -1, 1}, {1, 0, 0}, {1, 2, 1}, {0, 2, 0}, {1, -2, 1}};
  for (const Case& c : cases) {
    ButtonVariable button("Focus");
    button.state = c.before;
    button.Set(c.value);
    EXPECT_EQ(button.state, c.after) << c.before << " " << c.value;
  }
}

// Auto can switch the state on but not off. The values 0, -1 and 2, a number too large for 32 bits
// and a missing attribute all leave the earlier state, whereas ButtonVariable::Set takes -1 as on
// and 0 as off.
TEST(ImageSettingsTest, WdrAutoIsTakenOnlyFromOne) {
  struct Case {
    const char* autoAttribute;
    std::int32_t before;
    std::int32_t after;
  };
  const Case cases[] = {
      {"", WdrVariable::kAutoNeverSet, WdrVariable::kAutoNeverSet},
      {R"(Auto="0")", WdrVariable::kAutoOn, WdrVariable::kAutoOn},
      {R"(Auto="2")", WdrVariable::kAutoOff, WdrVariable::kAutoOff},
      {R"(Auto="99999999999")", WdrVariable::kAutoOff, WdrVariable::kAutoOff},
      {R"(Auto="1")", WdrVariable::kAutoOff, WdrVariable::kAutoOn},
      {R"(Auto="-1")", WdrVariable::kAutoOff, WdrVariable::kAutoOff},
  };
  for (const Case& c : cases) {
    auto document = ParseXml(std::string(R"(<Video><WDR Value="3" )") + c.autoAttribute + "/></Video>");
    WdrVariable wdr("WDR");
    wdr.autoState = c.before;
    EXPECT_TRUE(wdr.ReadXml(First(*document))) << c.autoAttribute;
    EXPECT_EQ(wdr.autoState, c.after) << c.autoAttribute;
    // The read creates the strength and names it after the WDR element, because Value, Min and Max
    // sit on that same element. Asserted, since the next lines follow the pointer.
    ASSERT_TRUE(wdr.strength);
    EXPECT_EQ(wdr.strength->name, "WDR");
    EXPECT_EQ(wdr.strength->value, 3u);
  }
}

// Auto is an attribute of the element that the strength writes, so without a strength there is
// nothing to carry it. That still counts as success, while a null variable does not.
TEST(ImageSettingsTest, WdrWritesItsStrengthWithAuto) {
  boost::shared_ptr<WdrVariable> wdr(new WdrVariable("WDR"));
  TiXmlElement parent("Video");
  EXPECT_TRUE(WdrVariable::WriteXml(wdr, &parent));  // no strength: nothing to write
  EXPECT_EQ(Children(parent), "");
  // Creates the strength, which was empty until now, so the value can be set only after this call.
  // The two flags make Min and Max appear in the output.
  wdr->SetStrengthRange(1, 3, IS::kMinPresent | IS::kMaxPresent);
  wdr->strength->value = 2;
  wdr->autoState = WdrVariable::kAutoOn;
  EXPECT_TRUE(WdrVariable::WriteXml(wdr, &parent));
  EXPECT_EQ(Children(parent), R"(<WDR Value="2" Min="1" Max="3" Auto="1" />)");
  EXPECT_FALSE(WdrVariable::WriteXml(boost::shared_ptr<WdrVariable>(), &parent));
}

// Flags are reduced to on or off: 7 in the XML and 2 through Set both count as on. Flags that are
// off are written too, as 0. The iris is set beforehand so that the missing attribute has
// something to clear.
TEST(ImageSettingsTest, ZfiFlags) {
  auto document = ParseXml(R"(<Video><ZFI Zoom="1" Focus="7"/></Video>)");
  boost::shared_ptr<ZFIVariable> zfi(new ZFIVariable("ZFI"));
  zfi->iris = true;
  EXPECT_TRUE(zfi->ReadXml(First(*document)));
  EXPECT_TRUE(zfi->zoom);
  EXPECT_TRUE(zfi->focus);
  EXPECT_FALSE(zfi->iris);  // absent reads as 0
  zfi->Set(0, 2, 1);
  EXPECT_FALSE(zfi->zoom);
  EXPECT_TRUE(zfi->focus);
  EXPECT_TRUE(zfi->iris);
  TiXmlElement parent("Video");
  EXPECT_TRUE(ZFIVariable::WriteXml(zfi, &parent));
  EXPECT_EQ(Children(parent), R"(<ZFI Zoom="0" Focus="1" Iris="1" />)");
}

// Elements are found by name, so their order in the input does not matter, and the unknown Other
// is passed over. Writing follows one fixed order, Mirror, Rotation, Focus, WDR, ZFI; the input
// has the exact reverse to tell the two apart.
TEST(ImageSettingsTest, TheWholeSetReadAndWrittenInOrder) {
  const char* xml = R"(<Video><ZFI Zoom="1" Focus="0" Iris="1" /><WDR Value="2" Min="1" Max="3" Auto="1" />)"
                    R"(<Focus /><Rotation Value="90" Steps="0,90,180,270" /><Mirror Value="3" Steps="0,1,2,3" />)"
                    "<Other /></Video>";
  auto document = ParseXml(xml);
  VivotekInputSettings settings(nullptr);
  EXPECT_TRUE(settings.ReadXml(document->RootElement()));
  TiXmlElement parent("Video");
  EXPECT_TRUE(settings.WriteXml(&parent));
  EXPECT_EQ(Children(parent),
            R"(<Mirror Value="3" Steps="0,1,2,3" /><Rotation Value="90" Steps="0,90,180,270" />)"
            R"(<Focus /><WDR Value="2" Min="1" Max="3" Auto="1" /><ZFI Zoom="1" Focus="0" Iris="1" />)");
  EXPECT_EQ(settings.Mirror->name, "Mirror");
  EXPECT_EQ(settings.Mirror->presence, IS::kCreated | IS::kStepsPresent);
}

// An element that is present but unreadable removes the variable already in its slot, so no stale
// value survives. The result is false because this document has no other element to read.
TEST(ImageSettingsTest, AFailedReadEmptiesItsSlot) {
  VivotekInputSettings settings(nullptr);
  settings.WDR.reset(new WdrVariable("WDR"));
  settings.Rotation.reset(new StepVariable<unsigned>("Rotation"));
  auto document = ParseXml(R"(<Video><WDR Value="strong"/></Video>)");
  EXPECT_FALSE(settings.ReadXml(document->RootElement()));
  EXPECT_FALSE(settings.WDR);
  EXPECT_TRUE(settings.Rotation);  // no element: left as it was
  EXPECT_FALSE(settings.ReadXml(nullptr));
}

struct CameraCase {
  const char* name;
  CameraParams params;
  unsigned mirror;
  std::optional<unsigned> rotation;
  std::optional<unsigned> wdrStrength;  // the WDR variable's strength, when there is one
  // Compared only in rows that expect a WDR variable; elsewhere the 0 is a filler.
  std::int32_t wdrAuto;
  bool focus;
};

TEST(ImageSettingsTest, BuildFromCamera) {
  HostCapture host;
  // The build is for channel 1, so the c0 names must have no effect. Flip and mirror together give
  // 3. Rotation depends on the capability being named, not on its value: with "0" and no rotate
  // value it still exists and holds 0. Focus needs onetimeauto in the list. In the row with both
  // WDR kinds, strength 1 comes from wdrc and kAutoOn from wdrpro.
  const CameraCase cases[] = {
      {"nothing", {}, 0, std::nullopt, std::nullopt, 0, false},
      {"flip and mirror",
       {{"videoin_c1_flip", "1"}, {"videoin_c1_mirror", "1"}, {"videoin_c0_mirror", "0"}},
       3,
       std::nullopt,
       std::nullopt,
       0,
       false},
      {"other channel", {{"videoin_c0_flip", "1"}}, 0, std::nullopt, std::nullopt, 0, false},
      {"rotation",
       {{"capability_videoin_c1_rotation", "1"}, {"videoin_c1_rotate", "180"}},
       0,
       180,
       std::nullopt,
       0,
       false},
      {"rotation without value", {{"capability_videoin_c1_rotation", "0"}}, 0, 0, std::nullopt, 0, false},
      {"wdr enhancement",
       {{"capability_image_c1_wdrc_mode", "1"},
        {"capability_image_c1_wdrc_supportlevel", "3"},
        {"videoin_c1_wdrc_strength", "100"}},
       0,
       std::nullopt,
       3,
       WdrVariable::kAutoNeverSet,
       false},
      {"wdr enhancement without three levels",
       {{"capability_image_c1_wdrc_mode", "1"}, {"capability_image_c1_wdrc_supportlevel", "2"}},
       0,
       std::nullopt,
       std::nullopt,
       0,
       false},
      {"wdr pro in auto",
       {{"capability_image_c1_wdrpro_mode", "1"},
        {"capability_image_c1_wdrpro_strength", "1"},
        {"videoin_c1_wdrpro_mode", "1"}},
       0,
       std::nullopt,
       2,
       WdrVariable::kAutoOn,
       false},
      {"wdr pro without a settable strength",
       {{"capability_image_c1_wdrpro_mode", "1"},
        {"capability_image_c1_wdrpro_strength", "0"},
        {"videoin_c1_wdrpro_mode", "1"}},
       0,
       std::nullopt,
       std::nullopt,
       0,
       false},
      {"wdr pro without a settable strength, with enhancement",
       {{"capability_image_c1_wdrpro_mode", "1"},
        {"videoin_c1_wdrpro_mode", "1"},
        {"capability_image_c1_wdrc_mode", "1"},
        {"capability_image_c1_wdrc_supportlevel", "3"},
        {"videoin_c1_wdrc_strength", "1"}},
       0,
       std::nullopt,
       1,
       WdrVariable::kAutoOn,
       false},
      {"focus",
       {{"capability_camctrl_c1_focusmode", "auto,onetimeauto,manual"}},
       0,
       std::nullopt,
       std::nullopt,
       0,
       true},
      {"no one-shot focus",
       {{"capability_camctrl_c1_focusmode", "auto,manual"}},
       0,
       std::nullopt,
       std::nullopt,
       0,
       false},
  };
  for (const CameraCase& c : cases) {
    VivotekInputSettings settings(nullptr);
    settings.BuildFromCamera(c.params, 1);
    ASSERT_TRUE(settings.Mirror) << c.name;
    EXPECT_EQ(settings.Mirror->value, c.mirror) << c.name;
    EXPECT_EQ(settings.Mirror->steps, (std::vector<unsigned>{0, 1, 2, 3})) << c.name;
    EXPECT_EQ(settings.Rotation ? std::optional<unsigned>(settings.Rotation->value) : std::nullopt, c.rotation)
        << c.name;
    if (settings.Rotation) {
      EXPECT_EQ(settings.Rotation->steps, (std::vector<unsigned>{0, 90, 180, 270})) << c.name;
    }
    ASSERT_EQ(static_cast<bool>(settings.WDR), c.wdrStrength.has_value()) << c.name;
    // The strength is a level from 1 to 3, not the camera's number: a wdrc strength of 100 is
    // expected as 3. The wdrpro auto row supplies no strength value and ends at 2.
    if (settings.WDR) {
      ASSERT_TRUE(settings.WDR->strength) << c.name;
      EXPECT_EQ(settings.WDR->strength->value, *c.wdrStrength) << c.name;
      EXPECT_EQ(settings.WDR->strength->min, 1u) << c.name;
      EXPECT_EQ(settings.WDR->strength->max, 3u) << c.name;
      EXPECT_EQ(settings.WDR->autoState, c.wdrAuto) << c.name;
    }
    EXPECT_EQ(static_cast<bool>(settings.Focus), c.focus) << c.name;
    EXPECT_FALSE(settings.ZFI) << c.name;
  }
  EXPECT_TRUE(host.Logs().empty());
}

// A wdrpro mode of 2 gives no variable, just one log line. The text is compared in full, so a
// changed wording or a second line fails the test.
TEST(ImageSettingsTest, WdrProTwoIsReported) {
  HostCapture host;
  VivotekInputSettings settings(nullptr);
  settings.BuildFromCamera({{"capability_image_c0_wdrpro_mode", "2"}}, 0);
  EXPECT_FALSE(settings.WDR);
  EXPECT_EQ(host.Logs(),
            std::vector<std::string>{"Please notify IpCam team you have a vivotek supporting OneFW and wdrPro II"});
}

// The second build gets an empty answer and must clear the Rotation and Focus that the first one
// made. ZFI is placed by hand and survives, since the camera read does not touch that slot.
TEST(ImageSettingsTest, ARereadDropsWhatTheCameraNoLongerHas) {
  VivotekInputSettings settings(nullptr);
  settings.BuildFromCamera(
      {{"capability_videoin_c0_rotation", "1"}, {"capability_camctrl_c0_focusmode", "onetimeauto"}}, 0);
  ASSERT_TRUE(settings.Rotation && settings.Focus);
  settings.ZFI.reset(new ZFIVariable("ZFI"));
  settings.BuildFromCamera({}, 0);
  EXPECT_FALSE(settings.Rotation || settings.Focus);
  EXPECT_TRUE(settings.ZFI);
}

// Strength 1 is level 1 and 100 is level 3; the others tried, even 0 and 101, give level 2. Levels
// other than 1 and 3 give 51. A round trip therefore need not return its input: 50 gives level 2,
// which gives 51.
TEST(ImageSettingsTest, WdrcLevels) {
  const std::pair<std::int32_t, std::int32_t> toLevel[] = {{1, 1}, {100, 3}, {0, 2}, {50, 2}, {-1, 2}, {101, 2}};
  for (const auto& [strength, level] : toLevel) EXPECT_EQ(WdrcStrengthToLevel(strength), level) << strength;
  const std::pair<std::int32_t, std::int32_t> toStrength[] = {{1, 1}, {3, 100}, {2, 51}, {0, 51}, {4, 51}};
  for (const auto& [level, strength] : toStrength) EXPECT_EQ(WdrcLevelToStrength(level), strength) << level;
}

}  // namespace
}  // namespace corvane::test
