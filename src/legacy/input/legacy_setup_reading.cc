// ReadCameraSetup: which of the three older firmware generations a camera's answer belongs to, and what the
// dotted family (generations 1 and 2) offers. The capability families (generation 3) are in
// legacy_capability_setup.cc.
#include <string>

#include "camera/cgi/param_candidates.h"
#include "camera/input/input.h"
#include "camera/input/setting_discovery.h"
#include "legacy/input/legacy_input_impl.h"
#include "legacy/input/legacy_input_names.h"

namespace corvane {
namespace {

using legacy_names::Found;

constexpr std::uint32_t kMpeg4 = 4;
constexpr std::uint32_t kSmallCamera = 1;  // generation 1: "video.size" 256, RTSP over TCP
constexpr std::uint32_t kSizeCodes = 2;    // generation 2: sizes by code, the VCM tunnel
constexpr std::int32_t kNoBound = 999;

constexpr std::int32_t kFrameRates[] = {1, 2, 3, 5, 10, 15, 20, 25, 30, -1};
constexpr std::int32_t kPalFrameRates[] = {1, 2, 3, 5, 10, 15, 20, 25, -1};

struct Size {
  std::int32_t width;
  std::int32_t height;
};
// The small camera's sizes, offered and without size name.
constexpr Size kSmallSizes[] = {{640, 480}, {320, 240}, {160, 120}, {176, 144}};

// The size codes of generation 2 and their sizes; the even codes are known but not offered.
struct SizeCode {
  std::int32_t code;
  std::int32_t width;
  std::int32_t ntscHeight;
  std::int32_t palHeight;
  bool offered;
};
constexpr SizeCode kSizeCodeTable[] = {
    {1, 176, 120, 144, true},  {2, 176, 120, 144, false}, {3, 352, 240, 288, true},
    {4, 352, 240, 288, false}, {5, 704, 480, 576, true},
};

}  // namespace

bool CLegacyInputImpl::ReadCameraSetup(const CameraParams& params) {
  const std::uint32_t c = owner_->CameraChannel();
  std::optional<Family> family;
  if (Found(params, legacy_names::DottedCodec()) && Found(params, legacy_names::DottedSize(c)))
    family = Family::kDotted;
  else if (legacy_names::AllFound(params, legacy_names::Global()))
    family = Family::kGlobal;
  else if (legacy_names::AllFound(params, legacy_names::Channel(c)))
    family = Family::kChannel;
  if (!family) return false;

  ResetOwner();
  if (*family == Family::kDotted)
    ReadDottedSetup(params);
  else
    ReadCapabilitySetup(params, *family);
  return true;
}

void CLegacyInputImpl::ReadDottedSetup(const CameraParams& params) {
  CInput& owner = *owner_;
  const std::uint32_t c = owner.CameraChannel();
  if (candidates::Value(params, legacy_names::DottedCodec()) != "0") return;  // MPEG-4 is the only codec
  owner.minStandard = kMpeg4;
  owner.maxStandard = kMpeg4;
  owner.standard = kMpeg4;
  const bool small = candidates::Value(params, legacy_names::DottedSize(c)) == "256";
  // The modulation matters to the size codes only.
  const bool pal = candidates::Value(params, legacy_names::DottedModulation()) == "1";

  const float spaceHeight = small ? 240 : (pal ? 288 : 240);
  InitWindowSpace(owner, params, small ? 320 : 352, spaceHeight);

  if (small) {
    if (const std::optional<std::string> accessName = candidates::Value(params, legacy_names::DottedAccessName())) {
      owner.rtspAccessName = *accessName;
      owner.httpAccessName = legacy_names::kDefaultHttpAccessName;
      owner.cameraGeneration = kSmallCamera;
      for (const Size& size : kSmallSizes)
        owner.AddStreamCapability(kSmallCamera, 0, size.width, size.height, true, "", 0);
    }
    owner.AddFrameRateTable(kFrameRates, kNoBound);
  } else {
    owner.cameraGeneration = kSizeCodes;
    for (const SizeCode& size : kSizeCodeTable)
      owner.AddStreamCapability(kSizeCodes, size.code, size.width, pal ? size.palHeight : size.ntscHeight, size.offered,
                                "", 0);
    owner.AddFrameRateTable(pal ? kPalFrameRates : kFrameRates, kNoBound);
  }
  // A small camera without access name cannot stream: it is left unread.
  if (owner.resolutions.empty() || owner.frameRates.empty()) ResetOwner();
  ReadRtspAuthentication(owner, params, "1");
}

}  // namespace corvane
