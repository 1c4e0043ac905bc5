/*
 * Turns hex text into RTP packets, pushes them into a depacketiser and renders the resulting units
 * as text that can be compared. Depacketize ties the steps together: it creates the depacketiser,
 * feeds every packet, then drains it once, so units must queue up across pushes.
 */
#include "platform/media/payload/payload_test_util.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

namespace media::test {

std::vector<std::uint8_t> Hex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  // Holds the first digit of a pair, or -1 between pairs.
  int high = -1;
  for (const char c : text) {
    if (c == ' ') continue;
    // A letter outside a to f lands outside 10 to 15, as 'g' gives 16, and the check below reports
    // it.
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    EXPECT_TRUE(digit >= 0 && digit < 16) << "not a hex digit in: " << text;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  // A digit still waiting here has no partner and is not in the result.
  EXPECT_LT(high, 0) << "odd number of hex digits in: " << text;
  return bytes;
}

std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

void Feed(Depacketizer& depacketizer, const std::vector<std::uint8_t>& payload, bool marker, std::uint32_t timestamp,
          bool lost_before) {
  RtpPacket rtp;
  rtp.marker = marker;
  rtp.timestamp = timestamp;
  rtp.payload = payload;
  depacketizer.Push(rtp, lost_before);
}

void Feed(Depacketizer& depacketizer, const Packet& packet) {
  // Named locals keep the bytes alive until Push returns.
  const std::vector<std::uint8_t> payload = Hex(packet.payload);
  const std::vector<std::uint8_t> extension = Hex(packet.extension);
  RtpPacket rtp;
  rtp.marker = packet.marker;
  rtp.timestamp = packet.timestamp;
  rtp.payload = payload;
  rtp.extension = extension;
  depacketizer.Push(rtp, packet.lost_before);
}

std::vector<OwnedUnit> Drain(Depacketizer& depacketizer) {
  std::vector<OwnedUnit> units;
  while (const std::optional<MediaUnit> unit = depacketizer.Pop()) {
    // Copies the bytes, because the views in the popped unit do not outlast a later Push.
    units.push_back({{unit->data.begin(), unit->data.end()},
                     unit->rtp_timestamp,
                     {unit->extension.begin(), unit->extension.end()},
                     unit->end_of_access_unit});
  }
  return units;
}

std::vector<OwnedUnit> Depacketize(const PayloadFormat& format, const std::vector<Packet>& packets) {
  const auto depacketizer = CreateDepacketizer(format);
  EXPECT_NE(depacketizer, nullptr) << format.codec;
  // EXPECT_NE only records the failure, so this return prevents a null dereference.
  if (!depacketizer) return {};
  for (const Packet& packet : packets) Feed(*depacketizer, packet);
  return Drain(*depacketizer);
}

std::string Describe(const std::vector<Unit>& units) {
  std::string text;
  for (const Unit& unit : units) {
    // Going through Hex and back gives both sides the same spelling, whatever case or spacing the
    // table uses.
    text += ToHex(Hex(unit.data)) + (unit.end_of_access_unit ? " [end]\n" : "\n");
  }
  return text;
}

std::string Describe(const std::vector<OwnedUnit>& units) {
  std::string text;
  for (const OwnedUnit& unit : units) text += ToHex(unit.data) + (unit.end_of_access_unit ? " [end]\n" : "\n");
  return text;
}

}  // namespace media::test
