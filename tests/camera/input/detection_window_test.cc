#include "camera/input/detection_window.h"

#include <gtest/gtest.h>

#include <limits>

#include "camera/input/input_fixture.h"

namespace corvane::input_test {
namespace {

using Keys = std::vector<std::string>;

TEST(DetectionWindowNames, EveryGenerationsNamesInOrder) {
  Keys keys;
  DetectionWindow::ChannelEnableKeys(true, keys, 1);
  EXPECT_EQ(keys, (Keys{"motion.enabled", "motion2.enabled", "motion_c1_enable"}));
  DetectionWindow::ChannelEnableKeys(false, keys, 1);
  EXPECT_EQ(keys, (Keys{"privacymask.enabled", "privacymask2.enabled", "mask.enabled", "mask2.enabled",
                        "privacymask_c1_enable"}));
  DetectionWindow::WinLeftKeys(true, keys, 1, 3);
  EXPECT_EQ(keys, (Keys{"motion.winleft.3", "motion2.winleft.3", "motion_c1_win_i3_left"}));
  DetectionWindow::WinSensitivityKeys(false, keys, 0, 0);
  EXPECT_EQ(keys, (Keys{"privacymask.winsensitivity.0", "privacymask1.winsensitivity.0", "mask.winsensitivity.0",
                        "mask1.winsensitivity.0", "privacymask_c0_win_i0_sensitivity"}));
  DetectionWindow::WinEnableKeys(true, keys, 0, 19);
  EXPECT_EQ(keys, (Keys{"motion.winenabled.19", "motion1.winenabled.19", "motion_c0_win_i19_enable"}));
  EXPECT_EQ(DetectionWindow::PolygonKey(false, 2, 0), "privacymask_c2_win_i0_polygon");
}

TEST(DetectionWindowNames, EnabledKeyOnlyForDottedFamilies) {
  const struct {
    const char* name;
    std::uint32_t channel;
    const char* key;
  } cases[] = {
      {"motion_c0_enable", 0, ""},
      {"privacymask_c2_enable", 2, ""},
      {"motion_enabled", 0, "motion_enabled"},
      {"mask2_enabled", 1, "mask2_enabled"},
      {"mask_enabled_x", 0, "mask_enabled"},
      {"something_else", 0, ""},
  };
  for (const auto& c : cases) {
    std::string key = "stale";
    DetectionWindow::BuildEnabledKey(c.name, key, c.channel);
    EXPECT_EQ(key, c.key) << c.name;
  }
}

// A window as an implementation prepares it: reset, channel keys found in the answer, then read.
DetectionWindow Window(bool motion, const CameraParams& answer, float spaceWidth, float spaceHeight,
                       std::int32_t index = 0) {
  DetectionWindow window;
  window.Reset(motion, index);
  window.InitChannelKeys(answer, 0, spaceWidth, spaceHeight);
  window.ReadFromCamera(true, 0, answer);
  return window;
}

CameraParams CurrentMotion(const std::string& polygon) {
  return Answer({{"motion_c0_enable", "1"},
                 {"motion_c0_win_i0_enable", "1"},
                 {"motion_c0_win_i0_name", "0"},
                 {"motion_c0_win_i0_polygon", polygon},
                 {"motion_c0_win_i0_left", "32"},
                 {"motion_c0_win_i0_top", "24"},
                 {"motion_c0_win_i0_width", "160"},
                 {"motion_c0_win_i0_height", "120"},
                 {"motion_c0_win_i0_objsize", "0"},
                 {"motion_c0_win_i0_sensitivity", "250"}});
}

CameraParams DottedMotion() {
  return Answer({{"motion.enabled", "1"},
                 {"motion.winenabled.0", "1"},
                 {"motion.winname.0", "door"},
                 {"motion.winleft.0", "32"},
                 {"motion.wintop.0", "24"},
                 {"motion.winwidth.0", "160"},
                 {"motion.winheight.0", "120"},
                 {"motion.winobjsize.0", "50"}});
}

CameraParams Without(CameraParams params, const std::string& name) {
  params.erase(name);
  return params;
}
CameraParams With(CameraParams params, const std::string& name, const std::string& value) {
  params[name] = value;
  return params;
}

TEST(DetectionWindowCamera, MotionWindowsInHostUnits) {
  const struct Case {
    const char* name;
    CameraParams answer;
    bool clearWhenMissing;
    bool result;
    int found, enabled, left, right, top, bottom, percentage, sensitivity, noSensitivity;
    const char* polygonParam;
  } cases[] = {
      {"corners of a rectangle", CurrentMotion("10,20,10,80,90,80,90,20"), true, true, 1, 1, 312, 2812, 833, 3333, 1,
       100, 0, "motion_c0_win_i0_polygon"},
      {"four-part polygon: the rectangle", CurrentMotion("10,20,10,80"), true, true, 1, 1, 1000, 6000, 1000, 6000, 1,
       100, 0, ""},
      {"polygon with text: the rectangle", CurrentMotion("10,20,10,80,90,80,x,20"), true, true, 1, 1, 1000, 6000, 1000,
       6000, 1, 100, 0, ""},
      {"empty polygon: not placed yet", CurrentMotion(""), true, true, 1, 1, 0, 0, 0, 0, 1, 100, 0,
       "motion_c0_win_i0_polygon"},
      {"dotted family without sensitivity", DottedMotion(), true, true, 1, 1, 1000, 6000, 1000, 6000, 50, 1, 1, ""},
      {"enable 01 is off", With(DottedMotion(), "motion.winenabled.0", "01"), true, true, 1, 0, 1000, 6000, 1000, 6000,
       50, 1, 1, ""},
      {"enable true is off", With(DottedMotion(), "motion.winenabled.0", "true"), true, true, 1, 0, 1000, 6000, 1000,
       6000, 50, 1, 1, ""},
      {"no object size: not found", Without(DottedMotion(), "motion.winobjsize.0"), true, true, 0, 0, 0, 0, 0, 0, 0, 0,
       0, ""},
      {"no height: not found", Without(DottedMotion(), "motion.winheight.0"), true, true, 0, 0, 0, 0, 0, 0, 0, 0, 0,
       ""},
      {"no name: not found", Without(DottedMotion(), "motion.winname.0"), true, true, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
      {"no enable, kept", Without(DottedMotion(), "motion.winenabled.0"), false, false, 1, 0, 0, 0, 0, 0, 0, 0, 0, ""},
      {"no enable, cleared", Without(DottedMotion(), "motion.winenabled.0"), true, true, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
      {"beyond the picture is held at its edge",
       With(With(DottedMotion(), "motion.winleft.0", "2147483647"), "motion.winwidth.0", "99999999999"), true, true, 1,
       1, 10000, 10000, 1000, 6000, 50, 1, 1, ""},
      {"negative is held at 0", With(DottedMotion(), "motion.winleft.0", "-400"), true, true, 1, 1, 0, 0, 1000, 6000,
       50, 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectionWindow window;
    window.Reset(true, 0);
    window.InitChannelKeys(c.answer, 0, 320, 240);
    EXPECT_EQ(window.ReadFromCamera(c.clearWhenMissing, 0, c.answer), c.result);
    EXPECT_EQ(window.found, c.found);
    EXPECT_EQ(window.enabled, c.enabled);
    EXPECT_EQ(window.left, c.left);
    EXPECT_EQ(window.rightOrWidth, c.right);
    EXPECT_EQ(window.top, c.top);
    EXPECT_EQ(window.bottomOrHeight, c.bottom);
    EXPECT_EQ(window.percentage, c.percentage);
    EXPECT_EQ(window.sensitivity, c.sensitivity);
    EXPECT_EQ(window.noSensitivity, c.noSensitivity);
    EXPECT_EQ(window.polygonParam, c.polygonParam);
  }
}

TEST(DetectionWindowCamera, NamesAreKeptInSetparamForm) {
  const DetectionWindow window = Window(true, DottedMotion(), 320, 240);
  EXPECT_EQ(window.channelEnableParam, "motion_enabled");
  EXPECT_EQ(window.windowEnableParam, "motion_winenabled_0");
  EXPECT_EQ(window.windowNameParam, "motion_winname_0");
  EXPECT_EQ(window.leftParam, "motion_winleft_0");
  EXPECT_EQ(window.heightParam, "motion_winheight_0");
  EXPECT_EQ(window.objSizeParam, "motion_winobjsize_0");
  EXPECT_EQ(window.sensitivityParam, "");
}

TEST(DetectionWindowCamera, MaskKeepsCameraUnitsAndNeverReadsObjectSize) {
  const DetectionWindow mask = Window(false,
                                      Answer({{"privacymask_c0_enable", "1"},
                                              {"privacymask_c0_win_i0_enable", "1"},
                                              {"privacymask_c0_win_i0_name", "0"},
                                              {"privacymask_c0_win_i0_polygon", "10,20,10,80,90,80,90,20"}}),
                                      320, 240);
  EXPECT_EQ(mask.found, 1);
  EXPECT_EQ(mask.enabled, 1);
  EXPECT_EQ(mask.left, 10);
  EXPECT_EQ(mask.rightOrWidth, 80);
  EXPECT_EQ(mask.top, 20);
  EXPECT_EQ(mask.bottomOrHeight, 60);
  EXPECT_EQ(mask.objSizeParam, "");
}

TEST(DetectionWindowCamera, WithoutChannelKeysNothingIsRead) {
  DetectionWindow window;
  window.Reset(true, 0);
  window.InitChannelKeys(Answer({}), 0, 320, 240);
  EXPECT_EQ(window.found, 0);
  EXPECT_FALSE(window.ReadFromCamera(true, 0, DottedMotion()));
  // A later reading that finds the family takes the window back.
  window.InitChannelKeys(DottedMotion(), 0, 320, 240);
  EXPECT_TRUE(window.ReadFromCamera(true, 0, DottedMotion()));
  EXPECT_EQ(window.found, 1);
}

TEST(DetectionWindowCamera, ResetForgetsNamesAndSpaceButKeepsTheRectangle) {
  DetectionWindow window = Window(true, DottedMotion(), 320, 240);
  window.Reset(true, 7);
  EXPECT_EQ(window.index, 7);
  EXPECT_EQ(window.spaceWidth, 0.0F);
  EXPECT_EQ(window.channelEnableParam, "");
  EXPECT_EQ(window.leftParam, "");
  EXPECT_EQ(window.left, 1000);
  EXPECT_EQ(window.enabled, 1);
}

const char* kSetparam = "GET /cgi-bin/admin/setparam.cgi";

// What a window asks of the camera for a host element: the one setparam line, or none.
std::vector<std::string> Requests(DetectionWindow& window, const char* element, bool& result, std::int32_t maxWidth = 0,
                                  std::int32_t maxHeight = 0) {
  RequestQueue queue;
  if (element == nullptr) {
    result = window.ApplyHostXml(nullptr, &queue, 0, maxWidth, maxHeight);
  } else {
    const Xml xml(element);
    result = window.ApplyHostXml(&xml.root(), &queue, 0, maxWidth, maxHeight);
  }
  if (queue.HasPendingParams()) queue.SendRequest(kSetparam);
  return queue.Take();
}

TEST(DetectionWindowHost, MotionElementsBecomeExactlyTheseRequests) {
  const std::string polygon = "GET /cgi-bin/admin/setparam.cgi?motion_c0_enable=1&motion_c0_win_i0_enable=";
  const struct Case {
    const char* name;
    CameraParams answer;
    float spaceWidth, spaceHeight;
    const char* element;
    bool result;
    std::vector<std::string> requests;
  } cases[] = {
      {"half the picture on 352x288",
       CurrentMotion("0,0,0,1,1,1,1,0"),
       352,
       288,
       "<Motion Left='0' Right='5000' Top='0' Bottom='10000' Sensitivity='70' Percentage='20'/>",
       true,
       {polygon + "1&motion_c0_win_i0_name=0&motion_c0_win_i0_polygon=0,0,0,288,176,288,176,0"
                  "&motion_c0_win_i0_objsize=20&motion_c0_win_i0_sensitivity=70"}},
      {"no element switches the window off",
       CurrentMotion("32,24,32,144,192,144,192,24"),
       320,
       240,
       nullptr,
       true,
       {polygon + "0&motion_c0_win_i0_name=0&motion_c0_win_i0_polygon=32,24,32,144,192,144,192,24"
                  "&motion_c0_win_i0_objsize=1&motion_c0_win_i0_sensitivity=100"}},
      {"dotted rectangle, repeated channel key, no sensitivity",
       DottedMotion(),
       320,
       240,
       "<Motion Left='1000' Right='6000' Top='1000' Bottom='6000' Sensitivity='70' Percentage='20'/>",
       true,
       {"GET /cgi-bin/admin/setparam.cgi?motion_enabled=1&motion_winenabled_0=1&motion_winname_0=0"
        "&motion_winleft_0=32&motion_wintop_0=24&motion_winwidth_0=160&motion_winheight_0=120"
        "&motion_winobjsize_0=20&motion_enabled=1"}},
      {"without Sensitivity nothing changes",
       DottedMotion(),
       320,
       240,
       "<Motion Left='0' Right='5000' Top='0' Bottom='10000' Percentage='20'/>",
       false,
       {}},
      {"without Bottom nothing changes",
       DottedMotion(),
       320,
       240,
       "<Motion Left='0' Right='5000' Top='0' Sensitivity='1' Percentage='20'/>",
       false,
       {}},
      {"no camera space: stored, nothing sent",
       DottedMotion(),
       0,
       0,
       "<Motion Left='0' Right='5000' Top='0' Bottom='10000' Sensitivity='70' Percentage='20'/>",
       true,
       {}},
      {"a window the camera lacks sends nothing",
       Answer({}),
       320,
       240,
       "<Motion Left='0' Right='5000' Top='0' Bottom='10000' Sensitivity='70' Percentage='20'/>",
       true,
       {}},
      {"huge host values stay defined",
       DottedMotion(),
       320,
       240,
       "<Motion Left='-2147483648' Right='2147483647' Top='0' Bottom='10000' Sensitivity='70' Percentage='20'/>",
       true,
       {"GET /cgi-bin/admin/setparam.cgi?motion_enabled=1&motion_winenabled_0=1&motion_winname_0=0"
        "&motion_winleft_0=-68719476&motion_wintop_0=0&motion_winwidth_0=137438953&motion_winheight_0=240"
        "&motion_winobjsize_0=20&motion_enabled=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectionWindow window = Window(true, c.answer, c.spaceWidth, c.spaceHeight);
    bool result = false;
    EXPECT_EQ(Requests(window, c.element, result), c.requests);
    EXPECT_EQ(result, c.result);
  }
}

TEST(DetectionWindowHost, MotionElementIsStoredInHostUnits) {
  DetectionWindow window = Window(true, DottedMotion(), 320, 240);
  bool result = false;
  Requests(window, "<Motion Left='100' Right='200' Top='300' Bottom='400' Sensitivity='7' Percentage='8'/>", result);
  EXPECT_EQ(window.enabled, 1);
  EXPECT_EQ(window.left, 100);
  EXPECT_EQ(window.rightOrWidth, 200);
  EXPECT_EQ(window.top, 300);
  EXPECT_EQ(window.bottomOrHeight, 400);
  EXPECT_EQ(window.sensitivity, 7);
  EXPECT_EQ(window.percentage, 8);
  // An incomplete element leaves everything as it was.
  Requests(window, "<Motion Left='1' Right='2' Top='3' Bottom='4' Sensitivity='5'/>", result);
  EXPECT_EQ(window.left, 100);
  EXPECT_EQ(window.sensitivity, 7);
}

CameraParams CurrentMask(bool polygon) {
  CameraParams answer = Answer({{"privacymask_c0_enable", "1"},
                                {"privacymask_c0_win_i0_enable", "0"},
                                {"privacymask_c0_win_i0_name", "0"},
                                {"privacymask_c0_win_i0_left", "0"},
                                {"privacymask_c0_win_i0_top", "0"},
                                {"privacymask_c0_win_i0_width", "0"},
                                {"privacymask_c0_win_i0_height", "0"}});
  if (polygon) answer["privacymask_c0_win_i0_polygon"] = "";
  return answer;
}

TEST(DetectionWindowHost, MaskElementsBecomeExactlyTheseRequests) {
  const std::string head = "GET /cgi-bin/admin/setparam.cgi?privacymask_c0_enable=1&privacymask_c0_win_i0_enable=";
  const struct Case {
    const char* name;
    bool polygon;
    std::int32_t maxWidth, maxHeight;
    const char* element;
    bool result;
    std::vector<std::string> requests;
  } cases[] = {
      {"rectangle in camera units",
       false,
       1280,
       960,
       "<Mask Left='128' Width='640' Top='96' Height='480'/>",
       true,
       {head + "1&privacymask_c0_win_i0_name=0&privacymask_c0_win_i0_left=32&privacymask_c0_win_i0_top=24"
               "&privacymask_c0_win_i0_width=160&privacymask_c0_win_i0_height=120"}},
      {"polygon in camera units",
       true,
       1280,
       960,
       "<Mask Left='128' Width='640' Top='96' Height='480'/>",
       true,
       {head + "1&privacymask_c0_win_i0_name=0&privacymask_c0_win_i0_polygon=32,24,32,144,192,144,192,24"}},
      {"four zeros switch the mask off and are sent",
       false,
       1280,
       960,
       "<Mask Left='0' Width='0' Top='0' Height='0'/>",
       true,
       {head + "0&privacymask_c0_win_i0_name=0&privacymask_c0_win_i0_left=0&privacymask_c0_win_i0_top=0"
               "&privacymask_c0_win_i0_width=0&privacymask_c0_win_i0_height=0"}},
      {"no largest resolution yet: skipped",
       false,
       0,
       0,
       "<Mask Left='128' Width='640' Top='96' Height='480'/>",
       false,
       {}},
      {"no largest resolution yet, switched off",
       false,
       0,
       0,
       "<Mask Left='0' Width='0' Top='0' Height='0'/>",
       true,
       {head + "0&privacymask_c0_win_i0_name=0&privacymask_c0_win_i0_left=0&privacymask_c0_win_i0_top=0"
               "&privacymask_c0_win_i0_width=0&privacymask_c0_win_i0_height=0"}},
      {"without Height nothing changes", false, 1280, 960, "<Mask Left='128' Width='640' Top='96'/>", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectionWindow mask = Window(false, CurrentMask(c.polygon), 320, 240);
    bool result = false;
    EXPECT_EQ(Requests(mask, c.element, result, c.maxWidth, c.maxHeight), c.requests);
    EXPECT_EQ(result, c.result);
  }
}

TEST(DetectionWindowHost, DescriptionWritesEnabledWindowsAndEveryFoundMask) {
  TiXmlElement parent("Input");
  DetectionWindow motion = Window(true, DottedMotion(), 320, 240);
  motion.WriteHostXml(parent, 0, 0);
  motion.enabled = 0;
  motion.WriteHostXml(parent, 0, 0);  // a disabled motion window writes nothing

  DetectionWindow mask = Window(false, CurrentMask(false), 320, 240);
  bool result = false;
  Requests(mask, "<Mask Left='128' Width='640' Top='96' Height='480'/>", result, 1280, 960);
  mask.WriteHostXml(parent, 1280, 960);
  mask.enabled = 0;
  mask.WriteHostXml(parent, 1280, 960);
  mask.found = 0;
  mask.WriteHostXml(parent, 1280, 960);
  EXPECT_EQ(Print(parent),
            "<Input>"
            "<Motion Left=\"1000\" Right=\"6000\" Top=\"1000\" Bottom=\"6000\" Exclude=\"0\" Sensitivity=\"1\" "
            "Percentage=\"50\" />"
            "<Mask Left=\"128\" Width=\"640\" Top=\"96\" Height=\"480\" />"
            "<Mask Left=\"0\" Width=\"0\" Top=\"0\" Height=\"0\" />"
            "</Input>");
}

TEST(DetectionWindowHost, MaskWithoutSpaceIsHeldToThePicture) {
  DetectionWindow mask;
  mask.Reset(false, 0);
  mask.enabled = 1;
  mask.left = 10;
  mask.rightOrWidth = -10;
  TiXmlElement parent("Input");
  mask.WriteHostXml(parent, 1280, 960);  // a 0 x 0 space: no division result is trusted
  EXPECT_EQ(Print(parent), "<Input><Mask Left=\"1280\" Width=\"0\" Top=\"0\" Height=\"0\" /></Input>");
}

}  // namespace
}  // namespace corvane::input_test
