// Host speeds to camera levels, and the capabilities a camera's answer gives.
#include <limits>

#include "camera/ptz/ptz_fixture.h"

namespace corvane::test {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

enum class Scale { kPan, kTilt, kJoystick, kZoom, kContinuousZoom };

struct SpeedCase {
  const char* name;
  Scale scale;
  std::int32_t levels;  // the maximum the conversion uses
  std::int32_t speed;   // host units: Parm + 1, or its negative
  std::int32_t level;
};

std::int32_t Convert(const SpeedCase& c) {
  PtzState ptz(0);
  ptz.panLevels = ptz.tiltLevels = ptz.zoomLevels = ptz.joystickMax = ptz.zoomSpeedMax = c.levels;
  switch (c.scale) {
    case Scale::kPan: return ptz.ScalePanSpeed(c.speed);
    case Scale::kTilt: return ptz.ScaleTiltSpeed(c.speed);
    case Scale::kJoystick: return ptz.ScaleJoystickSpeed(c.speed);
    case Scale::kZoom: return ptz.ScaleZoomSpeed(c.speed);
    case Scale::kContinuousZoom: return ptz.ScaleContinuousZoomSpeed(c.speed);
  }
  return 0;
}

TEST(PtzSpeed, HostSpeedsBecomeCameraLevels) {
  const SpeedCase cases[] = {
      {"stop", Scale::kPan, 5, 0, 0},
      {"pan 1", Scale::kPan, 5, 1, 1},
      {"pan 16: still 1", Scale::kPan, 5, 16, 1},
      {"pan 17", Scale::kPan, 5, 17, 2},
      {"pan 32", Scale::kPan, 5, 32, 2},
      {"pan 33", Scale::kPan, 5, 33, 3},
      {"pan 48", Scale::kPan, 5, 48, 3},
      {"pan 49", Scale::kPan, 5, 49, 4},
      {"pan 63", Scale::kPan, 5, 63, 4},
      {"pan 64: the maximum", Scale::kPan, 5, 64, 5},
      {"pan 65 counts as 64", Scale::kPan, 5, 65, 5},
      {"pan -64", Scale::kPan, 5, -64, -5},
      {"pan -1", Scale::kPan, 5, -1, -1},
      {"pan largest", Scale::kPan, 5, kMax, 5},
      {"pan smallest", Scale::kPan, 5, kMin, -5},
      {"tilt 64 of 10", Scale::kTilt, 10, 64, 10},
      {"tilt -17", Scale::kTilt, 5, -17, -2},
      {"joystick 127: 1", Scale::kJoystick, 127, 1, 1},
      {"joystick 127: 2m - 1", Scale::kJoystick, 127, 10, 19},
      {"joystick 127: 64", Scale::kJoystick, 127, 64, 127},
      {"joystick 127: never above", Scale::kJoystick, 127, 1000, 127},
      {"joystick 8: -64", Scale::kJoystick, 8, -64, -8},
      {"zoom 1", Scale::kZoom, 5, 1, 1},
      {"zoom 2", Scale::kZoom, 5, 2, 2},
      {"zoom 3", Scale::kZoom, 5, 3, 3},
      {"zoom 4", Scale::kZoom, 5, 4, 5},
      {"zoom 5 counts as 4", Scale::kZoom, 5, 5, 5},
      {"zoom -4", Scale::kZoom, 5, -4, -5},
      {"continuous zoom 1", Scale::kContinuousZoom, 8, 1, 1},
      {"continuous zoom 2", Scale::kContinuousZoom, 8, 2, 3},
      {"continuous zoom 3", Scale::kContinuousZoom, 8, 3, 5},
      {"continuous zoom 4", Scale::kContinuousZoom, 8, 4, 8},
      {"continuous zoom -100", Scale::kContinuousZoom, 8, -100, -8},
      // Levels are the camera's numbers: none of them may take the arithmetic out of range.
      {"camera levels at the limit", Scale::kPan, kMax, 64, kMax},
      {"camera levels below range, negative speed", Scale::kPan, kMin, -64, kMax},
      {"camera levels below range", Scale::kPan, kMin, 64, -kMax},
  };
  for (const SpeedCase& c : cases) EXPECT_EQ(Convert(c), c.level) << c.name;
}

struct ModelCase {
  const char* model;
  std::int32_t joystickMax;
};

TEST(PtzSpeed, DefaultLevelsDependOnTheModel) {
  const ModelCase cases[] = {{"sd8363e", 127}, {"sd", 127}, {"ip8362", 8}, {"s", 8}, {"", 8}, {"xsd8363", 8}};
  for (const ModelCase& c : cases) {
    PtzState ptz(0);
    ptz.zoomSpeedMax = 3;
    std::int32_t pan = 0, tilt = 0, zoom = 0;
    ptz.SetDefaultSpeedLevels(c.model, pan, tilt, zoom);
    EXPECT_EQ(pan, 5) << c.model;
    EXPECT_EQ(tilt, 5) << c.model;
    EXPECT_EQ(zoom, 5) << c.model;
    EXPECT_EQ(ptz.zoomSpeedMax, 8) << c.model;
    EXPECT_EQ(ptz.joystickMax, c.joystickMax) << c.model;
  }
}

struct CapabilityCase {
  const char* name;
  const char* model;
  CameraParams params;
  bool joystick;
  std::int32_t joystickMax, pan, tilt, zoom;
};

TEST(PtzSpeed, CapabilitiesComeFromTheAnswer) {
  const CapabilityCase cases[] = {
      {"nothing reported: five levels", "IP8362", {}, false, 8, 5, 5, 5},
      {"speed dome, any case", "Sd8363E", {{"capability_joystick", "1"}}, true, 127, 5, 5, 5},
      {"joystick only for \"1\"", "IP8362", {{"capability_joystick", "yes"}}, false, 8, 5, 5, 5},
      {"VS8100 never joysticks", "VS8100", {{"capability_joystick", "1"}}, false, 8, 5, 5, 5},
      {"vs8102 never joysticks", "ab-Vs8102-x", {{"capability_joystick", "1"}}, false, 8, 5, 5, 5},
      {"levels",
       "IP8362",
       {{"capability_ptz_panspeedlv", "7"},
        {"capability_ptz_tiltspeedlv", " +9"},
        {"capability_ptz_zoomspeedlv", "3x"}},
       false,
       8,
       7,
       9,
       3},
      {"no digits: 0", "IP8362", {{"capability_ptz_panspeedlv", "many"}}, false, 8, 0, 5, 5},
      {"taken as 32 bits", "IP8362", {{"capability_ptz_tiltspeedlv", "4294967295"}}, false, 8, 5, -1, 5},
      {"too large: default stays",
       "IP8362",
       {{"capability_ptz_zoomspeedlv", "99999999999999999999999"}},
       false,
       8,
       5,
       5,
       5},
  };
  for (const CapabilityCase& c : cases) {
    RequestQueue connection;
    PtzState ptz(0);
    CameraAnswer answer{c.params};
    answer.DottedPresets({"home"});
    ptz.hasJoystick = !c.joystick;
    ptz.ParseCapabilities(&connection, answer.params, true, c.model);
    EXPECT_EQ(ptz.hasJoystick, c.joystick) << c.name;
    EXPECT_EQ(ptz.joystickMax, c.joystickMax) << c.name;
    EXPECT_EQ(ptz.panLevels, c.pan) << c.name;
    EXPECT_EQ(ptz.tiltLevels, c.tilt) << c.name;
    EXPECT_EQ(ptz.zoomLevels, c.zoom) << c.name;
    EXPECT_TRUE(ptz.isPtz) << c.name;
  }
}

class PtzWithoutCapabilities : public PtzFixture {};

// Nothing is ever built from the -1 levels of a record the camera never described.
TEST_F(PtzWithoutCapabilities, SendsNothing) {
  for (const int opcode : {34, 53, 17, 58, 59, 60}) Command(opcode, "3");
  EXPECT_TRUE(TickAfter(0).empty());
  EXPECT_TRUE(TickAfter(1).empty());
  EXPECT_FALSE(ptz.isPtz);
  EXPECT_EQ(ptz.desiredPan, 0);
}

}  // namespace
}  // namespace corvane::test
