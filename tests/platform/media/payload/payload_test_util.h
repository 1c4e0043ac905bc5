// Packets written as hex text, fed to a depacketiser, and the units that came out.
#ifndef CORVANE_TESTS_PLATFORM_MEDIA_PAYLOAD_PAYLOAD_TEST_UTIL_H_
#define CORVANE_TESTS_PLATFORM_MEDIA_PAYLOAD_PAYLOAD_TEST_UTIL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/payload/depacketizer.h"

namespace media::test {

// "65 0a ff" -> {0x65, 0x0a, 0xff}; blanks are ignored.
std::vector<std::uint8_t> Hex(std::string_view text);
std::string ToHex(const std::vector<std::uint8_t>& bytes);

// One packet as a case table holds it.
struct Packet {
  std::string payload;  // hex
  bool marker = false;
  std::uint32_t timestamp = 0;
  bool lost_before = false;
  std::string extension = "";  // hex, from the extension's 4-byte header on
};

// A unit that the depacketiser handed out, copied: its own views last only until its next Push.
struct OwnedUnit {
  std::vector<std::uint8_t> data;
  std::uint32_t rtp_timestamp = 0;
  std::vector<std::uint8_t> extension;
  bool end_of_access_unit = false;
};

// A unit as a case table expects it.
struct Unit {
  std::string data;  // hex
  bool end_of_access_unit = true;
};

void Feed(Depacketizer& depacketizer, const Packet& packet);
void Feed(Depacketizer& depacketizer, const std::vector<std::uint8_t>& payload, bool marker, std::uint32_t timestamp,
          bool lost_before = false);
std::vector<OwnedUnit> Drain(Depacketizer& depacketizer);

// Feeds the packets to a fresh depacketiser of the format and returns what came out.
std::vector<OwnedUnit> Depacketize(const PayloadFormat& format, const std::vector<Packet>& packets);

// The expected units as text, one line each, for a readable failure message.
std::string Describe(const std::vector<Unit>& units);
std::string Describe(const std::vector<OwnedUnit>& units);

}  // namespace media::test

#endif  // CORVANE_TESTS_PLATFORM_MEDIA_PAYLOAD_PAYLOAD_TEST_UTIL_H_
