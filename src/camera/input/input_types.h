// Small records of a video input: an image value, a picture size the camera accepts, a pending host request;
// and the two things the input and its audio input both write: a stream's host address word and the default
// recording schedule.
#ifndef CORVANE_CAMERA_INPUT_INPUT_TYPES_H_
#define CORVANE_CAMERA_INPUT_INPUT_TYPES_H_

#include <cstdint>
#include <memory>
#include <string>

class CHTTPConfigConnection;
class TiXmlElement;

// One image value (brightness, contrast, hue, saturation, sharpness). The host's scale is 1..100; the
// camera's is either the same (percent mode) or -halfRange..+halfRange.
struct ImageSetting {
  std::int32_t value = -1;  // host scale; -1 until set
  std::string cameraName;   // setparam name; empty when the camera has no such value
  std::uint8_t percentMode = 0;
  std::int32_t halfRange = 0;

  // Takes the camera's value when `valueText` is a decimal number and `halfRange` is positive: the name in
  // setparam form, the range, the mode, and the value converted to the host scale. Otherwise nothing changes.
  void SetFromCamera(const std::string& cameraName, const std::string& valueText, bool percentMode,
                     std::int32_t halfRange);
  // Stores the host's value, held to 1..100, and adds the camera's item to the request when the camera has
  // the value.
  void SetFromHost(CHTTPConfigConnection* request, std::int32_t value);
};

// A picture size the camera accepts for a stream. The device's largest-resolution record is one too.
struct ResolutionEntry {
  std::uint32_t channel = 0;  // the input's channel when recorded
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t flag = 0;    // offered to the host; entries with the flag clear are not listed
  std::string cameraValue;  // the camera's own text for this size; may be empty
  std::int32_t maxFrameRate = 1;
};

// A pending host stream or output request. Stamps are (seconds << 32) | milliseconds.
struct RequestRecord {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // 0 while the request is open
  std::uint32_t output = 0;
};

// The host address word of one of a device's streams: this plug-in's module byte, the device number (its low
// 8 bits), the stream byte (a video channel, or an audio channel + 16) and the stream context in bits 28-31.
std::uint32_t StreamAddressWord(std::uint32_t deviceNumber, std::uint32_t streamByte, std::uint32_t context);

// A Schedule element of one Entry covering the whole week, hours 0 to 167, with the given Record flag.
std::unique_ptr<TiXmlElement> WeekSchedule(int record);

#endif  // CORVANE_CAMERA_INPUT_INPUT_TYPES_H_
