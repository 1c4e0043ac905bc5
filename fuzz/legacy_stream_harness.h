// The harness of the framed-stream fuzzers: plays a legacy stream's streaming loop over the input, once with
// all bytes at once and once cut in two at a point the input chooses, and traps when the two runs differ in
// any frame, warning or error. A parser that used a byte it had not yet received, or that let a split change
// its sequence state, shows up here.
//
// Input: one byte that picks the codecs and channels, two bytes of cut point, then the stream.
#ifndef CORVANE_FUZZ_LEGACY_STREAM_HARNESS_H_
#define CORVANE_FUZZ_LEGACY_STREAM_HARNESS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "camera/input/dio_state.h"
#include "legacy/framing/framed_stream_parser.h"

namespace corvane::legacy::fuzz {

enum class Framing { kVcm, kRtp, kJpeg };

struct Run {
  std::vector<std::string> events;  // frames and warnings, in order
  bool failed = false;
  std::size_t left = 0;
  bool operator==(const Run& other) const {
    return events == other.events && failed == other.failed && (failed || left == other.left);
  }
};

inline bool Step(FramedStreamParser& parser, Framing framing, const std::vector<std::uint8_t>& received,
                 std::uint64_t& consumed, bool& warning, std::string& error, const InterleavedChannels& channels) {
  switch (framing) {
    case Framing::kVcm: return parser.ParseVcmPackets(received, consumed, error);
    case Framing::kRtp: return parser.ParseInterleavedRtp(received, consumed, warning, error, channels);
    case Framing::kJpeg:
      return parser.ParseHttpJpeg(std::string_view(reinterpret_cast<const char*>(received.data()), received.size()),
                                  consumed, error);
  }
  return false;
}

inline Run Play(Framing framing, std::uint8_t config, const std::uint8_t* data, std::size_t size, std::size_t cut) {
  static constexpr std::uint32_t kCodecs[] = {kCodecJpeg, kCodecMpeg4, kCodecH264, 6};
  DioState dio;
  for (std::size_t n = 0; n < DioState::kPorts; ++n) dio.inputs[n].present = (config >> 4 & 1) != 0 && n != 1;
  dio.pir = config >> 5 & 1;
  FramedStreamParser parser(kCodecs[config & 3], config >> 2 & 1 ? 9 : kAudioCodecPcmu,
                            config >> 3 & 1 ? &dio : nullptr);
  InterleavedChannels channels;
  if (config >> 6 & 1) channels = {5, 5, 6, 5};

  Run run;
  std::vector<std::uint8_t> received;
  for (const auto& [begin, end] : {std::pair{std::size_t{0}, cut}, std::pair{cut, size}}) {
    received.insert(received.end(), data + begin, data + end);
    for (;;) {
      std::uint64_t consumed = 0;
      bool warning = false;
      std::string error;
      if (!Step(parser, framing, received, consumed, warning, error, channels)) {
        run.failed = true;
        run.events.push_back("error " + error);
        return run;
      }
      if (warning) run.events.push_back("warning " + error);
      if (consumed == 0) break;
      if (consumed > received.size()) __builtin_trap();
      const FrameRecord& frame = parser.frame();
      if (frame.payloadLength > parser.frameLength() || parser.frameLength() > FrameBuffer::kCapacity) __builtin_trap();
      std::string event = "frame " + std::to_string(static_cast<unsigned>(frame.kind)) + " " +
                          std::to_string(frame.seconds) + "." + std::to_string(frame.milliseconds) + " " +
                          std::to_string(frame.motion) + std::to_string(frame.event) +
                          (parser.resync() ? " held " : " shown ") + std::to_string(parser.videoLost()) + " ";
      event.append(reinterpret_cast<const char*>(frame.payload), frame.payloadLength);
      run.events.push_back(std::move(event));
      received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
  }
  run.left = received.size();
  return run;
}

inline int FuzzStream(Framing framing, const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t config = data[0];
  const std::size_t length = size - 3;
  const std::size_t cut = length == 0 ? 0 : ((data[1] << 8) | data[2]) % (length + 1);
  if (!(Play(framing, config, data + 3, length, 0) == Play(framing, config, data + 3, length, cut))) __builtin_trap();
  return 0;
}

}  // namespace corvane::legacy::fuzz

#endif  // CORVANE_FUZZ_LEGACY_STREAM_HARNESS_H_
