// DioState: a camera's digital inputs (alarm triggers) and outputs (relays), kept in every video input and
// used on the input of camera channel 0.
//
// It learns from the camera's answer which ports exist and how outputs are switched, takes names and normal
// states from the host, turns raw input levels from the media streams into state changes, and builds the
// request that sets all outputs. Ports 0..7 are what the host sees; the camera numbers them from 1, or from 0
// when zeroBased is set. Loop thread only.
#ifndef CORVANE_CAMERA_INPUT_DIO_STATE_H_
#define CORVANE_CAMERA_INPUT_DIO_STATE_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "camera/cgi/camera_params.h"
#include "camera/input/input_types.h"

class CHTTPConfigConnection;
class TiXmlElement;

class DioState {
 public:
  static constexpr std::uint32_t kPorts = 8;

  struct Input {
    std::uint8_t present = 0;
    std::uint8_t normallyClosed = 0;
    std::string name;  // "Trigger Input 1" ... "Trigger Input 8"
    std::uint8_t state = 0;
    std::uint8_t changed = 0;
  };
  struct Output {
    std::uint8_t present = 0;
    std::uint8_t normallyLow = 1;
    std::string name;  // "Alarm Output 1" ... "Alarm Output 8"
  };

  DioState();

  // Streaming side.
  void ClearInputStates();
  std::uint32_t OutputCount() const;
  bool InputPresent(std::uint32_t n) const;
  bool OutputPresent(std::uint32_t n) const;
  bool InputNormallyClosed(std::uint32_t n) const;
  void SetInputLevel(std::uint32_t n, bool level);
  bool TakeInputState(std::uint32_t n, std::uint8_t* state);
  void BuildSetOutputRequest(CHTTPConfigConnection* request, const std::map<int, RequestRecord>& outputRequests) const;
  void ParseCapabilities(const CameraParams& params);

  // Host side.
  void Reset();
  bool ReadInputXml(const TiXmlElement* element);
  bool ReadOutputXml(const TiXmlElement* element);
  void WriteXml(TiXmlElement& trigger) const;

  std::array<Input, kPorts> inputs;
  std::array<Output, kPorts> outputs;
  std::string setOutputPrefix;
  std::string lowFormat;
  std::string highFormat;
  std::uint8_t zeroBased = 0;
  std::uint8_t pir = 0;
};

#endif  // CORVANE_CAMERA_INPUT_DIO_STATE_H_
