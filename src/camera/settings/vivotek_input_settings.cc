#include "camera/settings/vivotek_input_settings.h"

#include <string>

#include "framework/host/host_interface.h"

namespace corvane {

namespace {

// The camera's "capability_image_c<c>_wdrpro_mode".
constexpr const char* kWdrProSupported = "1";
constexpr const char* kWdrProTwo = "2";
// WDR enhancement needs "capability_image_c<c>_wdrc_mode" 1 and three strength levels.
constexpr const char* kWdrcSupportLevel = "3";
// The strength levels offered to the host.
constexpr unsigned kMinWdrLevel = 1;
constexpr unsigned kMiddleWdrLevel = 2;
constexpr unsigned kMaxWdrLevel = 3;

const std::string* Value(const CameraParams& parameters, const std::string& name) {
  const auto found = parameters.find(name);
  return found == parameters.end() ? nullptr : &found->second;
}

bool ValueIs(const CameraParams& parameters, const std::string& name, const char* expected) {
  const std::string* value = Value(parameters, name);
  return value != nullptr && *value == expected;
}

boost::shared_ptr<IS::StepVariable<unsigned>> StepsVariable(const char* name, std::vector<unsigned> steps,
                                                            unsigned value) {
  boost::shared_ptr<IS::StepVariable<unsigned>> variable(new IS::StepVariable<unsigned>(name));
  variable->steps = std::move(steps);
  variable->value = value;
  variable->presence |= IS::kStepsPresent;
  return variable;
}

}  // namespace

VivotekInputSettings::~VivotekInputSettings() = default;

void VivotekInputSettings::BuildFromCamera(const CameraParams& parameters, std::int32_t channel) {
  const auto name = [channel](const char* format) { return ParamName(format, channel); };

  // Mirror: 1 mirrored, 2 flipped, 3 both.
  unsigned mirror = 0;
  if (ValueIs(parameters, name("videoin_c%d_flip"), "1")) mirror += 2;
  if (ValueIs(parameters, name("videoin_c%d_mirror"), "1")) mirror += 1;
  Mirror = StepsVariable("Mirror", {0, 1, 2, 3}, mirror);

  Rotation.reset();
  if (Value(parameters, name("capability_videoin_c%d_rotation")) != nullptr) {
    const std::string* rotate = Value(parameters, name("videoin_c%d_rotate"));
    Rotation = StepsVariable("Rotation", {0, 90, 180, 270},
                             rotate != nullptr ? static_cast<unsigned>(LeadingNumber(*rotate)) : 0);
  }

  // Wide dynamic range: WDR Pro, whose camera mode says whether it runs automatically, and WDR enhancement,
  // whose strength the camera keeps as 1..100 and the host sees as three levels.
  WDR.reset();
  const std::string wdrProMode = name("capability_image_c%d_wdrpro_mode");
  if (ValueIs(parameters, wdrProMode, kWdrProSupported)) {
    WDR.reset(new IS::WdrVariable("WDR"));
    WDR->autoState = ValueIs(parameters, name("videoin_c%d_wdrpro_mode"), "1") ? IS::WdrVariable::kAutoOn
                                                                               : IS::WdrVariable::kAutoOff;
    // WDR Pro reports whether its strength can be set, not the strength: the middle level stands for it.
    const std::string* strength = Value(parameters, name("capability_image_c%d_wdrpro_strength"));
    if (strength != nullptr && LeadingNumber(*strength) != 0) {
      WDR->SetStrengthRange(kMinWdrLevel, kMaxWdrLevel, IS::kMinPresent | IS::kMaxPresent);
      WDR->strength->value = kMiddleWdrLevel;
    }
  } else if (ValueIs(parameters, wdrProMode, kWdrProTwo)) {
    Log(kLogInfo, "Please notify IpCam team you have a vivotek supporting OneFW and wdrPro II");
  }
  if (ValueIs(parameters, name("capability_image_c%d_wdrc_mode"), "1") &&
      ValueIs(parameters, name("capability_image_c%d_wdrc_supportlevel"), kWdrcSupportLevel)) {
    if (!WDR) WDR.reset(new IS::WdrVariable("WDR"));
    const std::string* strength = Value(parameters, name("videoin_c%d_wdrc_strength"));
    WDR->SetStrengthRange(kMinWdrLevel, kMaxWdrLevel, IS::kMinPresent | IS::kMaxPresent);
    WDR->strength->value =
        static_cast<unsigned>(WdrcStrengthToLevel(strength != nullptr ? LeadingNumber(*strength) : 0));
  }

  // Either variant offers the strength as levels 1..3; a WDR Pro whose strength cannot be set offers none.
  if (WDR && !WDR->strength) WDR.reset();

  Focus.reset();
  const std::string* focusMode = Value(parameters, name("capability_camctrl_c%d_focusmode"));
  if (focusMode != nullptr && focusMode->find("onetimeauto") != std::string::npos)
    Focus.reset(new IS::ButtonVariable("Focus"));
}

std::int32_t WdrcStrengthToLevel(std::int32_t strength) {
  if (strength == 1) return 1;
  if (strength == 100) return 3;
  return 2;
}

std::int32_t WdrcLevelToStrength(std::int32_t level) {
  if (level == 1) return 1;
  if (level == 3) return 100;
  return 51;
}

}  // namespace corvane
