// Formats whose frames are the payloads of consecutive packets, the last one marked: MPEG-4 Visual (RFC 6416
// section 5.1: the marker bit is set on the last packet of a VOP, and the packets of one VOP share its
// timestamp) and metadata (a document ends with the marked packet). The payloads are concatenated as they
// are; an MPEG-4 stream's configuration from the fmtp "config" parameter is the receiver's business.
//
// A frame that lost a packet is dropped, and so is the rest of it: after a loss, packets are skipped until a
// frame boundary is certain.
#include <cstdint>
#include <vector>

#include "platform/media/payload/formats.h"
#include "platform/media/payload/unit_assembler.h"

namespace media {
namespace {

struct FramingRule {
  std::size_t max_frame_bytes;
  // A new timestamp starts a new frame, so the frame before it ends even if its marker was never set.
  bool timestamp_ends_frame;
};

constexpr FramingRule kMpeg4Visual = {kMaxVideoUnitBytes, true};
constexpr FramingRule kMetadata = {kMaxMetadataUnitBytes, false};

class MarkerFramedDepacketizer final : public Depacketizer {
 public:
  explicit MarkerFramedDepacketizer(const FramingRule& rule) : rule_(rule), frame_(rule.max_frame_bytes) {}

  void Push(const RtpPacket& packet, bool lost_before) override {
    if (lost_before) {
      frame_.Drop();
      state_ = State::kSkipping;
    } else if (rule_.timestamp_ends_frame && seen_any_ && packet.timestamp != last_timestamp_) {
      if (state_ == State::kInFrame) Deliver(frame_, last_extension_, true);
      state_ = State::kBetweenFrames;
    }
    seen_any_ = true;
    last_timestamp_ = packet.timestamp;

    switch (state_) {
      case State::kSkipping:
        if (packet.marker) state_ = State::kBetweenFrames;
        return;
      case State::kBetweenFrames:
        frame_.Begin(packet.timestamp);
        state_ = State::kInFrame;
        [[fallthrough]];
      case State::kInFrame: return Continue(packet);
    }
  }

 private:
  enum class State { kBetweenFrames, kInFrame, kSkipping };

  void Continue(const RtpPacket& packet) {
    if (!frame_.Append(packet.payload)) {
      // An endless frame: dropped, and the rest of it skipped.
      state_ = packet.marker ? State::kBetweenFrames : State::kSkipping;
      return;
    }
    if (packet.marker) {
      Deliver(frame_, packet.extension, true);
      state_ = State::kBetweenFrames;
    } else {
      last_extension_.assign(packet.extension.begin(), packet.extension.end());
    }
  }

  FramingRule rule_;
  UnitAssembler frame_;
  State state_ = State::kBetweenFrames;
  bool seen_any_ = false;
  std::uint32_t last_timestamp_ = 0;
  std::vector<std::uint8_t> last_extension_;  // of the frame's last packet, for a frame that a new timestamp ends
};

}  // namespace

std::unique_ptr<Depacketizer> MakeMp4vEsDepacketizer(const PayloadFormat&) {
  return std::make_unique<MarkerFramedDepacketizer>(kMpeg4Visual);
}

std::unique_ptr<Depacketizer> MakeMetadataDepacketizer(const PayloadFormat&) {
  return std::make_unique<MarkerFramedDepacketizer>(kMetadata);
}

}  // namespace media
