// A window's host side: the host's Motion and Mask elements in, camera setparam items and the description out.
#include <tinyxml.h>

#include <optional>

#include "camera/cgi/config_connection.h"
#include "camera/input/detection_window.h"
#include "camera/input/input_number.h"
#include "framework/xml/attributes.h"

namespace {

using corvane::input::TruncToInt;
using corvane::input::TruncToRange;
using corvane::xml::IntAttribute;

constexpr double kHostScale = DetectionWindow::kHostUnits;

// The mask's host pixels (of the largest resolution) in camera units, in single precision.
std::int32_t MaskToCamera(std::int32_t pixels, std::int32_t maxPixels, float space) {
  return TruncToInt(static_cast<float>(pixels) / static_cast<float>(maxPixels) * space);
}

// The mask's camera units back in host pixels, held to the picture.
std::int32_t MaskToHost(std::int32_t cameraValue, float space, std::int32_t maxPixels) {
  return TruncToRange(static_cast<float>(cameraValue) / space * static_cast<float>(maxPixels), maxPixels);
}

}  // namespace

void DetectionWindow::BuildEnabledKey(const std::string& channelEnableParam, std::string& out,
                                      std::uint32_t cameraChannel) {
  out.clear();
  if (channelEnableParam == ParamName("motion_c%u_enable", cameraChannel) ||
      channelEnableParam == ParamName("privacymask_c%u_enable", cameraChannel))
    return;
  const std::size_t at = channelEnableParam.find("_enabled");
  if (at != std::string::npos) out = channelEnableParam.substr(0, at + std::string_view("_enabled").size());
}

bool DetectionWindow::ApplyHostXml(const TiXmlElement* element, CHTTPConfigConnection* request,
                                   std::uint32_t cameraChannel, std::int32_t maxWidth, std::int32_t maxHeight) {
  const bool motion = isMotion != 0;
  if (element == nullptr) {
    enabled = 0;
  } else {
    const std::optional<int> hostLeft = IntAttribute(*element, "Left");
    const std::optional<int> hostRight = IntAttribute(*element, motion ? "Right" : "Width");
    const std::optional<int> hostTop = IntAttribute(*element, "Top");
    const std::optional<int> hostBottom = IntAttribute(*element, motion ? "Bottom" : "Height");
    if (!hostLeft || !hostRight || !hostTop || !hostBottom) return false;
    const std::optional<int> hostSensitivity = IntAttribute(*element, "Sensitivity");
    const std::optional<int> hostPercentage = IntAttribute(*element, "Percentage");
    if (motion && (!hostSensitivity || !hostPercentage)) return false;

    if (motion) {
      left = *hostLeft;
      rightOrWidth = *hostRight;
      top = *hostTop;
      bottomOrHeight = *hostBottom;
      enabled = 1;
    } else {
      // A mask of four zeros is the host switching it off.
      const bool cleared = *hostLeft == 0 && *hostRight == 0 && *hostTop == 0 && *hostBottom == 0;
      // Host pixels have no place in the camera's space until the largest resolution is known.
      if (!cleared && (maxWidth <= 0 || maxHeight <= 0)) return false;
      left = cleared ? 0 : MaskToCamera(*hostLeft, maxWidth, spaceWidth);
      rightOrWidth = cleared ? 0 : MaskToCamera(*hostRight, maxWidth, spaceWidth);
      top = cleared ? 0 : MaskToCamera(*hostTop, maxHeight, spaceHeight);
      bottomOrHeight = cleared ? 0 : MaskToCamera(*hostBottom, maxHeight, spaceHeight);
      enabled = cleared ? 0 : 1;
    }
    sensitivity = hostSensitivity.value_or(0);
    percentage = hostPercentage.value_or(0);
  }
  if (request == nullptr || spaceWidth == 0.0F || spaceHeight == 0.0F || found == 0) return true;

  std::int64_t cl = left;
  std::int64_t cw = rightOrWidth;
  std::int64_t ct = top;
  std::int64_t ch = bottomOrHeight;
  if (motion) {
    cl = TruncToInt(left / kHostScale * spaceWidth);
    cw = TruncToInt((std::int64_t{rightOrWidth} - left) / kHostScale * spaceWidth);
    ct = TruncToInt(top / kHostScale * spaceHeight);
    ch = TruncToInt((std::int64_t{bottomOrHeight} - top) / kHostScale * spaceHeight);
  }

  const auto add = [request](const std::string& name, std::int64_t value) {
    if (!name.empty()) request->AddParam(name, std::to_string(value));
  };
  add(channelEnableParam, 1);
  add(windowEnableParam, enabled);
  add(windowNameParam, index);
  if (!polygonParam.empty()) {
    // Corners top-left, bottom-left, bottom-right, top-right.
    const std::int64_t bottom = ct + ch;
    const std::int64_t right = cl + cw;
    std::string corners;
    for (const std::int64_t value : {cl, ct, cl, bottom, right, bottom, right, ct}) {
      if (!corners.empty()) corners += ',';
      corners += std::to_string(value);
    }
    request->AddParam(polygonParam, corners);
  } else {
    add(leftParam, cl);
    add(topParam, ct);
    add(widthParam, cw);
    add(heightParam, ch);
  }
  if (motion) {
    add(objSizeParam, percentage);
    if (noSensitivity == 0) add(sensitivityParam, sensitivity);
  }
  std::string key;
  BuildEnabledKey(channelEnableParam, key, cameraChannel);
  add(key, 1);
  return true;
}

void DetectionWindow::WriteHostXml(TiXmlElement& parent, std::int32_t maxWidth, std::int32_t maxHeight) const {
  if (found == 0) return;
  if (isMotion != 0) {
    if (enabled == 0) return;
    TiXmlElement window("Motion");
    window.SetAttribute("Left", left);
    window.SetAttribute("Right", rightOrWidth);
    window.SetAttribute("Top", top);
    window.SetAttribute("Bottom", bottomOrHeight);
    window.SetAttribute("Exclude", 0);
    window.SetAttribute("Sensitivity", sensitivity);
    window.SetAttribute("Percentage", percentage);
    parent.InsertEndChild(window);
    return;
  }
  TiXmlElement mask("Mask");
  const bool on = enabled != 0;
  mask.SetAttribute("Left", on ? MaskToHost(left, spaceWidth, maxWidth) : 0);
  mask.SetAttribute("Width", on ? MaskToHost(rightOrWidth, spaceWidth, maxWidth) : 0);
  mask.SetAttribute("Top", on ? MaskToHost(top, spaceHeight, maxHeight) : 0);
  mask.SetAttribute("Height", on ? MaskToHost(bottomOrHeight, spaceHeight, maxHeight) : 0);
  parent.InsertEndChild(mask);
}
