// The device's part of the device description, and the form of it that the plug-in's own file keeps.
#include <tinyxml.h>

#include <algorithm>

#include "camera/device/device.h"
#include "camera/input/input.h"

namespace {

constexpr std::uint32_t kContexts = 4;  // streams 1..4 are written as Context elements

// Bookkeeping of whether every enabled input of a group streams.
struct Running {
  bool any_enabled = false;
  bool all_connected = true;

  void Note(corvane::CInput& input) {
    if (!input.IsEnabled()) return;
    any_enabled = true;
    all_connected = all_connected && input.IsConnected();
  }
  int value() const { return any_enabled && all_connected ? 1 : 0; }
};

}  // namespace

TiXmlElement* CDevice::WriteDevice(TiXmlElement& devices) {
  TiXmlElement device("Device");
  device.SetAttribute("Number", static_cast<int>(number_));
  device.SetAttribute("Enabled", enabled_ != 0 ? 1 : 0);
  device.SetAttribute("ipAddress", address_text_);
  device.SetAttribute("Port", static_cast<int>(port()));
  device.SetAttribute("username", user_);
  device.SetAttribute("password", password_);
  device.SetAttribute("Name", model_name_);
  device.SetAttribute("Serial", serial_);
  device.SetAttribute("Firmware", firmware_);

  TiXmlElement video("Video");
  TiXmlElement audio("Audio");
  TiXmlElement trigger("Trigger");
  TiXmlElement encoder("Encoder");
  TiXmlElement codec("Codec");
  encoder.SetAttribute("Number", 0);
  int stream0_inputs = 0;
  int audio_inputs = 0;
  for (const auto& input : inputs_) {
    if (input->streamIndex != 0) continue;
    ++stream0_inputs;
    if (input->audio.supported != 0) ++audio_inputs;
  }
  video.SetAttribute("Inputs", stream0_inputs);
  audio.SetAttribute("Inputs", audio_inputs);

  frame_rate_set_.clear();
  resolution_list_.clear();
  Running running;
  for (const auto& input : inputs_) {
    if (input->streamIndex != 0) continue;
    frame_rate_set_.insert(input->frameRates.begin(), input->frameRates.end());
    CollectResolutions(*input);
    max_frame_rate_ = std::max(max_frame_rate_, static_cast<std::uint32_t>(std::max(input->MaxFrameRate(), 0)));
    input->WriteInputStatus(video, audio, encoder, codec, trigger);
    running.Note(*input);
  }
  for (const auto& input : inputs_) input->WriteMaskXml(video);
  WriteResolutionList(codec);
  encoder.SetAttribute("Running", running.value());

  device.InsertEndChild(video);
  device.InsertEndChild(audio);
  device.InsertEndChild(trigger);
  if (ptz_supported_ != 0) {
    TiXmlElement ptz("PTZ");
    ptz.SetAttribute("Enabled", ptz_enabled_ != 0 ? 1 : 0);
    std::uint32_t supported = 0xFFFFFFFF;
    for (const auto& input : inputs_) {
      if (input->streamIndex != 0) continue;
      input->ptz.WritePresetsXml(ptz);
      if (!input->ptz.isPtz) supported &= ~(1U << (input->channel % 32));
    }
    ptz.SetAttribute("Supported", static_cast<int>(static_cast<std::int32_t>(supported)));
    device.InsertEndChild(ptz);
  }
  codec.InsertEndChild(encoder);
  device.InsertEndChild(codec);
  WriteEncoderStatus(device);

  TiXmlNode* written = devices.InsertEndChild(device);
  return written != nullptr ? written->ToElement() : nullptr;
}

void CDevice::WriteEncoderStatus(TiXmlElement& device) {
  for (std::uint32_t stream = 1; stream <= kContexts; ++stream) {
    TiXmlElement context("Context");
    TiXmlElement video("Video");
    TiXmlElement codec("Codec");
    TiXmlElement encoder("Encoder");
    context.SetAttribute("Number", static_cast<int>(stream));
    encoder.SetAttribute("Number", 0);
    frame_rate_set_.clear();
    resolution_list_.clear();
    Running running;
    bool any = false;
    for (const auto& input : inputs_) {
      if (input->streamIndex != stream) continue;
      any = true;
      frame_rate_set_.insert(input->frameRates.begin(), input->frameRates.end());
      CollectResolutions(*input);
      input->WriteChannelInfo(video, encoder, codec);
      running.Note(*input);
    }
    if (!any) continue;
    encoder.SetAttribute("Running", running.value());
    WriteResolutionList(codec);
    codec.InsertEndChild(encoder);
    context.InsertEndChild(video);
    context.InsertEndChild(codec);
    device.InsertEndChild(context);
  }
}

void CDevice::WriteResolutionList(TiXmlElement& codec) const {
  std::string steps;
  for (const std::int32_t rate : frame_rate_set_) {
    if (!steps.empty()) steps += ',';
    steps += std::to_string(rate);
    if (rate == static_cast<std::int64_t>(max_frame_rate_)) break;
  }
  if (!steps.empty()) {
    TiXmlElement framerate("Framerate");
    framerate.SetAttribute("Steps", steps);
    codec.InsertEndChild(framerate);
  }
  for (const auto& [key, entry] : resolution_list_) {
    TiXmlElement resolution("Resolution");
    resolution.SetAttribute("Width", entry.width);
    resolution.SetAttribute("Height", entry.height);
    resolution.SetAttribute("Name", std::to_string(entry.width) + "x" + std::to_string(entry.height));
    codec.InsertEndChild(resolution);
  }
}

void CDevice::CollectResolutions(const corvane::CInput& input) {
  for (const auto& [key, entry] : input.resolutions) {
    if (entry.flag == 0) continue;
    if (!corvane::CInput::IsResolutionAllowedForModel(entry, model_name_, input.standard)) continue;
    resolution_list_.emplace(key, entry);
  }
}

void CDevice::AfterSend(TiXmlElement& device) {
  // The file keeps the password only in the host's encrypted form.
  device.SetAttribute("username", user_);
  device.SetAttribute("password", encrypted_password_);
  device.SetAttribute("encrypt", encryption_tag_);
}
