// ReadCameraSetup: what an RTSP-era camera offers for one channel and stream, read from its getparam answer.
#include <string>
#include <string_view>
#include <vector>

#include "camera/cgi/param_candidates.h"
#include "camera/input/input.h"
#include "camera/input/setting_discovery.h"
#include "rtsp/input/rtsp_input_impl.h"

namespace corvane {
namespace {

using Names = std::vector<std::string>;

constexpr std::int32_t kGeneration = 4;  // the RTSP firmware's parameter family
// The two defaults stand in for every size when the camera's frame rate list cannot be paired with
// its resolutions.
constexpr std::int32_t kNtscFrameRate = 30;
constexpr std::int32_t kPalFrameRate = 25;
constexpr float kWindowSpaceWidth = 320;  // the camera's coordinate space of detection windows
constexpr float kWindowSpaceHeight = 240;

// The names of a channel's video input: its resolution capability, mains frequency and mode.
struct VideoInNames {
  Names resolutions;
  Names frequency;
  Names mode;
};
VideoInNames ReadVideoInSetup(std::uint32_t c) {
  return {{ParamName("capability_videoin_c%u_resolution", c)},
          {"videoin_cmosfreq", ParamName("videoin_c%u_cmosfreq", c), ParamName("videoin_c%u_modulation", c)},
          {ParamName("videoin_c%u_mode", c)}};
}

// The names of a stream's current codec and resolution.
struct StreamNames {
  Names codec;
  Names resolution;
};
StreamNames ReadStreamSetup(std::uint32_t c, std::uint32_t s) {
  return {{ParamName("videoin_c%u_s%u_codectype", c, s)}, {ParamName("videoin_c%u_s%u_resolution", c, s)}};
}

// The names of the camera's codecs, a channel's resolutions and the frame rates of a codec at each of them.
struct CodecNames {
  Names codecs;
  Names resolutions;
  Names frameRates;
};
// The codec word goes into the name exactly as the camera spelled it: channel 0 with "h264" gives
// capability_videoin_c0_h264_maxframerate.
CodecNames ReadCodecCapabilities(std::uint32_t c, const std::string& codecWord) {
  return {{"capability_videoin_codec"},
          {ParamName("capability_videoin_c%u_resolution", c)},
          {"capability_videoin_c" + std::to_string(c) + "_" + codecWord + "_maxframerate"}};
}

// A size's sides ("640x480"), empty ones included.
std::vector<std::string_view> SplitSize(std::string_view text, std::string_view separators) {
  // "640x480" gives "640" and "480", "640x" gives "640" and an empty piece, and text without a
  // separator comes back whole as one piece. The pieces are views into the text, which must
  // outlive them.
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find_first_of(separators, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace

bool CRtspInputImpl::ReadCameraSetup(const CameraParams& params) {
  const std::uint32_t c = owner_->CameraChannel();
  const std::uint32_t s = owner_->streamIndex;
  const VideoInNames videoIn = ReadVideoInSetup(c);
  CameraParams::const_iterator found;
  // These lookups all come before the first write, so an answer that fails one of them leaves the
  // owner's state and ready_ as they were.
  if (!FindParam(params, videoIn.resolutions, found)) return false;
  const std::optional<std::string> frequency = candidates::Value(params, videoIn.frequency);
  if (!frequency || !FindParam(params, videoIn.mode, found)) return false;

  ResetOwner();
  // Any value other than "ntsc" or "60", such as "50", gives the default of 25 frames per second.
  const bool ntsc = *frequency == "ntsc" || *frequency == "60";
  const std::int32_t defaultFrameRate = ntsc ? kNtscFrameRate : kPalFrameRate;

  const StreamNames stream = ReadStreamSetup(c, s);
  std::string currentCodec;
  std::string currentResolution;
  const std::optional<std::string> codec = candidates::Value(params, stream.codec);
  const std::optional<std::string> resolution = candidates::Value(params, stream.resolution);
  // Both or neither: with one missing, both stay empty, and no size below can then match the
  // current resolution.
  if (codec && resolution) {
    currentCodec = *codec;
    currentResolution = *resolution;
  }

  const CodecNames capabilities = ReadCodecCapabilities(c, currentCodec);
  std::string resolutionText;
  std::string frameRateText;
  const std::optional<std::string> codecs = candidates::Value(params, capabilities.codecs);
  const std::optional<std::string> resolutions = candidates::Value(params, capabilities.resolutions);
  const std::optional<std::string> frameRates = candidates::Value(params, capabilities.frameRates);
  // A partial set is ignored: unless all three values are present, resolutionText stays empty and
  // no stream capability is added.
  if (codecs && resolutions && frameRates) {
    encodings_.Parse(*codecs);
    std::int32_t lowest = -1;
    std::int32_t highest = -1;
    // Takes the ids of the first and the last entry without comparing them, so the bounds rely on
    // the list walking in ascending id order. An empty list leaves both at -1.
    for (ipcam::Encoding entry = encodings_.First(); entry.id != ipcam::kCodecUnknown; entry = encodings_.Next()) {
      if (lowest == -1) lowest = entry.id;
      highest = entry.id;
    }
    owner_->minStandard = lowest;
    owner_->maxStandard = highest;
    resolutionText = *resolutions;
    frameRateText = *frameRates;
  }

  owner_->rtspAccessName = candidates::Value(params, candidates::RtspAccessName(c, s, owner_->channelCount > 1))
                               .value_or(kDefaultAccessName);

  const std::vector<std::string_view> rates = candidates::ListFields(frameRateText);
  const std::vector<std::string_view> sizes = candidates::ListFields(resolutionText);
  // Rates pair with sizes by position, so there must be at least one per size, which also keeps
  // rates[i] in range. Three sizes with the rates 30, 25 and 15 get one each; with the single rate
  // 30, all three get the default.
  const bool ratePerSize = !frameRateText.empty() && rates.size() >= sizes.size();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::vector<std::string_view> sides = SplitSize(sizes[i], "xX");
    // Skipping an entry still advances i, so the sizes after it keep their own rates.
    if (sides.size() != 2) continue;
    const std::int32_t width = LeadingNumber(sides[0]);
    const std::int32_t height = LeadingNumber(sides[1]);
    // A size the camera cannot mean is not offered to the host.
    if (width < 1 || height < 1) continue;
    const std::int32_t frameRate = ratePerSize ? LeadingNumber(rates[i]) : defaultFrameRate;
    owner_->AddStreamCapability(kGeneration, width, width, height, true, "", frameRate);
    // The current size is found by its exact text; with a rate of 30 its range becomes 1 to 30.
    if (sizes[i] == currentResolution) owner_->AddFrameRateRange(1, frameRate);
  }

  // MayOpen can now let a session open. The port read below is still in time, because Open runs
  // later on the same thread and reads rtspPort afresh.
  ready_ = true;
  owner_->cameraGeneration = kGeneration;
  InitWindowSpace(*owner_, params, kWindowSpaceWidth, kWindowSpaceHeight);
  ReadRtspAuthentication(*owner_, params, "basic");
  ReadRtspPort(*owner_, params);
  return true;
}

}  // namespace corvane
