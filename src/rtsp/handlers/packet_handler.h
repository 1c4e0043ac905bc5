// The packet-handler family. Every media subsession of an RTSP session has one handler, which turns the
// payloads that the subsession's source writes into its media buffer into what the host receives: whole
// video frames, audio packets or metadata. The session driver makes the handler when it sets the subsession
// up, feeds it every payload and deletes it at teardown.
//
// The contract with the driver: a payload of `length` bytes lies at the start of the source buffer.
// `ProcessPacket` returns 0 while no frame is ready, else the length of a finished frame that now starts at
// the beginning of the same buffer. The driver delivers video frames only once the key-frame-seen flag is set,
// and a payload that finishes no frame but set the user-data flag hands the user-data buffer over instead.
//
// Handlers do not own their buffers; the driver does, and outlives them. Everything runs on the
// processing-loop thread.
#ifndef CORVANE_RTSP_HANDLERS_PACKET_HANDLER_H_
#define CORVANE_RTSP_HANDLERS_PACKET_HANDLER_H_

#include <cstdint>
#include <string>
#include <utility>

#include "rtsp/media/media_buffer.h"

// The media kind that a handler reports; the input indexes its host format table with it. It is a
// numbering of its own, not the plug-in's codec id.
enum class HandlerCodec : std::uint32_t {
  kNone = 0,
  kJpeg = 4,
  kMpeg4 = 6,
  kH264 = 7,
  kH265 = 8,
  kAudio = 9,
  kMetadata = 10,
};

// Frame types of video frames.
enum class FrameKind : std::uint8_t { kNone = 0, kI = 1, kP = 2, kB = 3, kS = 4 };

class MediaSessionPacketHandler {
 public:
  MediaSessionPacketHandler(MediaBuffer* source, HandlerCodec codec) noexcept
      : source_(source), codec_code_(static_cast<std::uint32_t>(codec)) {}
  virtual ~MediaSessionPacketHandler() = default;
  MediaSessionPacketHandler(const MediaSessionPacketHandler&) = delete;
  MediaSessionPacketHandler& operator=(const MediaSessionPacketHandler&) = delete;

  // `time` is the capture time in milliseconds since 1970 for video; audio handlers get 0 and ignore it.
  virtual std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t time) = 0;
  virtual void Reset() = 0;
  virtual std::uint32_t GetCodecId() { return codec_code_; }
  virtual std::uint32_t SetCodecId(const std::uint32_t& code) { return codec_code_ = code; }

  // Sets format changed when the name differs.
  void SetCodecName(const std::string& name);
  const std::string& codec_name() const { return name_; }
  MediaBuffer* source() const { return source_; }
  bool format_changed() const { return format_changed_ != 0; }
  void MarkFormatChanged() { format_changed_ = 1; }

 protected:
  // The payload of `length` bytes at the start of the source buffer; null when the buffer has no storage or
  // is smaller than `length`, so a length that the buffer cannot hold is never read.
  std::uint8_t* PayloadOf(std::uint32_t length) const;

  MediaBuffer* source_;
  std::string name_;
  std::uint32_t codec_code_;
  std::uint8_t format_changed_ = 0;  // informational; nothing reads or clears it
};

class VideoMediaSessionPacketHandler : public MediaSessionPacketHandler {
 public:
  VideoMediaSessionPacketHandler(MediaBuffer* source, HandlerCodec codec, MediaBuffer* user_data) noexcept
      : MediaSessionPacketHandler(source, codec), user_data_buffer_(user_data) {}

  // Output frame type 0, key-frame-seen flag 0, width and height -1; the frame rate stays.
  void Reset() override;

  // The buffer size for a frame of the given picture size.
  virtual std::uint32_t GetMaxFrameSize(std::uint32_t width, std::uint32_t height) = 0;
  virtual std::uint8_t GetFrameType() { return output_frame_type_; }
  // Milliseconds since 1970 of the frame last returned.
  virtual std::uint64_t GetPresentationTime() { return presentation_time_; }
  virtual void SetPresentationTime(std::uint64_t time) { presentation_time_setting_ = time; }
  virtual std::uint64_t GetTimeB() { return time_b_; }
  virtual std::uint8_t FrameTypeFromSliceType(std::uint8_t code) = 0;

  bool key_frame_seen() const { return key_frame_seen_ != 0; }
  bool user_data_ready() const { return user_data_flag_ != 0; }
  MediaBuffer* user_data_buffer() const { return user_data_buffer_; }
  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  std::int32_t frame_rate() const { return frame_rate_; }

 protected:
  // The larger of `floor` and width x height x k, with the product formed in 32 bits.
  static std::uint32_t ScaledFrameSize(std::uint32_t width, std::uint32_t height, double k,
                                       std::uint32_t floor) noexcept;
  // Copies a supplementary unit (SEI, user data) aside into the user-data buffer and sets the user-data flag
  // when the buffer takes any of it.
  void CopyUserData(const std::uint8_t* data, std::uint32_t length);
  // Sets format changed when a value differs.
  void UpdateFormat(std::int32_t width, std::int32_t height, std::int32_t frame_rate);

  std::uint8_t output_frame_type_ = 0;
  std::uint64_t presentation_time_ = 0;
  MediaBuffer* user_data_buffer_;
  std::uint8_t user_data_flag_ = 0;
  std::uint64_t presentation_time_setting_ = 0;
  std::uint64_t time_b_ = 0;
  std::uint8_t key_frame_seen_ = 0;
  std::int32_t width_ = -1;
  std::int32_t height_ = -1;
  std::int32_t frame_rate_ = -1;
};

class AudioMediaSessionPacketHandler : public MediaSessionPacketHandler {
 public:
  static constexpr std::uint32_t kDefaultSamplingRate = 8000;
  static constexpr std::uint32_t kDefaultSamplesPerPacket = 1024;

  AudioMediaSessionPacketHandler(MediaBuffer* source, std::string description) noexcept
      : MediaSessionPacketHandler(source, HandlerCodec::kAudio), description_(std::move(description)) {}

  // Bit rate 0, sampling rate 8000, sub-type 0, samples per packet 1024, one channel.
  void Reset() override;

  const std::string& description() const { return description_; }
  std::uint32_t bit_rate() const { return bit_rate_; }
  std::uint32_t sampling_rate() const { return sampling_rate_; }
  std::uint32_t sub_type() const { return sub_type_; }
  std::uint32_t samples_per_packet() const { return samples_per_packet_; }
  std::uint32_t channels() const { return channels_; }
  // Set by the driver from the subsession's RTP clock rate and channel count.
  void SetSamplingRate(std::uint32_t rate);
  void SetChannels(std::uint32_t channels) { channels_ = channels; }

 protected:
  // Stores a new count of samples per packet; a change by more than 8 samples also sets format changed, so a
  // camera whose packets vary a little in size does not announce a new format each time.
  void SetSamplesPerPacket(std::uint32_t samples);

  std::string description_;
  std::uint32_t bit_rate_ = 0;
  std::uint32_t sampling_rate_ = kDefaultSamplingRate;
  std::uint32_t sub_type_ = 0;
  std::uint32_t samples_per_packet_ = kDefaultSamplesPerPacket;
  std::uint32_t channels_ = 1;
};

// Leaves metadata in the metadata buffer for the driver's metadata hook.
class MetadataPacketHandler : public MediaSessionPacketHandler {
 public:
  explicit MetadataPacketHandler(MediaBuffer* source) : MediaSessionPacketHandler(source, HandlerCodec::kMetadata) {
    name_ = "METADATA";
  }
  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t) override { return length; }
  void Reset() override {}
};

#endif  // CORVANE_RTSP_HANDLERS_PACKET_HANDLER_H_
