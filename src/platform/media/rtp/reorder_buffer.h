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
// falls further behind loses the oldest, marked as a loss). It keeps them in slots that keep their storage,
// the slot freed last taken first, so a stream that arrives in order reuses one slot and costs no
// allocation once that slot has held its largest packet. One thread.
#ifndef CORVANE_PLATFORM_MEDIA_RTP_REORDER_BUFFER_H_
#define CORVANE_PLATFORM_MEDIA_RTP_REORDER_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/media/ring.h"
#include "platform/media/rtp/reception_stats.h"
#include "platform/media/rtp/rtcp_packet.h"
#include "platform/media/rtp/rtp_packet.h"

namespace media {

// An RTP packet that owns its extension and payload. Move-only: its view points into its own buffer.
class StoredRtpPacket {
 public:
  StoredRtpPacket() = default;
  explicit StoredRtpPacket(const RtpPacket& packet) { Assign(packet); }
  StoredRtpPacket(StoredRtpPacket&&) noexcept = default;
  StoredRtpPacket& operator=(StoredRtpPacket&&) noexcept = default;
  StoredRtpPacket(const StoredRtpPacket&) = delete;
  StoredRtpPacket& operator=(const StoredRtpPacket&) = delete;

  // Copies the packet in place of the one held, into the same storage when it fits.
  void Assign(const RtpPacket& packet);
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
  // The next packet in order that may go out at now_ns, or null. It stays the caller's to read until the
  // next Push or Pop, which reuse its storage.
  const OrderedPacket* Pop(std::int64_t now_ns);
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
  // Every packet kept is in a slot of slots_, named by its index.
  using Slot = std::uint16_t;
  struct Held {
    std::int64_t extended;  // sequence number
    Slot slot;
  };
  struct LastSenderReport {
    std::uint32_t ssrc;
    std::uint64_t ntp_time;
    std::int64_t received_ns;
  };

  void StartStream(std::uint32_t ssrc);
  // A slot holding a copy of the packet: the slot freed last, or a new one.
  Slot Store(const RtpPacket& packet, std::int64_t arrival_ns);
  void Free(Slot slot) { free_.push_back(slot); }
  void Hold(std::int64_t extended, Slot slot);
  bool IsHeld(std::int64_t extended) const;
  void ReleaseDue(std::int64_t now_ns);
  void ReleaseAll();
  void ReleaseFirst();
  std::int64_t OldestArrival() const;

  ReorderWindow window_;
  ReceptionStats stats_;
  std::optional<std::uint32_t> ssrc_;
  std::vector<OrderedPacket> slots_;  // at most held, ready, the jumped one and the popped one
  std::vector<Slot> free_;
  std::vector<Held> held_;         // by extended sequence number
  Ring<Slot, kMaxPackets> ready_;  // released, in order, for Pop
  std::optional<Slot> jumped_;     // the packet of an unconfirmed jump
  std::optional<Slot> popped_;     // what Pop handed out last; free at the next call
  std::int64_t next_ = 0;          // extended sequence number of the next packet to release
  bool resynchronise_ = false;
  std::optional<LastSenderReport> last_sr_;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTP_REORDER_BUFFER_H_
