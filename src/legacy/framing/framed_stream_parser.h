// FramedStreamParser: the frame side of a legacy stream. It cuts the bytes that a stream has received from
// the camera into frames, assembles each frame in its 4 MiB frame buffer and describes it in a frame record,
// which the stream manager hands to the host.
//
// Three parsers, one per framing, share the same frame assembly (ProcessFrame):
//   ParseVcmPackets      VCM media packets (the VCM stream's media channel)
//   ParseInterleavedRtp  RTP interleaved on an RTSP connection, the header in an app_data info struct
//   ParseHttpJpeg        HTTP server-push parts, each a JPEG with the header in its APP2 segment
//
// Every parser reads the bytes received so far, assembles at most one frame per call and reports how many
// bytes the frame used:
//   false                  the stream is broken; `error` says why, and the stream fails.
//   true, consumed 0       more bytes are needed; nothing is used.
//   true, consumed > 0     the caller removes that many bytes from the front and hands the frame record on
//                          (for interleaved RTP the resync flag may keep it from the host).
// Because only whole frames are consumed, the packets of an unfinished frame are read again on the next call;
// the sequence state moves on only when a frame is finished or skipped. So any split of the byte stream
// gives the same frames. Every length from the wire is checked against the bytes received and against the
// frame buffer before it is used, and no search looks past the bytes received.
//
// H.264 frames are assembled as Annex-B access units: each NAL unit behind 00 00 00 01, fragmentation units
// (RFC 6184 section 5.8) joined into their NAL unit, and the parameter sets received since the previous
// picture in front of a key frame.
//
// The parser holds no socket and reads no clock. It keeps pointers into the caller's bytes only during a
// call; the frame record points into the parser's own frame buffer and stays valid until the next call.
// Loop thread only.
#ifndef CORVANE_LEGACY_FRAMING_FRAMED_STREAM_PARSER_H_
#define CORVANE_LEGACY_FRAMING_FRAMED_STREAM_PARSER_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/framing/frame_buffer.h"
#include "legacy/framing/frame_header.h"
#include "legacy/framing/parameter_sets.h"

class DioState;

namespace corvane::legacy {

enum class FrameKind : std::uint32_t { kNone = 0, kI = 1, kP = 2, kB = 3, kAudio = 4 };

// The frame that the last successful ProcessFrame assembled.
struct FrameRecord {
  const std::uint8_t* payload = nullptr;  // into the frame buffer
  std::uint64_t payloadLength = 0;
  std::uint64_t seconds = 0;       // the camera's time stamp from the frame header
  std::uint64_t milliseconds = 0;  //
  std::int32_t motion = -1;        // 0 or 1 once a frame was assembled
  std::int32_t event = -1;         // the PIR event, 0 or 1 once a frame was assembled
  FrameKind kind = FrameKind::kNone;
};

// The four channels of an RTSP connection that carry interleaved RTP (RFC 2326 section 10.12).
struct InterleavedChannels {
  std::uint8_t videoRtp = 0;
  std::uint8_t videoRtcp = 1;
  std::uint8_t audioRtp = 2;
  std::uint8_t audioRtcp = 3;
};

class FramedStreamParser {
 public:
  using Chunk = std::span<const std::uint8_t>;

  // With a DioState (the input's digital I/O record, on a channel's first stream only; not owned, it must
  // outlive the parser) the frames' input levels are written into it, and its input states are cleared now.
  FramedStreamParser(std::uint32_t videoCodec, std::uint32_t audioCodec, DioState* dio);
  virtual ~FramedStreamParser() = default;
  FramedStreamParser(const FramedStreamParser&) = delete;
  FramedStreamParser& operator=(const FramedStreamParser&) = delete;

  bool ParseVcmPackets(std::span<const std::uint8_t> received, std::uint64_t& consumed, std::string& error);
  // `warning` set with a true result: a sequence break that the stream logs (the text is in `error`) and
  // survives; nothing reaches the host until the next video I frame.
  bool ParseInterleavedRtp(std::span<const std::uint8_t> received, std::uint64_t& consumed, bool& warning,
                           std::string& error, const InterleavedChannels& channels);
  bool ParseHttpJpeg(std::string_view received, std::uint64_t& consumed, std::string& error);

  // Assembles one frame from its pieces in arrival order and fills the frame record. The frame header
  // starts at headerOffset of the joined pieces; with payloadAfterHeader the payload follows the header
  // (VCM, RTP), else the header sits inside the payload (JPEG). The header's own length field is not read
  // (the framing says where a frame ends), so no framing needs to say how it would be taken. False, with the
  // reason, when the header is incomplete, names another codec, has an invalid frame type, or the frame does
  // not fit the buffer.
  bool ProcessFrame(std::span<const Chunk> chunks, bool payloadAfterHeader, std::uint64_t headerOffset,
                    std::string& error, bool video);

  // Appends one H.264 NAL unit or fragmentation unit to the frame; false when it does not fit.
  bool AddH264Nal(std::span<const std::uint8_t> nal);
  // Keeps an SPS or PPS for the next key frame; false when the store would outgrow the frame buffer.
  bool StoreParameterSet(std::span<const std::uint8_t> nal);
  // Restarts the frame with the stored sets.
  bool PrependParameterSets();

  const FrameRecord& frame() const { return frame_; }
  // Bytes of the frame buffer in use; 0 after a frame made only of parameter sets.
  std::uint64_t frameLength() const { return buffer_.size(); }
  std::span<const std::uint8_t> frameBytes() const { return buffer_.bytes(); }
  const ParameterSetStore& parameterSets() const { return parameterSets_; }
  // Set by a sequence break of interleaved RTP, cleared by the next video I frame.
  bool resync() const { return resync_ != 0; }
  // The video-loss bit of the last video frame header that carried one.
  bool videoLost() const { return videoLost_ != 0; }
  std::uint32_t videoCodec() const { return videoCodec_; }
  // The legacy input switches an RTSP stream to H.264 right after making it.
  void setVideoCodec(std::uint32_t codec) { videoCodec_ = codec; }
  std::uint32_t audioCodec() const { return audioCodec_; }
  DioState* dio() const { return dio_; }

 private:
  enum class Medium { kVideo, kAudio };
  // The next packet number that a framing expects, once it has seen a packet.
  struct Sequence {
    std::uint16_t number = 0;
    std::uint8_t valid = 0;
  };

  bool AssembleFrame(std::span<const Chunk> chunks, bool payloadAfterHeader, std::uint64_t headerOffset,
                     std::string& error, bool video);
  // The digital inputs, the PIR sensor, motion and the video-loss bit that the header carries.
  void TakeEvents(const FrameHeader& header, bool video);
  bool AssembleH264(std::span<const Chunk> chunks);
  Sequence& SequenceOf(Medium medium) { return medium == Medium::kVideo ? videoSequence_ : audioSequence_; }

  FrameBuffer buffer_;
  ParameterSetStore parameterSets_{FrameBuffer::kCapacity};
  std::uint64_t payloadOffset_ = 0;
  std::uint8_t resync_ = 0;
  Sequence videoSequence_;
  Sequence audioSequence_;
  std::uint32_t videoCodec_;
  std::uint32_t audioCodec_;
  std::uint8_t videoLost_ = 0;
  FrameRecord frame_;
  DioState* dio_;
  std::uint8_t audioSinglePacket_ = 0;  // set by the first complete audio frame over interleaved RTP
  std::uint8_t fragmentOpen_ = 0;       // an H.264 fragmentation unit has opened a NAL unit of this frame
  std::vector<Chunk> chunks_;           // the pieces of the frame in hand; reused from call to call
};

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_FRAMING_FRAMED_STREAM_PARSER_H_
