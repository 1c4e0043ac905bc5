// corvane::VivotekInputSettings: the image settings of one input, filled from the camera's parameters.
//
// The RTSP implementation makes one for an input that has none, with every variable absent, and stores it in
// CInput::inputSettings as boost::shared_ptr<IS::InputSettings>(new VivotekInputSettings(&input)). Making it
// sends and reads nothing. `owner` is not owned. Loop thread only.
#ifndef CORVANE_CAMERA_SETTINGS_VIVOTEK_INPUT_SETTINGS_H_
#define CORVANE_CAMERA_SETTINGS_VIVOTEK_INPUT_SETTINGS_H_

#include <cstdint>

#include "camera/cgi/camera_params.h"
#include "camera/settings/input_settings.h"

namespace corvane {

class CInput;

class VivotekInputSettings : public IS::InputSettings {
 public:
  explicit VivotekInputSettings(CInput* owner) : owner(owner) {}
  ~VivotekInputSettings() override;

  // Rebuilds Mirror, Rotation, WDR and Focus from the camera parameters of camera channel `channel`; a
  // setting the camera lacks is left absent. ZFI is not touched.
  void BuildFromCamera(const CameraParams& parameters, std::int32_t channel);

  CInput* owner;
};

// The camera's WDR enhancement strength as a level 1..3: 1 gives 1, 100 gives 3, anything else 2.
std::int32_t WdrcStrengthToLevel(std::int32_t strength);
// And back: 1 gives 1, 3 gives 100, anything else 51.
std::int32_t WdrcLevelToStrength(std::int32_t level);

}  // namespace corvane

#endif  // CORVANE_CAMERA_SETTINGS_VIVOTEK_INPUT_SETTINGS_H_
