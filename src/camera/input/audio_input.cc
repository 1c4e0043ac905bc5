#include "camera/input/audio_input.h"

#include <tinyxml.h>

#include <optional>

#include "camera/cgi/config_connection.h"
#include "camera/input/input_types.h"
#include "framework/xml/attributes.h"

namespace {

// Audio channels are numbered from 16 in the host's address words.
constexpr std::uint32_t kAudioStreamOffset = 16;

// Whether the camera can give audio at all: its input count, or else any of its microphone or line inputs.
bool AudioPossible(const CameraParams& params) {
  const auto inputs = params.find("capability.naudioin");
  if (inputs != params.end()) return inputs->second != "0";
  for (const char* name :
       {"capability.audio.extmic", "capability.audio.mic", "capability.audio.intmic", "capability.audio.linein"}) {
    const auto found = params.find(name);
    if (found != params.end() && found->second != "0") return true;
  }
  return false;
}

}  // namespace

AudioInputConfig::AudioInputConfig(std::uint32_t device, std::uint32_t input)
    : index(input), deviceNumber(device), name("Input " + std::to_string(input + 1)) {}

AudioInputConfig::~AudioInputConfig() = default;

bool AudioInputConfig::ReadXml(const TiXmlElement& parent, const TiXmlElement& element) {
  const std::string_view parentName = parent.Value();
  const std::string_view elementName = element.Value();
  if (parentName == "Audio" && elementName == "Input") {
    bool read = false;
    if (const char* text = element.Attribute("Name")) {
      name = text;
      read = true;
    }
    if (const TiXmlElement* copy = element.FirstChildElement("Schedule")) {
      schedule.reset(copy->Clone()->ToElement());
      read = true;
    }
    return read;
  }
  if (parentName == "Codec" && elementName == "AudioChannel") {
    const std::optional<int> on = corvane::xml::IntAttribute(element, "Enabled");
    if (!on) return false;
    enabled = *on != 0 ? 1 : 0;
    return true;
  }
  return false;
}

void AudioInputConfig::WriteXml(TiXmlElement& audio, TiXmlElement& encoder, bool withChannel) {
  if (supported == 0) return;
  if (!schedule) schedule = WeekSchedule(/*record=*/0);
  TiXmlElement input("Input");
  input.SetAttribute("Number", static_cast<int>(index));
  input.SetAttribute("Name", name);
  input.InsertEndChild(*schedule);
  audio.InsertEndChild(input);
  if (!withChannel) return;

  const std::uint32_t id = StreamAddressWord(deviceNumber, index + kAudioStreamOffset, 0);
  TiXmlElement channel("AudioChannel");
  channel.SetAttribute("Number", static_cast<int>(index));
  channel.SetAttribute("Enabled", static_cast<int>(enabled));
  channel.SetAttribute("Standard", static_cast<int>(standard));
  channel.SetAttribute("BitRate", static_cast<int>(bitRate));
  channel.SetAttribute("SampleRate", static_cast<int>(sampleRate));
  channel.SetAttribute("BufSizeSamples", static_cast<int>(bufSizeSamples));
  channel.SetAttribute("ID", static_cast<int>(id));
  encoder.InsertEndChild(channel);
}

void AudioInputConfig::ProbeAndConfigure(const CameraParams& params, std::uint32_t channel,
                                         CHTTPConfigConnection* request) {
  index = channel;
  supported = 0;
  if (!AudioPossible(params)) return;
  const auto codecs = params.find("capability.audioin.codec");
  if (codecs == params.end() || codecs->second.find("g711") == std::string::npos) return;

  const auto codecType = params.find(ParamName("audioin.c%u.s0.codectype", channel));
  const auto mode = params.find(ParamName("audioin.c%u.s0.g711.mode", channel));
  const auto mute = params.find(ParamName("audioin.c%u.mute", channel));
  if (mode == params.end()) return;

  supported = 1;
  // Enabled records whether the camera already sends u-law, unmuted, and whether the host wants audio.
  const bool asWanted = (codecType == params.end() || EqualsNoCase(codecType->second, "g711")) &&
                        (mute == params.end() || EqualsNoCase(mute->second, "0")) && EqualsNoCase(mode->second, "pcmu");
  if (!asWanted) enabled = 0;

  if (request == nullptr) return;
  if (codecType != params.end()) request->AddParam(SetparamName(codecType->first), "g711");
  if (mute != params.end()) request->AddParam(SetparamName(mute->first), "0");
  request->AddParam(SetparamName(mode->first), "pcmu");
  request->SendRequest(CHTTPConfigConnection::kSetParameters);
}
