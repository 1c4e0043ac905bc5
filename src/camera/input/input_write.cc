// The input's part of the device description: its Input element, its encoder Channel with the motion windows
// and the rate control, the codec range, the digital I/O, the audio input and the privacy mask.
#include <tinyxml.h>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "camera/input/input_codecs.h"
#include "camera/settings/vivotek_stream_settings.h"
#include "framework/xml/attributes.h"

namespace corvane {

namespace {

constexpr std::int32_t kDefaultMaxPresets = 16;
constexpr std::uint32_t kRtspStreamMode = 3;

int AsInt(std::uint32_t value) { return static_cast<int>(value); }

}  // namespace

void CInput::WriteInputStatus(TiXmlElement& video, TiXmlElement& audioElement, TiXmlElement& encoder,
                              TiXmlElement& standardRange, TiXmlElement& trigger) {
  TiXmlElement input("Input");
  input.SetAttribute("Number", AsInt(channel));
  input.SetAttribute("Name", name);
  input.SetAttribute("Brightness", brightness.value);
  input.SetAttribute("Contrast", contrast.value);
  input.SetAttribute("Hue", hue.value);
  input.SetAttribute("Saturation", saturation.value);
  input.SetAttribute("Sharpness", sharpness.value);
  WriteInputChildren(input);
  video.InsertEndChild(input);

  TiXmlElement stream("Channel");
  WriteStreamStatus(stream);
  stream.SetAttribute("ID", AsInt(ChannelAddress()));
  stream.SetAttribute("MotionIncludeOnly", 1);
  int windows = 0;
  for (const DetectionWindow& window : motionWindows) {
    window.WriteHostXml(stream, 0, 0);
    if (window.found != 0) ++windows;
  }
  stream.SetAttribute("MotionWindows", windows);
  encoder.InsertEndChild(stream);

  if (CameraChannel() == 0) dio.WriteXml(trigger);
  if (channelBase == 0) audio.WriteXml(audioElement, encoder, streamMode == kRtspStreamMode);
  if (channel == 0) WriteStandardRange(standardRange);
}

void CInput::WriteChannelInfo(TiXmlElement& video, TiXmlElement& encoder, TiXmlElement& standardRange) {
  if (configured != 0) {
    // Numbered by the device's channel, as the host's Context elements address it.
    TiXmlElement input("Input");
    input.SetAttribute("Number", AsInt(channel));
    input.SetAttribute("Name", name);
    WriteInputChildren(input);
    video.InsertEndChild(input);
  }
  if (channel == 0) WriteStandardRange(standardRange);
  TiXmlElement stream("Channel");
  WriteStreamStatus(stream);
  stream.SetAttribute("ID", AsInt(ChannelAddress()));
  encoder.InsertEndChild(stream);
}

void CInput::WriteStreamStatus(TiXmlElement& element) {
  element.SetAttribute("Number", AsInt(channel));
  element.SetAttribute("Enabled", static_cast<int>(enabled));
  element.SetAttribute("Width", AsInt(width));
  element.SetAttribute("Height", AsInt(height));
  element.SetAttribute("Standard", AsInt(standard));
  int settingsQuality = -1;
  if (streamSettings) {
    if (const VivotekStreamSettings* settings = AsVivotekSettings(streamSettings))
      settingsQuality = settings->GetQuality(static_cast<std::int32_t>(standard));
    SS::StreamSettings::WriteRateControlXml(streamSettings, &element);
  }
  const input::CodecFields& codec = input::FieldsOf(standard);
  element.SetAttribute("Framerate", this->*codec.frameRate);
  // The rate-control model knows the quality of the codecs it covers; a constant bit rate has none.
  int quality = this->*codec.cbr == 1 ? -1 : this->*codec.quality;
  if (codec.codec != input::kMjpeg && streamSettings) quality = settingsQuality;
  element.SetAttribute("Quality", quality);
}

void CInput::WriteStandardRange(TiXmlElement& element) {
  element.SetAttribute("MinStandard", minStandard);
  element.SetAttribute("MaxStandard", maxStandard);
  if (impl) element.SetAttribute("Steps", impl->GetCapabilityList());
}

void CInput::WritePresets(TiXmlElement& parent) {
  if (!digPtz) {
    digPtz = std::make_unique<TiXmlElement>("DigPTZ");
    TiXmlElement presets("Presets");
    presets.SetAttribute("MaxPresets", kDefaultMaxPresets);
    digPtz->InsertEndChild(presets);
  }
  parent.InsertEndChild(*digPtz);
}

void CInput::WriteSchedule(TiXmlElement& parent) {
  if (!schedule) schedule = WeekSchedule(/*record=*/1);
  parent.InsertEndChild(*schedule);
}

void CInput::WriteOsd(TiXmlElement& parent) {
  if (osd) parent.InsertEndChild(*osd);
}

void CInput::WriteMotionTimes(TiXmlElement& parent) {
  TiXmlElement motion("Motion");
  motion.SetAttribute("PreMotion", preMotionMs);
  motion.SetAttribute("PostMotion", postMotionMs);
  parent.InsertEndChild(motion);
}

void CInput::WriteMaskXml(TiXmlElement& video) {
  for (TiXmlElement* input = video.FirstChildElement("Input"); input != nullptr;
       input = input->NextSiblingElement("Input")) {
    const std::optional<int> number = xml::IntAttribute(*input, "Number");
    if (!number || *number < 0 || static_cast<std::uint32_t>(*number) != channel) continue;
    privacyMask.WriteHostXml(*input, maxResolution != nullptr ? maxResolution->width : 0,
                             maxResolution != nullptr ? maxResolution->height : 0);
    return;
  }
}

void CInput::WriteInputChildren(TiXmlElement& input) {
  WritePresets(input);
  WriteSchedule(input);
  WriteOsd(input);
  WriteMotionTimes(input);
}

std::uint32_t CInput::ChannelAddress() const {
  const std::uint32_t deviceNumber = device != nullptr ? device->number() : 0;
  return StreamAddressWord(deviceNumber, channel, streamIndex);
}

}  // namespace corvane
