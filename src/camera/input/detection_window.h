// DetectionWindow: one motion-detection window or the privacy mask of a video input.
//
// A window ties together the host's view of a rectangle (motion windows in hundredths of a percent of the
// picture, 0..10000; the mask in pixels of the device's largest resolution), the camera's (pixels of a fixed
// coordinate space per firmware generation) and the camera's parameter names, which differ between firmware
// generations. Motion windows keep host units, the mask camera units. The streaming implementations set the
// space and read the window from the camera's answer; the input's host configuration applies host Motion and
// Mask elements, which add setparam items. Loop thread only.
#ifndef CORVANE_CAMERA_INPUT_DETECTION_WINDOW_H_
#define CORVANE_CAMERA_INPUT_DETECTION_WINDOW_H_

#include <cstdint>
#include <string>
#include <vector>

#include "camera/cgi/camera_params.h"

class CHTTPConfigConnection;
class TiXmlElement;

class DetectionWindow {
 public:
  // The host's motion coordinates run 0..kHostUnits: hundredths of a percent of the picture.
  static constexpr std::int32_t kHostUnits = 10000;

  DetectionWindow() = default;

  // Sets the kind and index, forgets the space and the ten names; flags and coordinates stay.
  void Reset(bool isMotion, std::int32_t index);
  // Stores the camera space and looks up the channel-enable name; `found` says whether one is present.
  void InitChannelKeys(const CameraParams& params, std::uint32_t cameraChannel, float spaceWidth, float spaceHeight);
  // Reads the window from the camera's answer; true when its host-visible state may have changed.
  bool ReadFromCamera(bool clearWhenMissing, std::uint32_t cameraChannel, const CameraParams& params);
  // Applies a host Motion or Mask element (null: disables the window) and adds the camera items to the request.
  // An incomplete element changes nothing and gives false. A mask other than all zeros cannot be placed while
  // the largest resolution (maxWidth x maxHeight) is unknown: it changes nothing and gives false too.
  bool ApplyHostXml(const TiXmlElement* element, CHTTPConfigConnection* request, std::uint32_t cameraChannel,
                    std::int32_t maxWidth, std::int32_t maxHeight);
  // Appends the window's host element to `parent`.
  void WriteHostXml(TiXmlElement& parent, std::int32_t maxWidth, std::int32_t maxHeight) const;

  // The extra channel-enable item a dotted family wants: channelEnableParam up to and including its first
  // "_enabled"; empty for the underscored families and for a name without "_enabled".
  static void BuildEnabledKey(const std::string& channelEnableParam, std::string& out, std::uint32_t cameraChannel);
  // Candidate names, in the order they are tried: every firmware generation's name for the value.
  static void ChannelEnableKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel);
  static std::string PolygonKey(bool isMotion, std::uint32_t cameraChannel, std::int32_t index);
  static void WinEnableKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel,
                            std::int32_t index);
  static void WinNameKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel,
                          std::int32_t index);
  static void WinLeftKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel,
                          std::int32_t index);
  static void WinTopKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel, std::int32_t index);
  static void WinWidthKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel,
                           std::int32_t index);
  static void WinHeightKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel,
                            std::int32_t index);
  static void WinObjSizeKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel,
                             std::int32_t index);
  static void WinSensitivityKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel,
                                 std::int32_t index);

  std::uint8_t isMotion = 1;
  std::uint8_t found = 1;
  std::uint8_t enabled = 0;
  std::uint8_t noSensitivity = 0;
  std::int32_t left = 0;
  std::int32_t rightOrWidth = 0;
  std::int32_t top = 0;
  std::int32_t bottomOrHeight = 0;
  std::int32_t percentage = 0;
  std::int32_t sensitivity = 0;
  std::int32_t index = 0;
  float spaceWidth = 0.0F;
  float spaceHeight = 0.0F;
  std::string channelEnableParam;
  std::string windowEnableParam;
  std::string windowNameParam;
  std::string polygonParam;
  std::string leftParam;
  std::string topParam;
  std::string widthParam;
  std::string heightParam;
  std::string objSizeParam;
  std::string sensitivityParam;
};

#endif  // CORVANE_CAMERA_INPUT_DETECTION_WINDOW_H_
