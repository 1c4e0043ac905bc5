// AudioInputConfig: a camera channel's audio input, kept in every video input.
//
// The streaming implementations probe the camera's audio capability through it and correct the camera's
// audio encoding to G.711 u-law; the input's host configuration reads the host's audio elements into it and
// writes the audio part of the device description. Loop thread only.
#ifndef CORVANE_CAMERA_INPUT_AUDIO_INPUT_H_
#define CORVANE_CAMERA_INPUT_AUDIO_INPUT_H_

#include <cstdint>
#include <memory>
#include <string>

#include "camera/cgi/camera_params.h"

class CHTTPConfigConnection;
class TiXmlElement;

class AudioInputConfig {
 public:
  AudioInputConfig(std::uint32_t deviceNumber, std::uint32_t index);
  ~AudioInputConfig();
  AudioInputConfig(const AudioInputConfig&) = delete;
  AudioInputConfig& operator=(const AudioInputConfig&) = delete;

  bool ReadXml(const TiXmlElement& parent, const TiXmlElement& element);
  void WriteXml(TiXmlElement& audio, TiXmlElement& encoder, bool withChannel);
  void ProbeAndConfigure(const CameraParams& params, std::uint32_t channel, CHTTPConfigConnection* request);

  std::uint32_t index;
  std::uint32_t deviceNumber;
  std::uint8_t supported = 1;
  std::uint8_t enabled = 1;
  std::uint32_t standard = 0;
  std::uint32_t bitRate = 0;
  std::uint32_t sampleRate = 8000;
  std::uint32_t bufSizeSamples = 640;
  std::string name;  // "Input " + (index + 1)
  std::unique_ptr<TiXmlElement> schedule;
};

#endif  // CORVANE_CAMERA_INPUT_AUDIO_INPUT_H_
