// IS::InputSettings: the image settings of one video channel (mirror and flip, rotation, one-shot focus, wide
// dynamic range, zoom/focus/iris controls), each an IS variable whose empty slot means the channel lacks it.
//
// An input (CInput::inputSettings) holds one through boost::shared_ptr once its RTSP implementation has made
// it (corvane::VivotekInputSettings); the input releases it when it is destroyed. The XML operations and the
// camera read are offered for the host's image settings; nothing in the plug-in calls them yet.
// Loop thread only.
#ifndef CORVANE_CAMERA_SETTINGS_INPUT_SETTINGS_H_
#define CORVANE_CAMERA_SETTINGS_INPUT_SETTINGS_H_

#include <boost/shared_ptr.hpp>

#include "camera/settings/input_settings_variables.h"

class TiXmlElement;

namespace IS {

class InputSettings {
 public:
  InputSettings() = default;
  virtual ~InputSettings();
  InputSettings(const InputSettings&) = delete;
  InputSettings& operator=(const InputSettings&) = delete;

  // Mirror, Rotation, Focus, WDR, ZFI in this order, each present one as a last child of parent. False
  // without parent; else true when any was written.
  bool WriteXml(TiXmlElement* parent) const;
  // For each of the five whose element is a child of parent: made when absent, read, and emptied when the
  // read fails. True when at least one was read.
  bool ReadXml(const TiXmlElement* parent);

  boost::shared_ptr<StepVariable<unsigned>> Mirror;    // 0..3: 1 mirror, 2 flip
  boost::shared_ptr<StepVariable<unsigned>> Rotation;  // degrees
  boost::shared_ptr<ButtonVariable> Focus;             // one-shot focus
  boost::shared_ptr<WdrVariable> WDR;
  boost::shared_ptr<ZFIVariable> ZFI;
};

// settings->WriteXml(parent); false when either is absent.
bool WriteInputSettingsXml(const boost::shared_ptr<InputSettings>& settings, TiXmlElement* parent);

}  // namespace IS

#endif  // CORVANE_CAMERA_SETTINGS_INPUT_SETTINGS_H_
