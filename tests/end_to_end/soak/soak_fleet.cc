/*
 * Plays the cameras of a long-running test: a table of camera kinds, a way to tell which picture
 * of a clip a frame is, and a simulated camera that can be started, disturbed and started again. A
 * kind fixes the model, transport, clip, possible faults and the time allowed until recording
 * resumes. SoakCamera keeps its ports, settings and picture totals outside the simulated camera,
 * so they outlive each kill and the next start takes them up. Faults on the camera's side go
 * through Apply and Lift. Changes on the host's side are made by sending the XML elements built
 * here, which describe the state that Start and Change left.
 */
#include "end_to_end/soak/soak_fleet.h"

#include <algorithm>
#include <utility>

#include "end_to_end/camera/camera_system.h"
#include "end_to_end/legacy/legacy_system.h"
#include "end_to_end/streaming/host_judges.h"

namespace corvane::test::soak {
namespace {

using camera_sim::SimulatedCamera;
using namespace std::chrono_literals;

// The plug-in drops a current camera's session after 10 s without video, and an older stream after 30 s of
// silence; a failed attempt is followed by the next within the retry time or the same 10 s.
constexpr std::chrono::seconds kCurrentRecordedAgain{10 + kSecondsPerConnect + 8};
// Has the same form as the bound above, with 30 s of silence in place of 10 s before the stream is
// dropped.
constexpr std::chrono::seconds kOlderRecordedAgain{30 + kSecondsPerConnect + 8};

// A picture is named by its last unit: the last NAL unit or VOP behind its start code, or a JPEG's scan from
// its SOS marker on. What the camera or the plug-in puts in front of it (parameter sets, a configuration,
// the frame header's APP2 segment) leaves it as it is.
std::string_view LastUnit(e2e::ClipKind clip, std::string_view frame) {
  // The explicit length 3 is needed: a view made from the bare literal would end at its first zero
  // byte and be empty, and rfind would then match at the frame's end. A four-byte start code
  // matches from its second byte, so 00 00 00 01 65 and 00 00 01 65 give the same unit.
  const std::size_t at =
      clip == e2e::ClipKind::kJpeg ? frame.rfind("\xff\xda") : frame.rfind(std::string_view("\0\0\1", 3));
  // A frame without any marker is taken whole, so it still gets a hash.
  return at == std::string_view::npos ? frame : frame.substr(at);
}

// The tunnels' server ends by itself after this many seconds (or when the test ends): longer than any cycle.
constexpr int kServerLife = 4 * 3600;
// The tunnels' server plays this mount.
constexpr char kMount[] = "clip";
// The two Quality settings that a change of an older camera, or of a tunnel, switches between.
constexpr const char* kQualities[] = {"4", "6"};

std::uint64_t UnitHash(e2e::ClipKind clip, std::string_view frame) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  // The cast keeps bytes of 0x80 and above from being sign-extended where char is signed, which
  // would flip the upper bits of the hash. The product wraps modulo 2^64, as the hash expects.
  for (const char byte : LastUnit(clip, frame)) hash = (hash ^ static_cast<std::uint8_t>(byte)) * 1099511628211ull;
  return hash;
}

// These lists are filled during static initialisation and read by Kinds(), so Kinds() must not be
// called from another file's static initialiser.
const std::vector<Action> kCurrentFaults = {Action::kKill,         Action::kStall,      Action::kGarbage,
                                            Action::kCloseStreams, Action::kRefuseRtsp, Action::kChange,
                                            Action::kDisable,      Action::kRemove};
// A tunnel's stream comes from the separate server, while stalls, garbage and closed streams act
// on the simulated camera. That leaves the kill, which takes down both, and the host's own
// actions.
const std::vector<Action> kTunnelFaults = {Action::kKill, Action::kChange, Action::kDisable, Action::kRemove};
const std::vector<Action> kOlderFaults = {Action::kKill,    Action::kStall,  Action::kGarbage, Action::kCloseStreams,
                                          Action::kCorrupt, Action::kChange, Action::kDisable, Action::kRemove};

// The server's mount of the H.264 clip, played round and round at the clips' rate, as a camera streams.
std::string LoopingMount(const std::filesystem::path& clip) {
  // A raw H.264 byte stream carries no times, so the pipeline is told how long a picture lasts. At
  // 25 pictures a second this would be 40,000,000 ns; other rates round down to a whole
  // nanosecond.
  const long long frame_ns = 1'000'000'000LL / e2e::kVideoFrameRate;
  // The RTSP server library finds the stream by the payloader's name, so pay0 must stay.
  return "/" + std::string(kMount) + "=launch:( multifilesrc location=" + clip.string() +
         " loop=true caps=video/x-h264,stream-format=byte-stream ! h264parse ! clipstamp frame-ns=" +
         std::to_string(frame_ns) + " ! rtph264pay name=pay0 pt=96 mtu=1400 )";
}

}  // namespace

const char* ActionName(Action action) {
  switch (action) {
    case Action::kKill: return "kill";
    case Action::kStall: return "stall";
    case Action::kGarbage: return "garbage";
    case Action::kCloseStreams: return "close streams";
    case Action::kRefuseRtsp: return "refuse RTSP";
    case Action::kCorrupt: return "corrupt";
    case Action::kChange: return "change";
    case Action::kDisable: return "disable";
    case Action::kRemove: return "remove";
  }
  return "?";
}

const std::vector<CameraKind>& Kinds() {
  using e2e::ClipKind;
  const auto current = [](const char* name, const char* model, Transport transport) {
    return CameraKind{.name = name,
                      .family = Family::kCurrent,
                      .model = model,
                      .transport = transport,
                      .clip = ClipKind::kH264,
                      .faults = kCurrentFaults,
                      .recorded_again = kCurrentRecordedAgain};
  };
  const auto tunnel = [](const char* name, Transport transport) {
    return CameraKind{.name = name,
                      .family = Family::kTunnel,
                      .model = "current",
                      .transport = transport,
                      .clip = ClipKind::kH264,
                      .faults = kTunnelFaults,
                      .recorded_again = kCurrentRecordedAgain};
  };
  // The transport is left at the member's default, as DeviceElement gives an older camera no
  // transport options.
  const auto older = [](const char* name, const char* model, ClipKind clip, bool http_stream,
                        std::uint16_t rtsp_port = 0) {
    return CameraKind{.name = name,
                      .family = Family::kOlder,
                      .model = model,
                      .rtsp_port = rtsp_port,
                      .http_stream = http_stream,
                      .clip = clip,
                      .faults = kOlderFaults,
                      .recorded_again = kOlderRecordedAgain};
  };
  // Built once, on the first call, so the returned reference stays good for the rest of the run.
  static const std::vector<CameraKind> kinds = [&] {
    std::vector<CameraKind> all = {
        current("current camera over TCP", "current", Transport::kTcp),
        current("dome over UDP", "dome", Transport::kUdp),
        current("four-channel server over TCP", "server", Transport::kTcp),
        tunnel("current camera over the HTTP tunnel", Transport::kHttpTunnel),
        tunnel("current camera over the HTTPS tunnel", Transport::kHttpsTunnel),
        older("older camera over the VCM tunnel", "legacy_dotted", ClipKind::kMp4v, true),
        older("older camera over HTTP MJPEG", "legacy_global", ClipKind::kJpeg, true),
        older("older camera over RTSP, H.264", "legacy_channel", ClipKind::kH264, false),
        older("older camera over RTSP, MPEG-4", "legacy_dotted_small", ClipKind::kMp4v, false,
              legacy_e2e::kDottedRtspPort),
    };
    // The index counts from 0 in the list above, where 6 is the HTTP MJPEG camera. A kind inserted
    // before it shifts the index.
    all[6].parameters = {{"videoin_c0_s0_codectype", "mjpeg"}};  // its first stream is Motion JPEG
    return all;
  }();
  return kinds;
}

// --- ClipIndex ---

std::optional<ClipIndex> ClipIndex::Make(std::string& error) {
  // Gives an index just when each wanted clip could be read and its pictures can all be told
  // apart; the first failure ends it.
  ClipIndex index;
  for (const streaming::VideoFormat& format : streaming::kVideoFormats) {
    if (format.clip != e2e::ClipKind::kH264 && format.clip != e2e::ClipKind::kMp4v &&
        format.clip != e2e::ClipKind::kJpeg)
      continue;
    const std::vector<e2e::Bytes> pictures = streaming::ClipPictures(format, error);
    if (pictures.empty()) return std::nullopt;
    Clip& clip = index.clips_[static_cast<int>(format.clip)];
    clip.pictures = pictures.size();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      const std::string_view bytes(reinterpret_cast<const char*>(pictures[i].data()), pictures[i].size());
      // Two pictures with one hash would make a frame's place ambiguous, so this fails. emplace
      // keeps the earlier entry, which lets the message name both: if picture 7 ends like picture
      // 3, it says 7 and 3.
      if (!clip.by_unit.emplace(UnitHash(format.clip, bytes), i).second) {
        error = std::string(format.name) + " clip: pictures " + std::to_string(i) + " and " +
                std::to_string(clip.by_unit[UnitHash(format.clip, bytes)]) + " end alike";
        return std::nullopt;
      }
    }
  }
  return index;
}

// Empty for a clip kind that was not indexed and for a frame whose last unit matches no picture;
// bytes in front of that unit have no say. The clip's picture count comes along, so a caller can
// follow a looping clip from its last place back to 0.
std::optional<ClipIndex::Place> ClipIndex::Find(e2e::ClipKind clip, std::string_view frame) const {
  const auto found = clips_.find(static_cast<int>(clip));
  if (found == clips_.end()) return std::nullopt;
  const auto place = found->second.by_unit.find(UnitHash(clip, frame));
  if (place == found->second.by_unit.end()) return std::nullopt;
  return Place{place->second, found->second.pictures};
}

// --- SoakCamera ---

SoakCamera::SoakCamera(const CameraKind& kind, int device)
    : kind_(kind), device_(device), rtsp_port_(kind.rtsp_port), transport_(kind.transport) {}

SoakCamera::~SoakCamera() { Kill(); }

// Call it with an empty error and while the camera is down. Text left in error counts as a failure
// below, and replacing a running camera would lose its picture counts, which Kill alone saves.
bool SoakCamera::Start(std::string& error) {
  if (kind_.family == Family::kOlder) {
    camera_ = legacy_e2e::StartLegacyCamera(kind_.model, rtsp_port_, legacy_e2e::Clip::kH264, http_port_);
    // Each start makes a new camera, so the kind's parameters have to be set every time.
    for (const auto& [name, value] : kind_.parameters)
      if (camera_ && !camera_->SetParameter(name, value)) error = "the camera does not take " + name;
  } else {
    const std::filesystem::path clip = e2e::MakeClip(kind_.clip, error);
    const std::filesystem::path audio = e2e::MakeClip(e2e::ClipKind::kPcmu, error);
    if (clip.empty() || audio.empty()) return false;
    // Behind a tunnel the camera only answers HTTP: its stream comes from the server.
    const bool own_stream = kind_.family == Family::kCurrent;
    camera_ = SimulatedCamera::Start({.model = kind_.model,
                                      .http_port = http_port_,
                                      .accounts = {{streaming::kUser, streaming::kPassword}},
                                      .rtsp_port = own_stream ? rtsp_port_ : std::uint16_t{0},
                                      .video_clip = own_stream ? clip.string() : "",
                                      .audio_clip = own_stream ? audio.string() : ""},
                                     &error);
    if (camera_ && kind_.family == Family::kTunnel) {
      GstRtspServer::Options options = streaming::ServerOptions(transport_, {LoopingMount(clip)});
      options.timeout_seconds = kServerLife;
      server_ = std::make_unique<GstRtspServer>(std::move(options));
      if (!server_->ok()) {
        // The log must be read before the server is released.
        error = "the tunnel's server did not start: " + server_->Log();
        server_.reset();
      } else {
        // This has to follow the server's start, which settles the port, and be repeated for each
        // new camera.
        streaming::PointStreamAt(*camera_, 0, server_->port(), kMount, "h264");
      }
    }
  }
  // A camera may exist and still be unusable, for instance after a refused parameter. Kill then
  // clears whatever part did start.
  if (!camera_ || !error.empty() || !up()) {
    if (error.empty()) error = std::string(kind_.name) + " did not start";
    Kill();
    return false;
  }
  // Keeping the ports lets a restart ask for the same ones, so the address the host was given
  // still fits. A tunnel's camera has no RTSP port of its own to keep.
  http_port_ = camera_->http_port();
  if (kind_.family != Family::kTunnel) rtsp_port_ = camera_->rtsp_port();
  return true;
}

// The counts go with the camera object, so they are added to earlier_ before the reset. With 500
// sent before and 120 in this run, earlier_ holds 620. A second call finds no camera and adds
// nothing.
void SoakCamera::Kill() {
  server_.reset();
  if (camera_) {
    const camera_sim::PictureCounts pictures = camera_->Pictures();
    earlier_.sent += pictures.sent;
    earlier_.dropped += pictures.dropped;
  }
  camera_.reset();
}

// Adds the running camera to the runs before it: 620 sent earlier and 30 now give 650. Pictures
// sent by a tunnel's server are not counted, as server_ is not asked.
camera_sim::PictureCounts SoakCamera::Pictures() const {
  camera_sim::PictureCounts pictures = earlier_;
  if (camera_) {
    const camera_sim::PictureCounts now = camera_->Pictures();
    pictures.sent += now.sent;
    pictures.dropped += now.dropped;
  }
  return pictures;
}

// Returns false, with nothing done, if the camera is down. A stall lasts until Lift or a kill;
// hold matters just for kRefuseRtsp, and random for kGarbage.
bool SoakCamera::Apply(Action action, std::chrono::milliseconds hold, std::mt19937& random) {
  if (!up()) return false;
  switch (action) {
    case Action::kKill: Kill(); return true;
    case Action::kStall:
      if (kind_.http_stream) {
        camera_->StallHttpStreams(true);
      } else {
        camera_->StallRtsp(true);
      }
      return true;
    case Action::kGarbage:
      // Both ends are included, so at least one byte is sent.
      camera_->SendGarbage(std::uniform_int_distribution<std::size_t>(1, 2000)(random));
      return true;
    case Action::kCloseStreams:
      if (kind_.http_stream) {
        camera_->CloseHttpStreams();
      } else {
        camera_->CloseRtspConnections();
      }
      return true;
    case Action::kRefuseRtsp: camera_->RestartRtsp(hold); return true;
    case Action::kCorrupt: camera_->CorruptStreams(); return true;
    case Action::kChange:
    case Action::kDisable:
    case Action::kRemove: return true;  // the host's doing
  }
  return false;
}

// Both kinds of stall are cleared whichever was set. After a kill there is nothing to lift, since
// the next start makes a new camera.
void SoakCamera::Lift(Action action) {
  if (action != Action::kStall || !camera_) return;
  camera_->StallHttpStreams(false);
  camera_->StallRtsp(false);
}

// Needs a successful Start first, which fills in the HTTP port. Transport options follow the
// address behind a #, and without any the address stands alone. settings_ indexes kQualities, so
// it must be 0 or 1, for Quality 4 or 6.
std::string SoakCamera::DeviceElement() const {
  const bool older = kind_.family == Family::kOlder;
  const std::string options = older ? "" : streaming::TransportOptions(transport_);
  const std::string address = options.empty() ? "127.0.0.1" : "127.0.0.1#" + options;
  const std::string user = older ? legacy_e2e::kUser : streaming::kUser;
  const std::string password = older ? legacy_e2e::kPassword : streaming::kPassword;
  return "<Device Number=\"" + std::to_string(device_) + "\" ipAddress=\"" + XmlEscape(address) + "\" Port=\"" +
         std::to_string(http_port_) + "\" username=\"" + XmlEscape(user) + "\" password=\"" + XmlEscape(password) +
         "\" Enabled=\"1\"><Codec><Encoder><Channel Number=\"0\" Quality=\"" + kQualities[settings_] +
         "\"></Channel></Encoder></Codec></Device>";
}

// Serves both ways: false switches the device off and true on again. It carries no address or
// settings.
std::string SoakCamera::DisabledElement(bool enabled) const {
  return "<Device Number=\"" + std::to_string(device_) + "\" Enabled=\"" + (enabled ? "1" : "0") + "\"/>";
}

// The empty address is what marks the device as removed; adding it back takes the full
// DeviceElement.
std::string SoakCamera::RemovedElement() const {
  return "<Device Number=\"" + std::to_string(device_) + "\" ipAddress=\"\"/>";
}

// Alters just the stored state; the host learns of it from the next DeviceElement. A current
// camera swaps TCP and UDP as well as the quality. A tunnel keeps its transport, because its
// server was started for that one.
void SoakCamera::Change() {
  if (kind_.family == Family::kCurrent) transport_ = transport_ == Transport::kTcp ? Transport::kUdp : Transport::kTcp;
  settings_ = 1 - settings_;
}

}  // namespace corvane::test::soak
