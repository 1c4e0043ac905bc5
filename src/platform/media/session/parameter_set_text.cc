/*
 * Decodes Base64 parameter sets in two steps, text to bytes and then a shared trim of trailing
 * zeros, for a single piece or a list.
 */
#include "platform/media/session/parameter_set_text.h"

#include <optional>
#include <utility>

#include "platform/media/rtsp/base64.h"
#include "platform/media/rtsp/text.h"

namespace {

// Works in place from the back, so inner zeros stay: 68 00 CE 00 00 becomes 68 00 CE.
void TrimTrailingZeros(std::vector<std::uint8_t>& bytes) {
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
}

}  // namespace

std::vector<std::uint8_t> base64Decode(std::string_view text) {
  std::optional<std::vector<std::uint8_t>> bytes = media::Base64Decode(media::TrimBlanks(text));
  if (!bytes) return {};
  TrimTrailingZeros(*bytes);
  // Dereferencing gives an lvalue, so without the move the vector would be copied.
  return std::move(*bytes);
}

std::vector<media::NalUnit> parseSPropParameterSets(std::string_view text) {
  std::vector<media::NalUnit> units = media::DecodeParameterSetList(text);
  for (media::NalUnit& unit : units) TrimTrailingZeros(unit);
  // Must follow the trim, which can leave an all-zero unit empty; the remaining units keep their
  // order.
  std::erase_if(units, [](const media::NalUnit& unit) { return unit.empty(); });
  return units;
}
