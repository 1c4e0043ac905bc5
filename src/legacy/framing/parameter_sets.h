// The H.264 parameter sets (SPS and PPS) that a legacy stream has received since its last assembled picture,
// waiting to be put in front of the next key frame.
//
// Each set is kept with its Annex-B start code, in arrival order, and a set identical to one already held is
// not kept twice. The store never holds more than a frame can: a set that would bring the total past the
// frame buffer's capacity is refused. Loop thread only.
#ifndef CORVANE_LEGACY_FRAMING_PARAMETER_SETS_H_
#define CORVANE_LEGACY_FRAMING_PARAMETER_SETS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvane::legacy {

inline constexpr std::uint8_t kStartCode[] = {0x00, 0x00, 0x00, 0x01};

class ParameterSetStore {
 public:
  explicit ParameterSetStore(std::size_t capacity) : capacity_(capacity) {}

  // Keeps the NAL unit behind a start code unless it is held already; false, keeping nothing, when it would
  // not fit.
  bool Store(std::span<const std::uint8_t> nal);
  void Clear();

  // The stored sets, each with its start code, in arrival order.
  const std::vector<std::vector<std::uint8_t>>& sets() const { return sets_; }
  // Their summed length, start codes included.
  std::size_t total() const { return total_; }

 private:
  std::size_t capacity_;
  std::vector<std::vector<std::uint8_t>> sets_;
  std::size_t total_ = 0;
};

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_FRAMING_PARAMETER_SETS_H_
