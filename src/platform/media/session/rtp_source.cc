// The receive path of one RTP stream, from a filled packet to a unit in the framed source:
//
//   TakeFilledPacket -> ParseRtpPacket -> RtpReorderBuffer -> Depacketizer -> PresentationClock -> DeliverUnit
//
// and the RTCP beside it. Nothing allocates per packet once the stream has warmed up: the packet that the
// transport fills is one buffer, and the reorder buffer's copies, the depacketiser's units, the framed
// source's waiting units and the RTCP reports are all kept in storage that is reused. A unit is copied from
// the depacketiser into the framed source.
#include "platform/media/session/rtp_source.h"

#include <sys/random.h>
#include <sys/time.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/rtp/presentation_clock.h"
#include "platform/media/rtp/receiver_report.h"
#include "platform/media/rtp/reorder_buffer.h"
#include "platform/media/rtp/rtcp_packet.h"
#include "platform/media/rtp/rtp_packet.h"

namespace transport {
namespace {

constexpr std::int64_t kNsPerUs = 1000;

// Microseconds from now_ns until deadline_ns, rounded up so that a task scheduled for them runs no earlier.
std::int64_t MicrosecondsUntil(std::int64_t deadline_ns, std::int64_t now_ns) {
  return std::max<std::int64_t>(0, (deadline_ns - now_ns + kNsPerUs - 1) / kNsPerUs);
}

timeval ToTimeval(const media::WallTime& time) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(time.seconds);
  value.tv_usec = static_cast<suseconds_t>(time.microseconds);
  return value;
}

// The profile-defined word at the start of a header extension (RFC 3550 section 5.3.1).
std::uint16_t ExtensionWord(std::span<const std::uint8_t> extension) {
  if (extension.size() < 2) return 0;
  return static_cast<std::uint16_t>(extension[0] << 8 | extension[1]);
}

// Random bytes for the receiver's identity; the clocks stand in when the kernel has none to give.
void FillRandom(std::uint8_t* bytes, std::size_t length) {
  if (getrandom(bytes, length, GRND_NONBLOCK) == static_cast<ssize_t>(length)) return;
  std::uint64_t state = static_cast<std::uint64_t>(corvane::clock::WallNs()) ^
                        static_cast<std::uint64_t>(corvane::clock::SteadyNs()) << 17 ^
                        reinterpret_cast<std::uintptr_t>(bytes);
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    bytes[i] = static_cast<std::uint8_t>(state >> 56);
  }
}

}  // namespace

bool TransportBufferedPacket::appendData(const std::uint8_t* data, std::uint32_t length) {
  if (length > kBufferSize - fill_) return false;
  if (length > 0) std::memcpy(bytes_.get() + fill_, data, length);
  fill_ += length;
  return true;
}

// ---- TransportRTPSource ----

class TransportRTPSource::Impl {
 public:
  Impl(UsageEnvironment& env, const media::PayloadFormat& format, FramedSource& output, unsigned reorder_window)
      : env_(env),
        output_(output),
        depacketizer_(media::CreateDepacketizer(format)),
        reorder_(format.clock_rate, media::ReorderWindow{reorder_window, media::ReorderWindow{}.max_hold_ns}),
        clock_(format.clock_rate) {
    if (!depacketizer_) {
      const std::string text = "No depacketiser for the \"" + std::string(format.codec) + "\" format\n";
      env_ << text.c_str();
    }
  }

  ~Impl() { env_.taskScheduler().unscheduleDelayedTask(deadline_task_); }

  void Take(std::span<const std::uint8_t> bytes) {
    const auto packet = media::ParseRtpPacket(bytes);
    if (!packet || !depacketizer_) return;
    const std::int64_t now_ns = corvane::clock::SteadyNs();
    reorder_.Push(*packet, now_ns);
    ReleaseInOrder(now_ns);
    if (!received_any_) {
      received_any_ = true;
      if (on_first_packet_) on_first_packet_();
    }
  }

  void OnSenderReport(std::uint32_t ssrc, std::uint64_t ntp_time, std::uint32_t rtp_time) {
    reorder_.OnSenderReport(ssrc, ntp_time, corvane::clock::SteadyNs());
    clock_.OnSenderReport(ssrc, ntp_time, rtp_time);
  }

  std::optional<media::ReportBlock> TakeReportBlock() { return reorder_.TakeReportBlock(corvane::clock::SteadyNs()); }
  bool synchronized() const { return clock_.synchronized_by_rtcp(); }
  const std::optional<std::pair<std::uint32_t, timeval>>& last_mapping() const { return last_mapping_; }
  bool can_depacketize() const { return depacketizer_ != nullptr; }
  TransportBufferedPacket& free_packet() { return free_packet_; }
  void set_first_packet_handler(std::function<void()> handler) { on_first_packet_ = std::move(handler); }
  bool received_any() const { return received_any_; }

 private:
  // Everything that may go out now goes to the depacketiser; a packet held behind a gap gets a task that
  // releases it at its deadline, so it does not wait for the next packet to arrive.
  void ReleaseInOrder(std::int64_t now_ns) {
    while (const media::OrderedPacket* ordered = reorder_.Pop(now_ns)) Depacketize(*ordered, now_ns);
    ScheduleDeadline(now_ns);
  }

  void Depacketize(const media::OrderedPacket& ordered, std::int64_t now_ns) {
    const media::RtpPacket& packet = ordered.packet.view();
    if (ordered.resynchronised) clock_.Reset();
    if (ordered.lost_before) loss_pending_ = true;
    depacketizer_->Push(packet, ordered.lost_before);
    if (!depacketizer_->HasUnit()) return;
    const std::int64_t arrival_wall_ns = corvane::clock::WallNs() - (now_ns - ordered.arrival_ns);
    while (const std::optional<media::MediaUnit> unit = depacketizer_->Pop()) {
      Deliver(*unit, packet.ssrc, arrival_wall_ns);
    }
  }

  void Deliver(const media::MediaUnit& unit, std::uint32_t ssrc, std::int64_t arrival_wall_ns) {
    FramedSource::Unit out;
    out.presentation_time = ToTimeval(clock_.Map(ssrc, unit.rtp_timestamp, arrival_wall_ns));
    out.extension_word = ExtensionWord(unit.extension);
    out.data = unit.data;
    out.extension = unit.extension;
    std::uint32_t flags = ext::kNoFrameFlags;
    if (unit.end_of_access_unit) flags |= ext::kEndOfAccessUnit;
    if (loss_pending_) flags |= ext::kAfterLoss;
    out.flags = static_cast<ext::FrameFlags>(flags);
    loss_pending_ = false;
    last_mapping_.emplace(unit.rtp_timestamp, out.presentation_time);
    output_.DeliverUnit(out);
  }

  void ScheduleDeadline(std::int64_t now_ns) {
    FdSetTaskScheduler& scheduler = env_.taskScheduler();
    const std::optional<std::int64_t> deadline = reorder_.NextDeadline();
    if (deadline_task_ != 0 && deadline == deadline_ns_) return;
    scheduler.unscheduleDelayedTask(deadline_task_);
    if (!deadline) return;
    deadline_ns_ = *deadline;
    deadline_task_ = scheduler.scheduleDelayedTask(MicrosecondsUntil(*deadline, now_ns), [this] {
      deadline_task_ = 0;
      ReleaseInOrder(corvane::clock::SteadyNs());
    });
  }

  UsageEnvironment& env_;
  FramedSource& output_;
  std::unique_ptr<media::Depacketizer> depacketizer_;
  media::RtpReorderBuffer reorder_;
  media::PresentationClock clock_;
  TransportBufferedPacket free_packet_;
  FdSetTaskScheduler::TaskToken deadline_task_ = 0;
  std::optional<std::int64_t> deadline_ns_;
  bool loss_pending_ = false;                                      // the next unit follows lost packets
  std::optional<std::pair<std::uint32_t, timeval>> last_mapping_;  // of the newest unit delivered
  bool received_any_ = false;
  std::function<void()> on_first_packet_;
};

TransportRTPSource::TransportRTPSource(UsageEnvironment& env, const media::PayloadFormat& format, FramedSource& output,
                                       unsigned reorder_window)
    : impl_(std::make_unique<Impl>(env, format, output, reorder_window)) {}

TransportRTPSource::~TransportRTPSource() = default;

TransportBufferedPacket* TransportRTPSource::GetFreePacket(std::uint8_t /*channel*/) { return &impl_->free_packet(); }

void TransportRTPSource::TakeFilledPacket(TransportBufferedPacket* packet) {
  if (packet != nullptr) impl_->Take({packet->data(), packet->fillPosition()});
}

void TransportRTPSource::TakePacketBytes(std::span<const std::uint8_t> bytes) { impl_->Take(bytes); }

bool TransportRTPSource::hasBeenSynchronizedUsingRTCP() const { return impl_->synchronized(); }

void TransportRTPSource::OnSenderReport(std::uint32_t ssrc, std::uint64_t ntp_time, std::uint32_t rtp_time) {
  impl_->OnSenderReport(ssrc, ntp_time, rtp_time);
}

bool TransportRTPSource::canDepacketize() const { return impl_->can_depacketize(); }

bool TransportRTPSource::lastTimestampMapping(std::uint32_t& rtp_timestamp, timeval& presentation_time) const {
  const auto& mapping = impl_->last_mapping();
  if (!mapping) return false;
  rtp_timestamp = mapping->first;
  presentation_time = mapping->second;
  return true;
}

// ---- TransportRTCPInstance ----

class TransportRTCPInstance::Impl {
 public:
  Impl(UsageEnvironment& env, TransportRTPSource::Impl& source, Sender sender)
      : env_(env), source_(source), sender_(std::move(sender)) {
    std::uint8_t identity[sizeof ssrc_ + kCnameRandomBytes];
    FillRandom(identity, sizeof identity);
    std::memcpy(&ssrc_, identity, sizeof ssrc_);
    // A random CNAME, as RFC 7022 section 4.2 advises: it names no user and no host.
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = sizeof ssrc_; i < sizeof identity; ++i) {
      cname_ += kDigits[identity[i] >> 4];
      cname_ += kDigits[identity[i] & 0xF];
    }
    source_.set_first_packet_handler([this] { Start(); });
    if (source_.received_any()) Start();
  }

  ~Impl() {
    source_.set_first_packet_handler(nullptr);
    env_.taskScheduler().unscheduleDelayedTask(report_task_);
  }

  // Sender reports come every few seconds: they are read where they lie, without the allocations of a full
  // parse, which only a goodbye gets.
  void Inject(const std::uint8_t* data, std::uint32_t length) {
    if (data == nullptr || length == 0) return;
    bool reported = false;
    bool goodbye = false;
    media::RtcpPacketWalker walker({data, length});
    while (const std::optional<media::RtcpPacketWalker::Packet> packet = walker.Next()) {
      if (packet->type == static_cast<std::uint8_t>(media::RtcpType::Goodbye)) goodbye = true;
      if (packet->type != static_cast<std::uint8_t>(media::RtcpType::SenderReport)) continue;
      if (const std::optional<media::SenderReport> report = media::ReadSenderInfo(packet->count, packet->body)) {
        source_.OnSenderReport(report->ssrc, report->ntp_time, report->rtp_timestamp);
        reported = true;
      }
    }
    // A goodbye ends nothing: cameras send one when they restart an encoder, and the stream resumes with a
    // new SSRC, which the reorder buffer takes as a new stream.
    if (goodbye) {
      for (const media::Goodbye& bye : media::ParseRtcpCompound({data, length}).goodbyes) LogGoodbye(bye);
    }
    if (reported) Start();
  }

 private:
  static constexpr std::size_t kCnameRandomBytes = 12;  // 96 bits
  static constexpr std::size_t kMaxReasonChars = 100;

  void Start() {
    if (started_) return;
    started_ = true;
    // Not from inside the packet that started it: the sender may end up in a transport callback.
    report_task_ = env_.taskScheduler().scheduleDelayedTask(0, [this] { SendReport(); });
  }

  void SendReport() {
    media::BuildReceiverReport(ssrc_, cname_, source_.TakeReportBlock(), report_);
    // The next one is scheduled first: the sender may close the session, and this instance with it.
    report_task_ = env_.taskScheduler().scheduleDelayedTask(kReportIntervalUs, [this] { SendReport(); });
    if (sender_) sender_(report_.data(), static_cast<std::uint32_t>(report_.size()));
  }

  void LogGoodbye(const media::Goodbye& goodbye) {
    char ssrc[16];
    std::snprintf(ssrc, sizeof ssrc, "%08" PRIx32, goodbye.ssrcs.empty() ? 0 : goodbye.ssrcs.front());
    std::string text = std::string("RTCP BYE from SSRC ") + ssrc;
    if (!goodbye.reason.empty()) {
      // The reason is the camera's text: only printable characters of it are kept.
      text += ": ";
      for (const char c : goodbye.reason.substr(0, kMaxReasonChars)) text += (c >= ' ' && c <= '~') ? c : '?';
    }
    text += '\n';
    env_ << text.c_str();
  }

  UsageEnvironment& env_;
  TransportRTPSource::Impl& source_;
  Sender sender_;
  std::uint32_t ssrc_ = 0;
  std::string cname_;
  bool started_ = false;
  FdSetTaskScheduler::TaskToken report_task_ = 0;
  std::vector<std::uint8_t> report_;  // the receiver report being sent, in storage kept from report to report
};

TransportRTCPInstance::TransportRTCPInstance(UsageEnvironment& env, TransportRTPSource& source, Sender sender)
    : impl_(std::make_unique<Impl>(env, *source.impl_, std::move(sender))) {}

TransportRTCPInstance::~TransportRTCPInstance() = default;

void TransportRTCPInstance::injectReport(const std::uint8_t* data, std::uint32_t length, const AddrInfo& /*from*/) {
  impl_->Inject(data, length);
}

}  // namespace transport
