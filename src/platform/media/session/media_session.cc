#include "platform/media/session/media_session.h"

#include <sys/socket.h>

#include <string_view>
#include <utility>

#include "platform/media/env/usage_environment.h"
#include "platform/media/payload/depacketizer.h"
#include "platform/media/sdp/format_parameters.h"
#include "platform/media/sdp/session_description.h"
#include "platform/media/session/udp_socket_pair.h"
#include "platform/media/transport/transport.h"

namespace {

// Packets held back to restore their order over UDP (a burst reordered by the network is short); over
// TCP nothing is reordered.
constexpr unsigned kUdpReorderWindow = 16;

}  // namespace

// What the session description says of one stream, and what initiate, SETUP and PLAY made of it. The
// sources are declared in the order they depend on each other, and Stop destroys them in reverse.
struct MediaSubsession::State {
  UsageEnvironment* env = nullptr;
  transport::BaseTransport* transport = nullptr;  // the session's; null once the session is closed
  std::size_t index = 0;

  std::string medium;
  std::string codec;
  std::string fmtp;
  std::string control;
  std::uint32_t clock_rate = 0;
  unsigned channels = 1;
  media::FormatParameters parameters;

  std::uint16_t rtp_channel = 0;
  std::uint16_t rtcp_channel = 1;
  std::string session_id;
  std::optional<std::uint32_t> ssrc;

  // Normal play time: the PLAY reply's start and rtptime, and the RTP time of the source's newest
  // mapping counted from that rtptime, followed across the 32-bit wrap from one call to the next.
  double range_start = 0;
  std::optional<std::uint32_t> rtptime;
  bool npt_anchored = false;
  std::uint32_t npt_last_timestamp = 0;
  std::int64_t npt_ticks = 0;

  std::unique_ptr<FramedSource> framed;
  std::unique_ptr<transport::TransportRTPSource> rtp;
  std::unique_ptr<transport::TransportRTCPInstance> rtcp;
  std::unique_ptr<transport::UdpSocketPair> udp;

  // The pair's family is that of the camera's address as the stream URI gives it; its receive buffer is
  // at least what the transport's "RBuffSize" asks for.
  bool OpenUdp() {
    if (udp) return true;
    if (transport == nullptr) return false;
    const transport::ContentStreamUri* uri = transport->GetUri();
    const bool ipv6 = uri != nullptr && uri->host.find(':') != std::string::npos;
    const int floor = transport::ReceiveBufferFloor(transport->options());
    udp = transport::UdpSocketPair::Open(*env, ipv6 ? AF_INET6 : AF_INET, static_cast<std::size_t>(floor));
    return udp != nullptr;
  }

  void Stop() {
    udp.reset();
    rtcp.reset();
    rtp.reset();
    if (framed) framed->stopGettingFrames();
    framed.reset();
  }
};

// ---- MediaSubsession ----

MediaSubsession::MediaSubsession(MediaSession& parent) : parent_(parent), state_(std::make_unique<State>()) {}

MediaSubsession::~MediaSubsession() {
  if (state_) state_->Stop();
}

const char* MediaSubsession::mediumName() const { return state_->medium.c_str(); }
const char* MediaSubsession::codecName() const { return state_->codec.c_str(); }
unsigned MediaSubsession::rtpTimestampFrequency() const { return state_->clock_rate; }
unsigned MediaSubsession::numChannels() const { return state_->channels; }
const char* MediaSubsession::controlPath() const { return state_->control.c_str(); }

const char* MediaSubsession::attrVal_str(const char* name) const {
  const std::string* value = name != nullptr ? state_->parameters.Find(name) : nullptr;
  return value != nullptr ? value->c_str() : "";
}

const char* MediaSubsession::fmtp_config() const {
  const std::string* value = state_->parameters.Find("config");
  return value != nullptr ? value->c_str() : nullptr;
}

bool MediaSubsession::initiate(int /*use_special_rtp_offset*/) {
  State& state = *state_;
  if (state.rtp) return true;
  if (state.transport == nullptr) return false;
  UsageEnvironment& env = *state.env;
  const bool tcp = state.transport->StreamUsingTcp();
  if (!tcp && !state.OpenUdp()) return false;
  const media::PayloadFormat format{state.medium, state.codec, state.clock_rate, state.channels, state.fmtp};
  state.framed = std::make_unique<FramedSource>(env.taskScheduler());
  state.rtp = std::make_unique<transport::TransportRTPSource>(env, format, *state.framed, tcp ? 0 : kUdpReorderWindow);
  if (!state.rtp->canDepacketize()) {  // the source has said why in the environment's text
    state.Stop();
    return false;
  }
  // The sender reads the channel when it sends: the SETUP reply may change it after initiate.
  transport::TransportRTCPInstance::Sender sender;
  if (tcp) {
    sender = [&state](const std::uint8_t* bytes, std::uint32_t length) {
      if (state.transport != nullptr) {
        state.transport->SendInterleaved(bytes, length, static_cast<std::uint8_t>(state.rtcp_channel));
      }
    };
  } else {
    sender = [&state](const std::uint8_t* bytes, std::uint32_t length) {
      if (state.udp) state.udp->SendRtcp(bytes, length);
    };
  }
  state.rtcp = std::make_unique<transport::TransportRTCPInstance>(env, *state.rtp, std::move(sender));
  return true;
}

FramedSource* MediaSubsession::readSource() { return state_->framed.get(); }
transport::TransportRTPSource* MediaSubsession::rtpSource() { return state_->rtp.get(); }
transport::TransportRTCPInstance* MediaSubsession::rtcpInstance() { return state_->rtcp.get(); }

double MediaSubsession::getNormalPlayTime(const timeval& presentation_time) const {
  State& state = *state_;
  std::uint32_t timestamp = 0;
  timeval mapped{};
  if (!state.rtptime || !state.rtp || state.clock_rate == 0 || !state.rtp->lastTimestampMapping(timestamp, mapped)) {
    return 0.0;
  }
  if (!state.npt_anchored) {
    state.npt_anchored = true;
    state.npt_ticks = static_cast<std::int32_t>(timestamp - *state.rtptime);
  } else {
    state.npt_ticks += static_cast<std::int32_t>(timestamp - state.npt_last_timestamp);
  }
  state.npt_last_timestamp = timestamp;
  const double since_mapped = static_cast<double>(presentation_time.tv_sec - mapped.tv_sec) +
                              static_cast<double>(presentation_time.tv_usec - mapped.tv_usec) / 1e6;
  return state.range_start + static_cast<double>(state.npt_ticks) / state.clock_rate + since_mapped;
}

// ---- MediaSession and its iterator ----

MediaSession::~MediaSession() { StopSubsessions(); }

void MediaSession::StopSubsessions() {
  for (const std::shared_ptr<MediaSubsession>& subsession : subsessions_) {
    subsession->state_->Stop();
    subsession->state_->transport = nullptr;
  }
}

bool MediaSession::hasSubsessions() const { return !subsessions_.empty(); }

MediaSubsession* MediaSubsessionIterator::next() {
  if (index_ >= session_.subsessions_.size()) return nullptr;
  return session_.subsessions_[index_++].get();
}

namespace transport {

// ---- TransportMediaSubsession ----

std::uint16_t TransportMediaSubsession::rtpChannel() const { return state_->rtp_channel; }
std::uint16_t TransportMediaSubsession::rtcpChannel() const { return state_->rtcp_channel; }
UdpSocketPair* TransportMediaSubsession::udpSocketPair() { return state_->udp.get(); }
UdpSocketPair* TransportMediaSubsession::OpenUdpSocketPair() { return state_->OpenUdp() ? state_->udp.get() : nullptr; }
std::size_t TransportMediaSubsession::sessionIndex() const { return state_->index; }

bool TransportMediaSubsession::Register() {
  State& state = *state_;
  if (state.transport == nullptr) return false;
  if (state.udp && state.rtp && state.rtcp) state.udp->Start(*state.rtp, *state.rtcp);
  return state.transport->RegisterSubsession(shared_from_this());
}

void TransportMediaSubsession::SetInterleavedChannels(std::uint16_t rtp_channel, std::uint16_t rtcp_channel) {
  state_->rtp_channel = rtp_channel;
  state_->rtcp_channel = rtcp_channel;
}

void TransportMediaSubsession::SetSessionId(const std::string& id) { state_->session_id = id; }
const char* TransportMediaSubsession::sessionId() const { return state_->session_id.c_str(); }
void TransportMediaSubsession::SetSsrc(std::uint32_t ssrc) { state_->ssrc = ssrc; }
std::optional<std::uint32_t> TransportMediaSubsession::ssrc() const { return state_->ssrc; }

void TransportMediaSubsession::SetPlayInfo(double range_start, std::optional<std::uint32_t> rtptime) {
  state_->range_start = range_start;
  state_->rtptime = rtptime;
  state_->npt_anchored = false;
}

// ---- TransportMediaSession ----

namespace {

// The only kind of subsession there is; it exists to reach the protected constructor.
class SdpSubsession final : public TransportMediaSubsession {
 public:
  explicit SdpSubsession(MediaSession& parent) : TransportMediaSubsession(parent) {}
};

}  // namespace

TransportMediaSession::TransportMediaSession(UsageEnvironment& env, std::shared_ptr<BaseTransport> transport)
    : MediaSession(env), transport_(std::move(transport)) {}

// The subsessions stop before the transport is let go: their RTCP senders use it.
TransportMediaSession::~TransportMediaSession() { StopSubsessions(); }

TransportMediaSession* TransportMediaSession::createNew(UsageEnvironment& env, std::shared_ptr<BaseTransport> transport,
                                                        const char* sdp) {
  if (!transport || sdp == nullptr) return nullptr;
  std::string error;
  const std::optional<media::SessionDescription> description = media::ParseSessionDescription(sdp, error);
  if (!description) {
    env << ("Unreadable session description: " + error + "\n").c_str();
    return nullptr;
  }
  auto* session = new TransportMediaSession(env, std::move(transport));
  session->control_ = description->control;
  for (const media::MediaDescription& section : description->media) {
    // The first payload type of the m= line is the one the stream is sent in.
    const media::RtpFormat& format = section.formats.front();
    auto subsession = std::make_shared<SdpSubsession>(*session);
    MediaSubsession::State& state = *subsession->state_;
    state.env = &env;
    state.transport = session->transport_.get();
    state.index = session->subsessions_.size();
    state.medium = section.media;
    state.codec = format.encoding;
    state.fmtp = format.fmtp;
    state.control = section.control;
    state.clock_rate = format.clock_rate;
    state.channels = format.channels;
    state.parameters = format.parameters;
    const auto channel = static_cast<std::uint16_t>(2 * state.index);
    state.rtp_channel = channel;
    state.rtcp_channel = static_cast<std::uint16_t>(channel + 1);
    session->subsessions_.push_back(std::move(subsession));
  }
  return session;
}

}  // namespace transport
