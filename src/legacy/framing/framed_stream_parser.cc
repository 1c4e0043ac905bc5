// Frame assembly shared by the three framings: the frame header, the digital inputs and events it carries,
// and the frame record.
#include "legacy/framing/framed_stream_parser.h"

#include <optional>

#include "camera/cgi/camera_params.h"
#include "camera/input/dio_state.h"
#include "camera/input/frame_extension.h"
#include "legacy/text/error_text.h"

namespace corvane::legacy {
namespace {

constexpr std::uint32_t kDigitalInputs = 8;
constexpr std::uint32_t kPirInput = 1;  // a camera with a PIR sensor but no input 1 reports the sensor there
constexpr const char* kTooLarge = "received frame larger than the frame buffer";

// The kind of frame that the header's type names; nothing for a type that is none of I, P and B. Audio
// frames are audio whatever the type says: the host must never get audio samples as a picture.
std::optional<FrameKind> KindOf(const FrameHeader& header, bool video) {
  switch (header.FrameTypeBits()) {
    case static_cast<std::uint32_t>(FrameType::kI): return video ? FrameKind::kI : FrameKind::kAudio;
    case static_cast<std::uint32_t>(FrameType::kP): return video ? FrameKind::kP : FrameKind::kAudio;
    case static_cast<std::uint32_t>(FrameType::kB): return video ? FrameKind::kB : FrameKind::kAudio;
    default: return std::nullopt;
  }
}

}  // namespace

FramedStreamParser::FramedStreamParser(std::uint32_t videoCodec, std::uint32_t audioCodec, DioState* dio)
    : videoCodec_(videoCodec), audioCodec_(audioCodec), dio_(dio) {
  if (dio_ != nullptr) dio_->ClearInputStates();
}

bool FramedStreamParser::ProcessFrame(std::span<const Chunk> chunks, bool payloadAfterHeader,
                                      std::uint64_t headerOffset, std::string& error, bool video) {
  error.clear();
  if (AssembleFrame(chunks, payloadAfterHeader, headerOffset, error, video)) return true;
  // Nothing half-built may be taken for a frame.
  buffer_.Clear();
  frame_.payload = buffer_.data();
  frame_.payloadLength = 0;
  return false;
}

bool FramedStreamParser::AssembleFrame(std::span<const Chunk> chunks, bool payloadAfterHeader,
                                       std::uint64_t headerOffset, std::string& error, bool video) {
  buffer_.Clear();
  payloadOffset_ = 0;

  // An H.264 frame is rebuilt NAL unit by NAL unit below, so its header is read where it arrived.
  const bool h264 = video && videoCodec_ == kCodecH264;
  std::span<const std::uint8_t> assembled;
  if (h264) {
    if (!chunks.empty()) assembled = chunks.front();
  } else {
    for (const Chunk& chunk : chunks) {
      if (!buffer_.Append(chunk)) {
        error = kTooLarge;
        return false;
      }
    }
    assembled = buffer_.bytes();
  }

  const auto header =
      headerOffset <= assembled.size() ? ReadFrameHeader(assembled.subspan(headerOffset)) : std::nullopt;
  if (!header) {
    error = "received incomplete frame";
    return false;
  }
  const std::string_view expected = video ? VideoCodecTag(videoCodec_) : AudioCodecTag(audioCodec_);
  const std::string_view tag = header->TagText();
  if (!EqualsNoCase(tag, expected)) {
    error = ErrorText("received unexpected frame type %.*s", static_cast<int>(tag.size()), tag.data());
    return false;
  }
  const std::optional<FrameKind> kind = KindOf(*header, video);
  if (!kind) {
    error = "received an unknown frame type (i.e. I/P/B)";
    return false;
  }
  if (kind == FrameKind::kI) resync_ = 0;

  TakeEvents(*header, video);
  payloadOffset_ = payloadAfterHeader ? headerOffset + header->Size() : 0;
  if (h264 && !AssembleH264(chunks)) {
    error = kTooLarge;
    return false;
  }

  frame_.payload = buffer_.data() + payloadOffset_;
  frame_.payloadLength = buffer_.size() - payloadOffset_;
  frame_.seconds = header->seconds;
  frame_.milliseconds = header->milliseconds;
  frame_.kind = *kind;
  return true;
}

void FramedStreamParser::TakeEvents(const FrameHeader& header, bool video) {
  int pirOverride = -1;
  if (dio_ != nullptr) {
    for (std::uint32_t n = 0; n < kDigitalInputs; ++n) dio_->SetInputLevel(n, header.InputLevel(n));
    if (dio_->pir != 0 && !dio_->InputPresent(kPirInput)) pirOverride = header.InputLevel(kPirInput) ? 1 : 0;
  }
  std::uint8_t motion = 0;
  std::uint8_t event = 0;
  if (video) {
    std::uint8_t videoLoss = videoLost_;
    ParseFrameExtension(header.extension.data(), header.Tagged(), header.extension.size(), motion, event, videoLoss);
    videoLost_ = videoLoss != 0 ? 1 : 0;
  }
  frame_.motion = motion;
  frame_.event = pirOverride == 1 ? 1 : event;
}

bool FramedStreamParser::AssembleH264(std::span<const Chunk> chunks) {
  buffer_.Clear();
  fragmentOpen_ = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i)
    if (!AddH264Nal(i == 0 ? chunks[i].subspan(payloadOffset_) : chunks[i])) return false;
  payloadOffset_ = 0;
  // A frame of more than a start code and a header byte used the sets; a frame of parameter sets only keeps
  // them for the next.
  if (buffer_.size() > 5) parameterSets_.Clear();
  return true;
}

}  // namespace corvane::legacy
