#include "rtsp/handlers/packet_handler.h"

#include <algorithm>
#include <cstring>

void MediaSessionPacketHandler::SetCodecName(const std::string& name) {
  if (name == name_) return;
  name_ = name;
  format_changed_ = 1;
}

std::uint8_t* MediaSessionPacketHandler::PayloadOf(std::uint32_t length) const {
  if (source_ == nullptr) return nullptr;
  std::uint8_t* data = source_->GetData();
  if (data == nullptr || source_->GetCapacity() < length) return nullptr;
  return data;
}

void VideoMediaSessionPacketHandler::Reset() {
  output_frame_type_ = 0;
  key_frame_seen_ = 0;
  width_ = -1;
  height_ = -1;
}

std::uint32_t VideoMediaSessionPacketHandler::ScaledFrameSize(std::uint32_t width, std::uint32_t height, double k,
                                                              std::uint32_t floor) noexcept {
  const std::uint32_t pixels = width * height;
  const double scaled = static_cast<double>(pixels) * k;
  const auto size = static_cast<std::uint32_t>(static_cast<std::uint64_t>(scaled));
  return std::max(size, floor);
}

void VideoMediaSessionPacketHandler::CopyUserData(const std::uint8_t* data, std::uint32_t length) {
  if (user_data_buffer_ == nullptr) return;
  std::uint32_t granted = 0;
  std::uint8_t* target = user_data_buffer_->GetBuffer(length, &granted);
  if (target == nullptr || granted == 0) return;
  std::memcpy(target, data, std::min(length, granted));
  user_data_flag_ = 1;
}

void VideoMediaSessionPacketHandler::UpdateFormat(std::int32_t width, std::int32_t height, std::int32_t frame_rate) {
  if (width != width_ || height != height_ || frame_rate != frame_rate_) format_changed_ = 1;
  width_ = width;
  height_ = height;
  frame_rate_ = frame_rate;
}

void AudioMediaSessionPacketHandler::Reset() {
  bit_rate_ = 0;
  sampling_rate_ = kDefaultSamplingRate;
  sub_type_ = 0;
  samples_per_packet_ = kDefaultSamplesPerPacket;
  channels_ = 1;
}

void AudioMediaSessionPacketHandler::SetSamplingRate(std::uint32_t rate) {
  if (rate == sampling_rate_) return;
  sampling_rate_ = rate;
  format_changed_ = 1;
}

void AudioMediaSessionPacketHandler::SetSamplesPerPacket(std::uint32_t samples) {
  if (samples == samples_per_packet_) return;
  const std::uint32_t change =
      samples > samples_per_packet_ ? samples - samples_per_packet_ : samples_per_packet_ - samples;
  if (change > 8) format_changed_ = 1;
  samples_per_packet_ = samples;
}
