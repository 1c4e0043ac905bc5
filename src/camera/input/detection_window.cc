// A window's camera names and its reading from the camera's answer.
#include "camera/input/detection_window.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "camera/input/input_number.h"

namespace {

using corvane::input::ParseDecimal;
using corvane::input::Saturate;

// How a parameter family spells its names, with c the camera channel and i the window index:
//   kPlain        "<stem>.<word>.<i>"            and "<stem>.enabled"
//   kChannel      "<stem><c+1>.<word>.<i>"       and "<stem><c+1>.enabled"
//   kUnderscored  "<stem>_c<c>_win_i<i>_<word>"  and "<stem>_c<c>_enable"
enum class Form { kPlain, kChannel, kUnderscored };

struct Family {
  Form form;
  const char* stem;
};

// Older dotted families first: the first name an answer holds is the one the camera speaks.
constexpr Family kMotionFamilies[] = {
    {Form::kPlain, "motion"},
    {Form::kChannel, "motion"},
    {Form::kUnderscored, "motion"},
};
constexpr Family kMaskFamilies[] = {
    {Form::kPlain, "privacymask"}, {Form::kChannel, "privacymask"},     {Form::kPlain, "mask"},
    {Form::kChannel, "mask"},      {Form::kUnderscored, "privacymask"},
};

// One value of a window: its word in the dotted families and in the underscored one.
struct Word {
  const char* dotted;
  const char* underscored;
};
constexpr Word kEnable{"winenabled", "enable"};
constexpr Word kName{"winname", "name"};
constexpr Word kLeft{"winleft", "left"};
constexpr Word kTop{"wintop", "top"};
constexpr Word kWidth{"winwidth", "width"};
constexpr Word kHeight{"winheight", "height"};
constexpr Word kObjSize{"winobjsize", "objsize"};
constexpr Word kSensitivity{"winsensitivity", "sensitivity"};

template <std::size_t N>
void FamilyKeys(const Family (&families)[N], const Word& word, std::vector<std::string>& out, std::uint32_t c,
                std::int32_t i) {
  out.clear();
  for (const Family& family : families) {
    switch (family.form) {
      case Form::kPlain: out.push_back(ParamName("%s.%s.%d", family.stem, word.dotted, i)); break;
      case Form::kChannel: out.push_back(ParamName("%s%u.%s.%d", family.stem, c + 1, word.dotted, i)); break;
      case Form::kUnderscored:
        out.push_back(ParamName("%s_c%u_win_i%d_%s", family.stem, c, i, word.underscored));
        break;
    }
  }
}

void WindowKeys(bool isMotion, const Word& word, std::vector<std::string>& out, std::uint32_t c, std::int32_t i) {
  if (isMotion)
    FamilyKeys(kMotionFamilies, word, out, c, i);
  else
    FamilyKeys(kMaskFamilies, word, out, c, i);
}

template <std::size_t N>
void FamilyEnableKeys(const Family (&families)[N], std::vector<std::string>& out, std::uint32_t c) {
  out.clear();
  for (const Family& family : families) {
    switch (family.form) {
      case Form::kPlain: out.push_back(ParamName("%s.enabled", family.stem)); break;
      case Form::kChannel: out.push_back(ParamName("%s%u.enabled", family.stem, c + 1)); break;
      case Form::kUnderscored: out.push_back(ParamName("%s_c%u_enable", family.stem, c)); break;
    }
  }
}

// The window's rectangle in camera units, as a reading assembles it before it is taken.
struct CameraRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A polygon of exactly eight numbers: its four corners' x and y. For a rectangle given by its corners the
// second and third of the sorted coordinates are its edges. Nothing unless all eight parts are numbers.
std::optional<CameraRect> PolygonRect(std::string_view value) {
  std::array<std::int32_t, 4> xs{};
  std::array<std::int32_t, 4> ys{};
  std::size_t part = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = value.find(',', start);
    const std::string_view text = value.substr(start, comma == std::string_view::npos ? value.npos : comma - start);
    if (part >= 8) return std::nullopt;
    const std::optional<std::int32_t> number = ParseDecimal(text);
    if (!number) return std::nullopt;
    (part % 2 == 0 ? xs : ys)[part / 2] = *number;
    ++part;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (part != 8) return std::nullopt;
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  return CameraRect{xs[1], ys[1], Saturate(std::int64_t{xs[2]} - xs[1]), Saturate(std::int64_t{ys[2]} - ys[1])};
}

// Host units of a motion window: hundredths of a percent of the camera space, the quotient in single
// precision as the camera's own tools compute it.
std::int32_t ToHostUnits(std::int64_t cameraValue, float space) {
  const float quotient = static_cast<float>(cameraValue) / space;
  return corvane::input::TruncToRange(static_cast<double>(quotient) * DetectionWindow::kHostUnits,
                                      DetectionWindow::kHostUnits);
}

}  // namespace

void DetectionWindow::ChannelEnableKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t cameraChannel) {
  if (isMotion)
    FamilyEnableKeys(kMotionFamilies, out, cameraChannel);
  else
    FamilyEnableKeys(kMaskFamilies, out, cameraChannel);
}

void DetectionWindow::WinEnableKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t c, std::int32_t i) {
  WindowKeys(isMotion, kEnable, out, c, i);
}
void DetectionWindow::WinNameKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t c, std::int32_t i) {
  WindowKeys(isMotion, kName, out, c, i);
}
void DetectionWindow::WinLeftKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t c, std::int32_t i) {
  WindowKeys(isMotion, kLeft, out, c, i);
}
void DetectionWindow::WinTopKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t c, std::int32_t i) {
  WindowKeys(isMotion, kTop, out, c, i);
}
void DetectionWindow::WinWidthKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t c, std::int32_t i) {
  WindowKeys(isMotion, kWidth, out, c, i);
}
void DetectionWindow::WinHeightKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t c, std::int32_t i) {
  WindowKeys(isMotion, kHeight, out, c, i);
}
void DetectionWindow::WinObjSizeKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t c, std::int32_t i) {
  WindowKeys(isMotion, kObjSize, out, c, i);
}
void DetectionWindow::WinSensitivityKeys(bool isMotion, std::vector<std::string>& out, std::uint32_t c,
                                         std::int32_t i) {
  WindowKeys(isMotion, kSensitivity, out, c, i);
}

std::string DetectionWindow::PolygonKey(bool isMotion, std::uint32_t cameraChannel, std::int32_t index) {
  return ParamName("%s_c%u_win_i%d_polygon", isMotion ? "motion" : "privacymask", cameraChannel, index);
}

void DetectionWindow::Reset(bool motion, std::int32_t windowIndex) {
  isMotion = motion ? 1 : 0;
  index = windowIndex;
  spaceWidth = 0.0F;
  spaceHeight = 0.0F;
  for (std::string* name : {&channelEnableParam, &windowEnableParam, &windowNameParam, &polygonParam, &leftParam,
                            &topParam, &widthParam, &heightParam, &objSizeParam, &sensitivityParam})
    name->clear();
}

void DetectionWindow::InitChannelKeys(const CameraParams& params, std::uint32_t cameraChannel, float width,
                                      float height) {
  spaceWidth = width;
  spaceHeight = height;
  std::vector<std::string> keys;
  ChannelEnableKeys(isMotion != 0, keys, cameraChannel);
  CameraParams::const_iterator at;
  found = FindParam(params, keys, at) ? 1 : 0;
  if (found != 0) channelEnableParam = SetparamName(at->first);
}

bool DetectionWindow::ReadFromCamera(bool clearWhenMissing, std::uint32_t c, const CameraParams& params) {
  if (found == 0) return false;
  const bool motion = isMotion != 0;
  std::vector<std::string> keys;
  CameraParams::const_iterator at;
  // A family that lacks one of the window's values is not one this plug-in can drive.
  const auto missing = [this] {
    found = 0;
    return true;
  };
  // The value of the first candidate present, its setparam name kept in `slot`.
  const auto read = [&](void (*candidates)(bool, std::vector<std::string>&, std::uint32_t, std::int32_t),
                        std::string& slot) -> const std::string* {
    candidates(motion, keys, c, index);
    if (!FindParam(params, keys, at)) return nullptr;
    slot = SetparamName(at->first);
    return &at->second;
  };

  const std::string* enable = read(&WinEnableKeys, windowEnableParam);
  if (enable == nullptr) return clearWhenMissing ? missing() : false;
  const bool cameraEnabled = *enable == "1";

  if (read(&WinNameKeys, windowNameParam) == nullptr) return missing();
  for (std::string* name : {&polygonParam, &leftParam, &topParam, &widthParam, &heightParam}) name->clear();

  CameraRect rect;
  const std::string polygonName = PolygonKey(motion, c, index);
  if (const auto polygon = params.find(polygonName); polygon != params.end()) {
    // An empty polygon is a window the camera has not placed yet; a malformed one falls back to the rectangle.
    if (polygon->second.empty()) {
      polygonParam = SetparamName(polygonName);
    } else if (const std::optional<CameraRect> corners = PolygonRect(polygon->second)) {
      rect = *corners;
      polygonParam = SetparamName(polygonName);
    }
  }
  if (polygonParam.empty()) {
    const std::string* left = read(&WinLeftKeys, leftParam);
    const std::string* top = left != nullptr ? read(&WinTopKeys, topParam) : nullptr;
    const std::string* width = top != nullptr ? read(&WinWidthKeys, widthParam) : nullptr;
    const std::string* height = width != nullptr ? read(&WinHeightKeys, heightParam) : nullptr;
    if (height == nullptr) return missing();
    rect = {LeadingNumber(*left), LeadingNumber(*top), LeadingNumber(*width), LeadingNumber(*height)};
  }

  std::int32_t objSize = 0;
  std::int32_t cameraSensitivity = 0;
  if (motion) {
    const std::string* size = read(&WinObjSizeKeys, objSizeParam);
    if (size == nullptr) return missing();
    objSize = LeadingNumber(*size);
    const std::string* value = read(&WinSensitivityKeys, sensitivityParam);
    noSensitivity = value == nullptr ? 1 : 0;
    if (value != nullptr) cameraSensitivity = LeadingNumber(*value);
  }

  enabled = cameraEnabled ? 1 : 0;
  if (!motion) {
    left = rect.left;
    rightOrWidth = rect.width;
    top = rect.top;
    bottomOrHeight = rect.height;
    return true;
  }
  left = ToHostUnits(rect.left, spaceWidth);
  rightOrWidth = ToHostUnits(std::int64_t{rect.left} + rect.width, spaceWidth);
  top = ToHostUnits(rect.top, spaceHeight);
  bottomOrHeight = ToHostUnits(std::int64_t{rect.top} + rect.height, spaceHeight);
  percentage = std::clamp(objSize, 1, 100);
  sensitivity = std::clamp(cameraSensitivity, 1, 100);
  return true;
}
