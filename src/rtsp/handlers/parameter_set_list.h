// Parameter-set NAL units (as received: header included, no start code) in order of arrival, at most a fixed
// number of them. Entries keep their storage when the list is cleared or an entry is replaced, so a stream
// that repeats its parameter sets, as cameras do before every key frame, stores them without allocating.
#ifndef CORVANE_RTSP_HANDLERS_PARAMETER_SET_LIST_H_
#define CORVANE_RTSP_HANDLERS_PARAMETER_SET_LIST_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ParameterSetList {
 public:
  using Unit = std::span<const std::uint8_t>;

  explicit ParameterSetList(std::size_t max_units) : max_units_(max_units) {}

  // Whether an entry holds exactly these bytes.
  bool Contains(Unit unit) const;
  // False, and nothing stored, when the list is full.
  bool Append(Unit unit);
  void Replace(std::size_t index, Unit unit);
  // Empties the list; the entries' storage stays for later units.
  void Clear() { size_ = 0; }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == max_units_; }
  Unit operator[](std::size_t index) const { return entries_[index]; }

 private:
  std::vector<std::vector<std::uint8_t>> entries_;  // the first size_ are in use
  std::size_t size_ = 0;
  std::size_t max_units_;
};

#endif  // CORVANE_RTSP_HANDLERS_PARAMETER_SET_LIST_H_
