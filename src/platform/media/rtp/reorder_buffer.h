// The receive side of one RTP stream: packets in as they arrive, out in sequence order.
//
// Packets that arrive out of order wait for the ones missing before them, within a small window: at most
// max_held packets wait, none longer than max_hold_ns. When the window is exceeded the missing packets are
// given up and the next packet goes out marked lost_before, so a depacketiser drops the unit it was
// assembling. Window 0 (interleaved TCP, where nothing is reordered) passes packets straight through, only
// marking gaps. Late packets and repeats are dropped. Sequence numbers wrap at 65535; the buffer orders
// across the wrap by their extended form (reception_stats.h).
//
// A new SSRC starts a new stream: what waits is released, statistics start afresh, no loss is counted. A
// jump of the sequence number beyond kMaxDropout (or back beyond kMaxMisorder) is believed only when the
// next packet follows it (RFC 3550 appendix A.1); then the stream restarts there, and the packet that jumped
// is kept. The first packet after either restart is marked resynchronised (and lost_before): RTP timestamps
// start afresh with it, so its presentation clock must be reset (presentation_clock.h).
//
// No clock is read: every call takes the caller's time, nanoseconds of a steady clock. The buffer copies
// what it keeps: at most kMaxPackets packets wait behind a gap and as many wait to be popped (a reader that
// falls further behind loses the oldest, marked as a loss). One thread.
#ifndef CORVANE_PLATFORM_MEDIA_RTP_REORDER_BUFFER_H_
#define CORVANE_PLATFORM_MEDIA_RTP_REORDER_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "platform/media/rtp/reception_stats.h"
#include "platform/media/rtp/rtcp_packet.h"
#include "platform/media/rtp/rtp_packet.h"

namespace media {

// An RTP packet that owns its extension and payload. Move-only: its view points into its own buffer.
class StoredRtpPacket {
 public:
  explicit StoredRtpPacket(const RtpPacket& packet);
  StoredRtpPacket(StoredRtpPacket&&) noexcept = default;
  StoredRtpPacket& operator=(StoredRtpPacket&&) noexcept = default;
  StoredRtpPacket(const StoredRtpPacket&) = delete;
  StoredRtpPacket& operator=(const StoredRtpPacket&) = delete;

  const RtpPacket& view() const { return view_; }

 private:
  std::vector<std::uint8_t> bytes_;  // extension, then payload
  RtpPacket view_;
};

struct OrderedPacket {
  StoredRtpPacket packet;
  std::int64_t arrival_ns = 0;
  // Packets are missing between the previous packet released and this one (or the stream restarted).
  bool lost_before = false;
  // The first packet of a new SSRC or of a restarted sequence.
  bool resynchronised = false;
};

struct ReorderWindow {
  std::size_t max_held = 8;  // packets waiting behind a gap; 0: no reordering
  std::int64_t max_hold_ns = 40'000'000;
};

class RtpReorderBuffer {
 public:
  // The most packets that wait behind a gap, and that wait to be popped, whatever the window says.
  static constexpr std::size_t kMaxPackets = 256;

  RtpReorderBuffer(std::uint32_t clock_rate, ReorderWindow window);

  // Takes a packet as it arrives; copies what it keeps.
  void Push(const RtpPacket& packet, std::int64_t arrival_ns);
  // The next packet in order that may go out at now_ns.
  std::optional<OrderedPacket> Pop(std::int64_t now_ns);
  // When a packet waiting behind a gap must go out even if nothing else arrives: call Pop then.
  std::optional<std::int64_t> NextDeadline() const;

  // A sender report arrived at received_ns (RTCP); kept for the LSR and DLSR of receiver reports.
  void OnSenderReport(std::uint32_t ssrc, std::uint64_t ntp_time, std::int64_t received_ns);
  // The report block on the current source for a receiver report sent at now_ns; nothing before the
  // first packet. Starts a new interval for the fraction lost.
  std::optional<ReportBlock> TakeReportBlock(std::int64_t now_ns);

  std::optional<std::uint32_t> ssrc() const { return ssrc_; }
  const ReceptionStats& stats() const { return stats_; }

 private:
  struct Held {
    StoredRtpPacket packet;
    std::int64_t arrival_ns;
  };
  struct LastSenderReport {
    std::uint32_t ssrc;
    std::uint64_t ntp_time;
    std::int64_t received_ns;
  };

  void StartStream(std::uint32_t ssrc);
  void Hold(std::int64_t extended, Held held);
  void ReleaseDue(std::int64_t now_ns);
  void ReleaseAll();
  void Release(std::map<std::int64_t, Held>::iterator entry);
  std::int64_t OldestArrival() const;

  ReorderWindow window_;
  ReceptionStats stats_;
  std::optional<std::uint32_t> ssrc_;
  std::map<std::int64_t, Held> held_;  // by extended sequence number
  std::deque<OrderedPacket> ready_;
  std::optional<Held> jumped_;  // the packet of an unconfirmed jump
  std::int64_t next_ = 0;       // extended sequence number of the next packet to release
  bool resynchronise_ = false;
  std::optional<LastSenderReport> last_sr_;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTP_REORDER_BUFFER_H_
