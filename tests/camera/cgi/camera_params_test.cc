/*
 * Checks a lookup that tries candidate names in order, a rewrite of dotted names and a number
 * reader that clamps. The three helpers share no state and each test builds its own input, so a
 * case can be added without touching the others.
 */
#include "camera/cgi/camera_params.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(CameraParamsTest, FindParamTakesTheFirstCandidatePresent) {
  const CameraParams both = {{"system.modelname", "old"}, {"system_info_modelname", "new"}};
  const CameraParams newer = {{"system_info_modelname", "new"}};
  const std::vector<std::string> names = {"system.modelname", "system_info_modelname"};
  struct Case {
    const char* name;
    const CameraParams* params;
    std::vector<std::string> candidates;
    bool found;
    const char* key;
  };
  const Case cases[] = {
      {"older name wins", &both, names, true, "system.modelname"},
      {"later name when alone", &newer, names, true, "system_info_modelname"},
      {"exact case only", &newer, {"SYSTEM_INFO_MODELNAME"}, false, nullptr},
      {"none present", &newer, {"a", "b"}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting at begin() shows that a failed lookup moves the position to end() and does not
    // merely leave it alone.
    CameraParams::const_iterator out = c.params->begin();
    EXPECT_EQ(FindParam(*c.params, c.candidates, out), c.found);
    if (c.found) {
      EXPECT_EQ(out->first, c.key);
    } else {
      EXPECT_EQ(out, c.params->end());
    }
  }
}

TEST(CameraParamsTest, FindParamWithoutCandidatesLeavesThePositionAlone) {
  const CameraParams params = {{"a", "1"}};
  CameraParams::const_iterator out = params.begin();
  // With no names to try, the position is not moved to end(), so a caller has to go by the
  // returned bool.
  EXPECT_FALSE(FindParam(params, std::vector<std::string>{}, out));
  EXPECT_EQ(out, params.begin());
}

TEST(CameraParamsTest, SetparamNameReplacesEveryDot) {
  EXPECT_EQ(SetparamName("motion.winenabled.3"), "motion_winenabled_3");
  EXPECT_EQ(SetparamName("video_c0_s1"), "video_c0_s1");
}

TEST(CameraParamsTest, LeadingNumberNeverLeavesTheI32Range) {
  // Reading skips a leading blank and stops at the first character that is no digit: " 3 channels"
  // gives 3, "x1" gives 0, and 99999999999999 is clamped to INT_MAX.
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"8", 8},
      {" 3 channels", 3},
      {"-2", -2},
      {"x1", 0},
      {"", 0},
      {"99999999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
