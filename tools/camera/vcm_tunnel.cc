/*
 * Simulates a camera's three-connection tunnel, with one session object per connection and a
 * VcmTunnel that they share. The downward connection creates the tunnel, the upward one finds it
 * by cookie and the media one by SID. Requests read on the upward connection are answered through
 * VcmTunnel::Reply, which writes to the downward one, and START_STREAM sets the media session
 * playing. Sessions own the tunnel jointly while it points back at them with plain pointers, so
 * each session enters itself on construction and takes itself out on destruction. Whichever goes
 * first closes the others.
 */
#include "camera/vcm_tunnel.h"

#include <algorithm>
#include <cstdio>

#include "camera/frame_header.h"
#include "camera/picture_schedule.h"
#include "camera/query.h"
#include "camera/vcm_messages.h"

namespace corvane::camera_sim {
namespace {

constexpr std::string_view kControlPath = "/cgi-bin/control.cgi";
constexpr std::string_view kMediaPath = "/cgi-bin/downstream.cgi";
constexpr std::string_view kCookieHeader = "x-sessioncookie";
constexpr std::string_view kTunnelType = "application/x-vvtk-tunnelled";
constexpr std::string_view kMediaType = "application/octet-stream";
constexpr std::uint8_t kVideoMedia = 0x20;

// The values go into the low nibble of the packet's type byte. The last packet is 2 and a middle
// one 3, not in the order of sending.
enum class PacketPosition : std::uint8_t { kWhole = 0, kFirst = 1, kLast = 2, kMiddle = 3 };

std::string RandomDigits(std::mt19937& random, int digits) {
  std::string text;
  for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + random() % 10);
  return text;
}

std::string RandomHex(std::mt19937& random) {
  // Eight digits and the terminating null; the generator's values have 32 bits, so they always
  // fit.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(random()));
  return hex;
}

}  // namespace

class VcmDownward;
class VcmUpward;
class VcmMedia;

// Shared by the sessions and the registry. The three session pointers own nothing and are null
// while that connection is not there.
struct VcmTunnel {
  std::string cookie;
  std::string sid;
  std::string session;  // the Session of SETUP_SYN_ACK; empty before a SETUP succeeded
  // Set by VcmTunnels::Open; the registry must outlive the tunnel's sessions, since End calls it
  // from their destructors.
  VcmTunnels* registry = nullptr;
  VcmDownward* downward = nullptr;
  VcmUpward* upward = nullptr;
  VcmMedia* media = nullptr;

  // Sends a reply down the tunnel, as the camera's VCM faults change it; the status it went with.
  int Reply(StreamContext& context, VcmReply reply, std::string* fault);
  // Closes what is left of the tunnel and forgets it.
  void End();
};

class VcmDownward final : public StreamSession {
 public:
  VcmDownward(StreamContext& context, Connection& connection, std::shared_ptr<VcmTunnel> tunnel)
      : StreamSession(context, connection), tunnel_(std::move(tunnel)) {
    tunnel_->downward = this;
  }
  ~VcmDownward() override {
    // Cleared before End, which would otherwise call Close on the session being destroyed. The
    // same order holds in the other two destructors.
    tunnel_->downward = nullptr;
    tunnel_->End();
  }

  void Start() override { Emit(StreamHead(kTunnelType, {{"SID", tunnel_->sid}})); }
  void OnInput() override {
    connection_.input.clear();  // the client sends nothing down here
    if (connection_.peer_closed) Close();
  }
  void Send(std::string_view frame) { Emit(frame); }

 private:
  std::shared_ptr<VcmTunnel> tunnel_;
};

class VcmMedia final : public StreamSession {
 public:
  VcmMedia(StreamContext& context, Connection& connection, std::shared_ptr<VcmTunnel> tunnel)
      : StreamSession(context, connection), tunnel_(std::move(tunnel)) {
    // A configured first number makes the sequence predictable; otherwise it starts at random.
    sequence_ = context.first_sequence.value_or(static_cast<std::uint16_t>(context.random()));
    tunnel_->media = this;
  }
  ~VcmMedia() override {
    tunnel_->media = nullptr;
    tunnel_->End();
  }

  void Start() override {
    Emit(StreamHead(kMediaType, {}));
    // Without a SETUP the channel still opens and only the acknowledgement says 402. A later SETUP
    // and START_STREAM can then use it.
    VcmReply reply{"MEDIA_CH_ACK", tunnel_->session.empty() ? kVcmBadSequence : kVcmOk, {}};
    std::string fault;
    tunnel_->Reply(context_, std::move(reply), &fault);
  }
  void OnInput() override {
    connection_.input.clear();
    if (connection_.peer_closed) Close();
  }
  void OnWake() override;

  // Starts the pictures, once.
  void Play() {
    // A repeated START_STREAM is acknowledged but does not restart the clip.
    if (playing_) return;
    playing_ = true;
    // mpeg4 is not null here: START_STREAM needs a Session, and SETUP gives one only when the
    // camera has the clip.
    schedule_ = PictureSchedule(context_.clips.mpeg4->frame_rate, Clock::now());
    // Due at once, so that OnWake sends the first picture; from then on OnWake sets the next time
    // itself.
    connection_.wake = Clock::now();
  }

 private:
  void SendPicture(const Mpeg4Picture& picture, const CameraEvents& events);

  std::shared_ptr<VcmTunnel> tunnel_;
  bool playing_ = false;
  PictureSchedule schedule_;
  std::uint16_t sequence_ = 0;
};

class VcmUpward final : public StreamSession {
 public:
  VcmUpward(StreamContext& context, Connection& connection, std::shared_ptr<VcmTunnel> tunnel)
      : StreamSession(context, connection), tunnel_(std::move(tunnel)) {
    tunnel_->upward = this;
  }
  ~VcmUpward() override {
    tunnel_->upward = nullptr;
    tunnel_->End();
  }

  void Start() override {
    std::string fault;
    tunnel_->Reply(context_, {"OPEN", 0, {}}, &fault);
    // Frames that came along with the HTTP head may already be in the input. They are handled
    // after OPEN, so the client sees OPEN first.
    OnInput();
  }
  void OnInput() override;

 private:
  // The reply to a request, before faults.
  VcmReply Answer(const VcmRequest& request);

  std::shared_ptr<VcmTunnel> tunnel_;
};

// Returns the status after faults, or 0 when nothing was sent. The fault's name goes to *fault,
// which is otherwise left as it was.
int VcmTunnel::Reply(StreamContext& context, VcmReply reply, std::string* fault) {
  // Checked before a fault is taken, so a stalled camera uses none up.
  if (context.stalled) {
    *fault = "stall";
    return 0;
  }
  std::optional<VcmFault> broken;
  {
    std::lock_guard lock(context.state.mutex);
    // Looked up by the name the reply was given, before a fault renames it. The mutex is released
    // before anything is sent.
    broken = context.state.TakeVcmFault(reply.name);
  }
  if (broken) {
    *fault = "vcm";
    if (!broken->name.empty()) reply.name = broken->name;
    reply.status = broken->status;
    if (broken->without_session) {
      std::erase_if(reply.headers, [](const auto& header) { return header.first == "Session"; });
    }
  }
  if (downward == nullptr) return 0;
  downward->Send(VcmReplyFrame(reply));
  return reply.status;
}

// Runs once for each session destroyed. Later runs find fewer pointers set and nothing left to
// forget.
void VcmTunnel::End() {
  // The sessions left close their connections; each forgets itself here as it is destroyed.
  if (downward != nullptr) downward->Close();
  if (upward != nullptr) upward->Close();
  if (media != nullptr) media->Close();
  // Drops the registry's share only. The calling session still holds its own, so the tunnel
  // outlives this call.
  if (registry != nullptr) registry->Forget(*this);
}

void VcmUpward::OnInput() {
  while (true) {
    const VcmFrameReading reading = ReadUpwardFrame(connection_.input);
    // The partial frame stays in the input until more bytes come.
    if (reading.outcome == VcmFrameReading::Outcome::kIncomplete) break;
    if (reading.outcome == VcmFrameReading::Outcome::kBad) {  // not the tunnel's client: the tunnel ends
      Close();
      return;
    }
    // reading.text is a copy of its own, so the frame can go before the request is parsed.
    connection_.input.erase(0, reading.consumed);
    ReceivedRequest entry;
    // The text is recorded even when it does not parse; method, version and headers then stay
    // empty and the reply is ERROR with 400.
    entry.body = reading.text;
    const auto request = ParseVcmRequest(reading.text);
    if (request) {
      entry.method = request->name;
      entry.version = request->version;
      entry.headers = request->headers;
    }
    if (context_.stalled) {
      entry.fault = "stall";  // read and never answered
    } else {
      VcmReply reply = request ? Answer(*request) : VcmReply{"ERROR", kVcmSyntaxError, {}};
      entry.status = tunnel_->Reply(context_, std::move(reply), &entry.fault);
    }
    {
      std::lock_guard lock(context_.state.mutex);
      // Recorded after the reply, so whoever waits for the entry finds its status and fault filled
      // in.
      context_.state.vcm_requests.push_back(std::move(entry));
    }
    context_.state.requests_changed.notify_all();
  }
  if (connection_.peer_closed) Close();
}

VcmReply VcmUpward::Answer(const VcmRequest& request) {
  // KEEP_ALIVE and START_STREAM keep this derived name, and so does an unknown request: "PAUSE"
  // gets PAUSE_ACK with 400.
  VcmReply reply{request.name + "_ACK", kVcmOk, {}};
  if (const std::string* cseq = request.Header("CSeq")) reply.headers.emplace_back("CSeq", *cseq);
  if (request.name == "SETUP") {
    reply.name = "SETUP_SYN_ACK";
    const std::string* accept = request.Header("Accept");
    const std::string* transport = request.Header("Transport");
    // A missing Transport counts as HTTP; the comparison is exact, so "http" is refused.
    if (transport != nullptr && *transport != "HTTP") {
      reply.status = kVcmUdpNotSupported;
    } else if (context_.clips.mpeg4 == nullptr || accept == nullptr ||
               accept->find("video/mp4v") == std::string::npos) {
      reply.status = kVcmUnsupportedVideoCodec;
    } else {
      // A second SETUP gets the same Session, so one the client already holds stays valid.
      if (tunnel_->session.empty()) tunnel_->session = RandomHex(context_.random);
      reply.headers.emplace_back("Session", tunnel_->session);
    }
  } else if (request.name == "START_STREAM") {
    const std::string* session = request.Header("Session");
    // The missing step is reported before a wrong Session: with no media channel the answer is 402
    // even if the Session is wrong too.
    if (tunnel_->media == nullptr || tunnel_->session.empty()) {
      reply.status = kVcmBadSequence;
    } else if (session == nullptr || *session != tunnel_->session) {
      reply.status = kVcmSetupMismatch;
    } else {
      tunnel_->media->Play();
    }
  } else if (request.name != "KEEP_ALIVE") {
    reply.status = kVcmSyntaxError;
  }
  return reply;
}

void VcmMedia::OnWake() {
  if (!playing_) return;
  const Mpeg4Clip& clip = *context_.clips.mpeg4;
  // Read once per wake, so pictures sent in the same run carry the same events.
  const CameraEvents events = Events();
  connection_.wake = schedule_.Run(
      Clock::now(), [this] { return context_.stalled || connection_.output.size() > PictureSchedule::kMaxQueuedBytes; },
      [&clip](std::uint64_t index) { return clip.pictures[index % clip.pictures.size()].key; },
      [&](std::uint64_t index) { SendPicture(clip.pictures[index % clip.pictures.size()], events); });
}

void VcmMedia::SendPicture(const Mpeg4Picture& picture, const CameraEvents& events) {
  // Corruption changes the codec tag in the frame header only; the size and the picture bytes stay
  // right.
  const std::string_view tag = TakeCorruption() ? kCorruptTag : kMpeg4Tag;
  const std::string payload =
      VideoFrameHeader(events, 0,
                       {tag, picture.type, static_cast<std::uint32_t>(picture.bytes.size()), WallClockNow()}) +
      picture.bytes;
  std::string packets;
  // A payload of 3000 bytes gives packets of 1400, 1400 and 200, with length fields 1405, 1405 and
  // 205 and types 0x21, 0x23 and 0x22. One of exactly 2800 gives two packets and no empty third.
  for (std::size_t offset = 0; offset < payload.size(); offset += kVcmPacketPayload) {
    const std::size_t length = std::min(kVcmPacketPayload, payload.size() - offset);
    const bool first = offset == 0;
    const bool last = offset + length == payload.size();
    const PacketPosition position = first && last ? PacketPosition::kWhole
                                    : first       ? PacketPosition::kFirst
                                    : last        ? PacketPosition::kLast
                                                  : PacketPosition::kMiddle;
    PutU16(packets, static_cast<std::uint32_t>(5 + length));
    PutU16(packets, sequence_++);
    packets += static_cast<char>(kVideoMedia | static_cast<std::uint8_t>(position));
    packets.append(payload, offset, length);
  }
  Emit(packets);
}

std::shared_ptr<VcmTunnel> VcmTunnels::Open(const std::string& cookie, std::mt19937& random) {
  auto tunnel = std::make_shared<VcmTunnel>();
  tunnel->cookie = cookie;
  do {
    // Drawn again while an open tunnel has the same SID. The new tunnel joins the list only
    // afterwards, or it would find itself and never leave the loop.
    tunnel->sid = RandomDigits(random, 10);
  } while (ForMedia(tunnel->sid) != nullptr);
  tunnel->registry = this;
  tunnels_.push_back(tunnel);
  return tunnel;
}

std::shared_ptr<VcmTunnel> VcmTunnels::ForUpward(const std::string& cookie) const {
  for (const auto& tunnel : tunnels_) {
    // Two downward connections may share a cookie: the first POST joins the older tunnel, the next
    // POST the other.
    if (tunnel->cookie == cookie && tunnel->downward != nullptr && tunnel->upward == nullptr) return tunnel;
  }
  return nullptr;
}

std::shared_ptr<VcmTunnel> VcmTunnels::ForMedia(const std::string& sid) const {
  for (const auto& tunnel : tunnels_) {
    if (tunnel->sid == sid) return tunnel;
  }
  return nullptr;
}

void VcmTunnels::Forget(const VcmTunnel& tunnel) {
  std::erase_if(tunnels_, [&tunnel](const std::shared_ptr<VcmTunnel>& held) { return held.get() == &tunnel; });
}

bool IsVcmPath(std::string_view path) { return path == kControlPath || path == kMediaPath; }

std::unique_ptr<StreamSession> OpenVcmSession(StreamContext& context, VcmTunnels& tunnels,
                                              TcpService::Connection& connection, const HttpRequest& request,
                                              HttpAnswer* refusal) {
  if (request.path() == kMediaPath) {
    if (request.method != "GET") {
      *refusal = ErrorAnswer(405, "the media channel is opened with GET");
      return nullptr;
    }
    std::string sid;
    for (const QueryItem& item : SplitQuery(request.query())) {
      // The last SID wins if there are several. Without one it stays empty and matches no tunnel,
      // since each has ten digits, so the answer is 404.
      if (item.key == "SID") sid = item.value;
    }
    auto tunnel = tunnels.ForMedia(sid);
    if (tunnel == nullptr || tunnel->media != nullptr) {
      *refusal = ErrorAnswer(404, "no tunnel waits for a media channel with SID \"" + sid + "\"");
      return nullptr;
    }
    return std::make_unique<VcmMedia>(context, connection, std::move(tunnel));
  }
  const std::string* cookie = request.Header(kCookieHeader);
  if (cookie == nullptr || cookie->empty()) {
    *refusal = ErrorAnswer(400, "a tunnel connection names its x-sessioncookie");
    return nullptr;
  }
  if (request.method == "GET") {
    // Each GET opens a new tunnel, even for a cookie already in use.
    return std::make_unique<VcmDownward>(context, connection, tunnels.Open(*cookie, context.random));
  }
  if (request.method != "POST") {
    *refusal = ErrorAnswer(405, "the tunnel takes GET and POST");
    return nullptr;
  }
  auto tunnel = tunnels.ForUpward(*cookie);
  if (tunnel == nullptr) {
    *refusal = ErrorAnswer(400, "no downward connection of that x-sessioncookie waits for its upward one");
    return nullptr;
  }
  return std::make_unique<VcmUpward>(context, connection, std::move(tunnel));
}

}  // namespace corvane::camera_sim
