#include "rtsp/handlers/jpeg_packet_handler.h"

#include <algorithm>
#include <array>

#include "platform/media/byte_reader.h"

namespace {

constexpr double kBytesPerPixel = 0.3;
constexpr std::uint32_t kMinFrameBytes = 76800;
constexpr std::int32_t kFrameRate = 30;

//   offset  0      2      4         6       10  11
//           FF D8  FF E0  length    "JFIF"  00  ...     SOI, then the APP0 segment of JFIF
// The check reads the SOI and the name with its terminating zero; the marker and length between them are
// passed over.
constexpr std::array<std::uint8_t, 2> kSoi = {0xFF, 0xD8};
constexpr std::size_t kJfifNameAt = 6;
constexpr std::array<std::uint8_t, 5> kJfifName = {'J', 'F', 'I', 'F', 0};
constexpr std::size_t kScanFrom = 10;
constexpr std::size_t kMinJfifBytes = 13;

//   FF C0  length(2)  precision(1)  height(2)  width(2)  ...     SOF0, the baseline frame header
constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::size_t kSof0SizeAt = 5;

bool IsJfif(std::span<const std::uint8_t> image) {
  return image.size() >= kMinJfifBytes && std::ranges::equal(image.first(kSoi.size()), kSoi) &&
         std::ranges::equal(image.subspan(kJfifNameAt, kJfifName.size()), kJfifName);
}

}  // namespace

JpegPacketHandler::JpegPacketHandler(MediaBuffer* source)
    : VideoMediaSessionPacketHandler(source, HandlerCodec::kJpeg, nullptr) {
  frame_rate_ = kFrameRate;
  format_changed_ = 1;
}

std::uint32_t JpegPacketHandler::ProcessPacket(std::uint32_t length, std::uint64_t time) {
  const std::uint8_t* image = PayloadOf(length);
  if (image == nullptr || length == 0) return 0;
  key_frame_seen_ = 1;
  output_frame_type_ = static_cast<std::uint8_t>(FrameKind::kI);
  presentation_time_ = time;
  time_b_ = presentation_time_setting_;
  ParseJfifSize({image, length});
  return length;
}

std::uint32_t JpegPacketHandler::GetMaxFrameSize(std::uint32_t width, std::uint32_t height) {
  return ScaledFrameSize(width, height, kBytesPerPixel, kMinFrameBytes);
}

void JpegPacketHandler::ParseJfifSize(std::span<const std::uint8_t> image) {
  if (!IsJfif(image)) return;
  // The first FF C0 is taken for the frame header; a picture whose marker lies too near its end for the two
  // sizes keeps the size it had.
  const std::array<std::uint8_t, 2> sof0 = {0xFF, kSof0};
  const auto found = std::search(image.begin() + kScanFrom, image.end(), sof0.begin(), sof0.end());
  if (found == image.end()) return;
  media::ByteReader reader(image.subspan(static_cast<std::size_t>(found - image.begin())));
  reader.Skip(kSof0SizeAt);
  const std::uint16_t height = reader.ReadU16BE();
  const std::uint16_t width = reader.ReadU16BE();
  if (!reader.ok()) return;
  UpdateFormat(width, height, frame_rate_);
}
