// What a receiver knows of one RTP source: the sequence bookkeeping of RFC 3550 appendix A.1, the loss
// counts of A.3 and the interarrival jitter of A.8. It sees every packet as it arrives, before reordering,
// and gives the report block of a receiver report.
//
// Arrival times are nanoseconds of any steady clock the caller reads; only their differences matter.
#ifndef CORVANE_PLATFORM_MEDIA_RTP_RECEPTION_STATS_H_
#define CORVANE_PLATFORM_MEDIA_RTP_RECEPTION_STATS_H_

#include <cstdint>

#include "platform/media/rtp/rtcp_packet.h"

namespace media {

enum class SequenceEvent {
  First,      // the first packet of the source; counting starts here
  Counted,    // a packet within reach of the highest one: in order, ahead, late or repeated
  Jump,       // a jump too far to be believed yet: not counted; the next packet decides
  Restarted,  // the packet right after a Jump: the source restarted its sequence at the jumped-to packet
};

struct SequenceUpdate {
  SequenceEvent event = SequenceEvent::First;
  // The sequence number extended by the cycles seen (RFC 3550 A.1); not set for a Jump. Late packets
  // from before a wrap get a value below the cycle's start, so the value orders packets across the wrap.
  std::int64_t extended = 0;
};

class ReceptionStats {
 public:
  // Furthest forward jump and backward step that are still the same run of sequence numbers (RFC 3550 A.1).
  static constexpr std::uint16_t kMaxDropout = 3000;
  static constexpr std::uint16_t kMaxMisorder = 100;

  // clock_rate: the source's RTP timestamp frequency, for the jitter (0: no jitter is kept).
  explicit ReceptionStats(std::uint32_t clock_rate) : clock_rate_(clock_rate) {}

  SequenceUpdate Update(std::uint16_t sequence, std::uint32_t rtp_timestamp, std::int64_t arrival_ns);
  // Forgets the source: the next packet is a First.
  void Reset() { *this = ReceptionStats(clock_rate_); }

  std::uint32_t extended_highest_sequence() const { return static_cast<std::uint32_t>(cycles_ + max_seq_); }
  std::int64_t expected() const { return started_ ? cycles_ + max_seq_ - base_seq_ + 1 : 0; }
  std::int64_t received() const { return received_; }
  // May go below zero when packets are repeated (RFC 3550 section 6.4.1).
  std::int64_t cumulative_lost() const { return expected() - received(); }
  std::uint32_t jitter() const;  // in timestamp units

  // The loss and jitter fields of a report block (ssrc, LSR and DLSR are left to the caller); the fraction
  // lost covers the packets since the previous call.
  ReportBlock TakeReportBlock();

 private:
  void Start(std::uint16_t sequence);
  void Count(std::uint32_t rtp_timestamp, std::int64_t arrival_ns);
  std::int64_t Advance(std::uint16_t sequence);

  std::uint32_t clock_rate_;
  bool started_ = false;
  std::uint16_t max_seq_ = 0;
  std::int64_t cycles_ = 0;  // sequence cycles seen, times 65536
  std::int64_t base_seq_ = 0;
  std::uint32_t bad_seq_ = 0;  // after a Jump: the sequence number that confirms it; above 65535 when none
  std::int64_t received_ = 0;
  std::int64_t expected_prior_ = 0;
  std::int64_t received_prior_ = 0;
  bool has_transit_ = false;
  std::uint32_t transit_ = 0;
  std::int64_t jitter_q4_ = 0;  // jitter times 16 (RFC 3550 A.8)
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTP_RECEPTION_STATS_H_
