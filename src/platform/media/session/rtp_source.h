// The receiving end of one RTP stream: packets in (from a socket or an interleaved channel), units out
// through a FramedSource; and the RTCP instance beside it, which reads sender reports and sends receiver
// reports.
//
// The transport asks the source for a free packet, fills it, and hands it back; the source parses it, puts it
// in sequence order, feeds the stream's depacketiser and hands each finished unit, with its presentation
// time, to the framed source that the session driver reads.
#ifndef CORVANE_PLATFORM_MEDIA_SESSION_RTP_SOURCE_H_
#define CORVANE_PLATFORM_MEDIA_SESSION_RTP_SOURCE_H_

#include <sys/time.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/media/payload/depacketizer.h"
#include "platform/media/session/framed_source.h"
#include "platform/media/transport/transport.h"

namespace transport {

// One packet's worth of storage, reused.
class TransportBufferedPacket {
 public:
  static constexpr std::uint32_t kBufferSize = 65536;

  void reset() { fill_ = 0; }
  // False (and nothing copied) when the bytes do not fit.
  bool appendData(const std::uint8_t* data, std::uint32_t length);
  std::uint32_t bufferSize() const { return kBufferSize; }
  std::uint32_t fillPosition() const { return fill_; }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint8_t* writable() { return bytes_.get(); }
  void setFill(std::uint32_t fill) { fill_ = fill <= kBufferSize ? fill : kBufferSize; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_{new std::uint8_t[kBufferSize]};
  std::uint32_t fill_ = 0;
};

// Receives one RTP stream: packets in, units out through the framed source given at construction.
class TransportRTPSource {
 public:
  // format: the stream's payload format from the session description; output: where units go (owned by the
  // subsession). reorder_window: packets held back to restore their order (0 over TCP).
  TransportRTPSource(UsageEnvironment& env, const media::PayloadFormat& format, FramedSource& output,
                     unsigned reorder_window);
  ~TransportRTPSource();
  TransportRTPSource(const TransportRTPSource&) = delete;
  TransportRTPSource& operator=(const TransportRTPSource&) = delete;

  // The packet to fill with the next datagram or interleaved frame for this stream.
  TransportBufferedPacket* GetFreePacket(std::uint8_t channel);
  // Takes back a filled packet and processes it as a received RTP packet.
  void TakeFilledPacket(TransportBufferedPacket* packet);
  // Processes a received RTP packet where it lies, for a transport that holds it whole in its own buffer;
  // nothing is copied into a packet first. The bytes need only live for the call.
  void TakePacketBytes(std::span<const std::uint8_t> bytes);

  // Whether a sender report has tied the stream's timestamps to the wall clock.
  bool hasBeenSynchronizedUsingRTCP() const;
  // For the RTCP instance: a sender report of this stream arrived.
  void OnSenderReport(std::uint32_t ssrc, std::uint64_t ntp_time, std::uint32_t rtp_time);

  // False when no depacketiser reads the stream's format: its packets are dropped.
  bool canDepacketize() const;

  // The RTP timestamp and presentation time of the newest unit handed to the framed source, so that a
  // presentation time can be traced back to RTP time (normal play time, media_session.h). False, and
  // nothing written, before the first unit.
  bool lastTimestampMapping(std::uint32_t& rtp_timestamp, timeval& presentation_time) const;

 private:
  friend class TransportRTCPInstance;  // reads the reception statistics for its receiver reports
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads the RTCP of one stream (sender reports feed the RTP source's clock) and sends receiver reports
// through the given sender (an interleaved channel, or the stream's RTCP socket): the first at the next
// scheduler pass after the first sender report or RTP packet, then every kReportIntervalUs. The source
// must outlive the instance.
class TransportRTCPInstance {
 public:
  using Sender = std::function<void(const std::uint8_t* bytes, std::uint32_t length)>;
  // The fixed minimum interval of RFC 3550 section 6.2.
  static constexpr std::int64_t kReportIntervalUs = 5'000'000;

  TransportRTCPInstance(UsageEnvironment& env, TransportRTPSource& source, Sender sender);
  ~TransportRTCPInstance();
  TransportRTCPInstance(const TransportRTCPInstance&) = delete;
  TransportRTCPInstance& operator=(const TransportRTCPInstance&) = delete;

  // One compound RTCP packet from the camera. Invalid packets are dropped.
  void injectReport(const std::uint8_t* data, std::uint32_t length, const AddrInfo& from);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_SESSION_RTP_SOURCE_H_
