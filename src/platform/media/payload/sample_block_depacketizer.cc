// Audio whose packets are blocks of samples (RFC 3551 section 4.5): PCMU and PCMA (one byte a sample, section
// 4.5.14), L16 (big-endian 16-bit samples, channels interleaved, section 4.5.11) and G726-32 (4-bit code words
// packed as section 4.5.4 says). Each payload is handed out as it came, as one unit: its samples are converted
// where they are used.
#include "platform/media/payload/formats.h"
#include "platform/media/payload/unit_assembler.h"

namespace media {
namespace {

class SampleBlockDepacketizer final : public Depacketizer {
 public:
  void Push(const RtpPacket& packet, bool) override {
    // The marker bit of audio marks the start of a talkspurt (section 4.1); every block is whole.
    Deliver(packet, {}, packet.payload, true);
  }
};

}  // namespace

std::unique_ptr<Depacketizer> MakeSampleBlockDepacketizer(const PayloadFormat&) {
  return std::make_unique<SampleBlockDepacketizer>();
}

}  // namespace media
