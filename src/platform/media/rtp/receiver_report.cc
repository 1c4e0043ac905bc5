/*
 * Serialises an optional report block and a CNAME into big-endian RTCP. The overload that returns
 * a vector delegates to the one that fills the caller's, where a Writer appends field by field.
 * Both packets are opened with Header, which leaves the length zero, and closed with Finish, which
 * patches it once the body is complete.
 */
#include "platform/media/rtp/receiver_report.h"

#include <algorithm>

namespace media {
namespace {

constexpr std::uint8_t kVersionBits = 2 << 6;
constexpr std::size_t kMaxSdesText = 255;

class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value >> 8));
    U8(static_cast<std::uint8_t>(value));
  }
  void U24(std::uint32_t value) {
    U8(static_cast<std::uint8_t>(value >> 16));
    U16(static_cast<std::uint16_t>(value));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value >> 16));
    U16(static_cast<std::uint16_t>(value));
  }
  // The header of a packet whose body follows; its length is filled in by Finish.
  std::size_t Header(std::uint8_t count, RtcpType type) {
    const std::size_t start = bytes_.size();
    U8(kVersionBits | count);
    U8(static_cast<std::uint8_t>(type));
    U16(0);
    return start;
  }
  void Finish(std::size_t start) {
    // The length counts 32-bit words less one, so the packet must already end on a word boundary:
    // a report with one block is 32 bytes and gives 7.
    const std::size_t words = (bytes_.size() - start) / 4 - 1;
    bytes_[start + 2] = static_cast<std::uint8_t>(words >> 8);
    bytes_[start + 3] = static_cast<std::uint8_t>(words);
  }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace

std::vector<std::uint8_t> BuildReceiverReport(std::uint32_t receiver_ssrc, std::string_view cname,
                                              const std::optional<ReportBlock>& block) {
  std::vector<std::uint8_t> bytes;
  BuildReceiverReport(receiver_ssrc, cname, block, bytes);
  return bytes;
}

void BuildReceiverReport(std::uint32_t receiver_ssrc, std::string_view cname, const std::optional<ReportBlock>& block,
                         std::vector<std::uint8_t>& bytes) {
  // This comes before cname is read, so cname must not view these bytes.
  bytes.clear();
  Writer out(bytes);

  const std::size_t report = out.Header(block ? 1 : 0, RtcpType::ReceiverReport);
  out.U32(receiver_ssrc);
  if (block) {
    out.U32(block->ssrc);
    out.U8(block->fraction_lost);
    // Keeps the low 24 bits of the two's complement value: -1 goes out as 0xFFFFFF.
    out.U24(static_cast<std::uint32_t>(block->cumulative_lost) & 0xFFFFFF);
    out.U32(block->extended_highest_sequence);
    out.U32(block->jitter);
    out.U32(block->last_sr);
    out.U32(block->delay_since_last_sr);
  }
  out.Finish(report);

  const std::size_t description = out.Header(1, RtcpType::SourceDescription);
  out.U32(receiver_ssrc);
  // The item's length field is a single byte.
  const std::string_view text = cname.substr(0, kMaxSdesText);
  out.U8(kSdesCname);
  out.U8(static_cast<std::uint8_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
  // The item list ends with a zero type, and zeros fill the chunk to 32 bits.
  do {
    // At least one zero goes out even on a boundary: a 2-byte CNAME brings the packet to 12 bytes,
    // and four zeros follow. Testing the size of the whole buffer works because the report before
    // it is a multiple of 4 bytes.
    out.U8(0);
  } while (out.size() % 4 != 0);
  out.Finish(description);
}

}  // namespace media
