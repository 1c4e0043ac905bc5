// An RTSP connection's byte stream (replies, server requests and '$' frames), split in two at a point the
// input chooses: the handlers must see the same calls as for the whole stream.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/rtp/deinterleave.h"

namespace {

std::vector<std::string> Split(const std::uint8_t* begin, const std::uint8_t* end, std::size_t cut) {
  std::vector<std::string> calls;
  const auto text = [&](const std::uint8_t* p, std::size_t n) {
    calls.push_back("T" + std::string(reinterpret_cast<const char*>(p), n));
  };
  const auto packet = [&](const char* kind) {
    return [&calls, kind](std::uint8_t channel, const std::uint8_t* p, std::size_t n) {
      calls.push_back(kind + std::to_string(channel) + std::string(reinterpret_cast<const char*>(p), n));
    };
  };
  std::vector<std::uint8_t> held(begin, begin + cut);
  for (int round = 0; round < 2; ++round) {
    if (round == 1) held.insert(held.end(), begin + cut, end);
    const std::uint8_t* tail =
        media::RtpDeInterleave(held.data(), held.data() + held.size(), text, packet("C"), packet("P"));
    held.erase(held.begin(), held.begin() + (tail - held.data()));
  }
  return calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t* begin = data + 2;
  const std::size_t length = size - 2;
  const std::size_t cut = length == 0 ? 0 : ((data[0] << 8) | data[1]) % (length + 1);
  if (Split(begin, begin + length, 0) != Split(begin, begin + length, cut)) __builtin_trap();
  return 0;
}
