// ReadCameraSetup for generation 3: the global capability family (names without a channel) and the channel
// capability family (names per channel and sensor mode). They differ in where a size's frame-rate limit is
// listed, in the frame-rate bound and in the model's extra sizes.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "camera/cgi/param_candidates.h"
#include "camera/input/input.h"
#include "camera/input/setting_discovery.h"
#include "legacy/input/legacy_input_impl.h"
#include "legacy/input/legacy_input_names.h"

namespace corvane {
namespace {

using Fields = std::vector<std::string_view>;

constexpr std::uint32_t kGeneration = 3;
constexpr std::int32_t kNoBound = 999;
constexpr float kWindowSpaceWidth = 320;
constexpr float kWindowSpaceHeight = 240;

constexpr std::int32_t kPalFrameRates[] = {1, 2, 3, 5, 8, 10, 15, 20, 25, -1};
constexpr std::int32_t kNtscFrameRates[] = {1, 2, 3, 5, 8, 10, 15, 20, 25, 30, -1};

// Sizes that two models leave out of their resolution list.
struct ModelSizes {
  const char* model;
  const char* sizes;
};
constexpr ModelSizes kModelSizes[] = {
    {"IP8352", "1280x720,640x360,320x180,"},
    {"IP8151", "400x296,192x144,"},
};

// Sizes by name; the height follows the video standard.
struct NamedSize {
  const char* name;
  std::int32_t width;
  std::int32_t ntscHeight;
  std::int32_t palHeight;
};
constexpr NamedSize kNamedSizes[] = {
    {"qcif", 176, 120, 144},
    {"cif", 352, 240, 288},
    {"4cif", 704, 480, 576},
    {"d1", 720, 480, 576},
};

std::string_view Trim(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

const NamedSize* FindNamedSize(std::string_view name) {
  for (const NamedSize& size : kNamedSizes)
    if (EqualsNoCase(name, size.name)) return &size;
  return nullptr;
}

// The fields of a parameter's list; none when it is absent.
Fields ListOf(const CameraParams& params, const std::string& name) {
  const auto found = params.find(name);
  if (found == params.end()) return {};
  return candidates::ListFields(found->second);
}

// The frame-rate field at the position of the first size field that is the size, when both lists have as
// many fields; else 0.
std::int32_t FrameRateOfSize(const Fields& sizes, const Fields& rates, std::int32_t width, std::int32_t height) {
  if (sizes.size() != rates.size()) return 0;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const auto at = std::find(sizes.begin(), sizes.end(), size);
  return at == sizes.end() ? 0 : LeadingNumber(rates[static_cast<std::size_t>(at - sizes.begin())]);
}

}  // namespace

void CLegacyInputImpl::ReadCapabilitySetup(const CameraParams& params, Family family) {
  CInput& owner = *owner_;
  const std::uint32_t c = owner.CameraChannel();
  const std::uint32_t s = owner.streamIndex;
  const bool severalChannels = owner.channelCount > 1;
  const legacy_names::FamilyNames names = family == Family::kGlobal ? legacy_names::Global() : legacy_names::Channel(c);

  const std::string standard = candidates::Value(params, names.standard).value_or("");
  const bool ntsc = standard == "ntsc" || standard == "60";
  const bool pal = standard == "pal" || standard == "50";
  const std::string codecs = candidates::Value(params, names.codec).value_or("");
  const bool mpeg4 = codecs.find("mpeg4") != std::string::npos;
  const bool mjpeg = codecs.find("mjpeg") != std::string::npos;
  const bool h264 = codecs.find("h264") != std::string::npos;

  owner.httpAccessName = candidates::Value(params, candidates::HttpAccessName(c, s, severalChannels))
                             .value_or(legacy_names::kDefaultHttpAccessName);
  owner.rtspAccessName = candidates::Value(params, candidates::RtspAccessName(c, s, severalChannels))
                             .value_or(candidates::Value(params, names.rtspAccess).value_or(""));

  std::string resolutions = candidates::Value(params, names.resolutions).value_or("");
  if (ntsc == pal || !(mpeg4 || mjpeg || h264) || resolutions.empty() || owner.rtspAccessName.empty()) return;

  if (h264) {
    owner.minStandard = mjpeg ? 0 : 5;
    owner.maxStandard = 5;
  } else {
    owner.minStandard = mjpeg ? 0 : 4;
    owner.maxStandard = mpeg4 ? 4 : 0;
  }

  if (resolutions.back() != ',') resolutions += ',';
  if (family == Family::kGlobal) {
    const std::optional<std::string> model = candidates::Value(params, legacy_names::Model());
    for (const ModelSizes& extra : kModelSizes)
      if (model == extra.model) resolutions += extra.sizes;
  }
  AddResolutions(params, resolutions, family, pal);

  std::int32_t bound = kNoBound;
  if (family == Family::kChannel) {
    bound = 1;
    for (const auto& [key, entry] : owner.resolutions) bound = std::max(bound, entry.maxFrameRate);
  }
  owner.AddFrameRateTable(ntsc ? kNtscFrameRates : kPalFrameRates, bound);

  InitWindowSpace(owner, params, kWindowSpaceWidth, kWindowSpaceHeight);
  owner.cameraGeneration = kGeneration;
  ReadRtspAuthentication(owner, params, "basic");
  ReadRtspPort(owner, params);
}

// Each entry up to its "," is a size pair "<width>x<height>" or a size name; the walk ends at the first
// name it does not know, an empty entry included.
void CLegacyInputImpl::AddResolutions(const CameraParams& params, std::string_view list, Family family, bool pal) {
  Fields entries = candidates::ListFields(list);
  entries.pop_back();  // behind the list's last ","
  for (const std::string_view entry : entries) {
    if (const std::size_t x = entry.find('x'); x != std::string_view::npos) {
      const std::int32_t width = LeadingNumber(entry);
      const std::int32_t height = LeadingNumber(entry.substr(x + 1));
      const std::int32_t maxFrameRate =
          family == Family::kGlobal
              ? ParseCapabilities(params, width, height)
              : ParseStreamCapabilities(params, width, height, owner_->CameraChannel(), owner_->streamIndex);
      owner_->AddStreamCapability(kGeneration, 0, width, height, true, "", maxFrameRate);
      continue;
    }
    const std::string_view name = Trim(entry);
    const NamedSize* size = FindNamedSize(name);
    if (size == nullptr) return;
    owner_->AddStreamCapability(kGeneration, 0, size->width, pal ? size->palHeight : size->ntscHeight, true,
                                std::string(name), 0);
  }
}

std::int32_t CLegacyInputImpl::ParseCapabilities(const CameraParams& params, std::int32_t width, std::int32_t height) {
  // Here a trailing "," adds no field, and an empty list has none.
  const auto fields = [&params](const char* name) {
    Fields list = ListOf(params, name);
    if (!list.empty() && list.back().empty()) list.pop_back();
    return list;
  };
  return FrameRateOfSize(fields("capability_videoin_resolution"), fields("capability_videoin_maxframerate"), width,
                         height);
}

std::int32_t CLegacyInputImpl::ParseStreamCapabilities(const CameraParams& params, std::int32_t width,
                                                       std::int32_t height, std::uint32_t c, std::uint32_t s) {
  const std::string channel = "capability_videoin_c" + std::to_string(c);
  // A stream that names no codec is taken for MJPEG.
  const std::string codec = candidates::Value(params, candidates::CodecType(c, s)).value_or("mjpeg");
  const std::optional<std::string> mode = candidates::Value(params, {"videoin_c" + std::to_string(c) + "_mode"});
  if (mode)
    return FrameRateOfSize(ListOf(params, channel + "_mode" + *mode + "_resolution"),
                           ListOf(params, channel + "_mode" + *mode + "_maxfps_" + codec), width, height);
  return FrameRateOfSize(ListOf(params, channel + "_resolution"),
                         ListOf(params, channel + "_" + codec + "_maxframerate"), width, height);
}

}  // namespace corvane
