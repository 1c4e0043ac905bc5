/*
 * Loads the plug-in's library into the test process behind a host whose sinks keep what the
 * plug-in hands over, and builds the servers, cameras and XML documents that the streaming tests
 * need. Records arrive on the plug-in's threads in Take, which files them in Kept under its mutex;
 * the test's thread reads copies through the getters or polls them through WaitUntil. The
 * constructor loads and opens the plug-in and sends the Globals document, so a test checks
 * started() before it configures devices. The remaining functions turn a transport into server and
 * device options, flatten event documents into comparable lines, and start or redirect simulated
 * cameras.
 */
#include "end_to_end/streaming/streaming_system.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <map>
#include <utility>

#include "end_to_end/camera/camera_system.h"
#include "end_to_end/streaming/allocation_counter.h"
#include "support/media_clips.h"

namespace corvane::test::streaming {

// What the host kept, shared with the sinks (which run on the plug-in's threads).
struct StreamingPlugin::Kept {
  // Guards every member below. A sink and a getter may run at the same moment, so none of them is
  // touched without it.
  mutable std::mutex mutex;
  std::map<std::pair<std::uint64_t, std::uint32_t>, std::vector<HostFrame>> frames;  // by kind and address
  // The map sorts its keys by number, so arrival order has to be kept apart. A key is added here
  // exactly when its list in frames gets its first record.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;  // the keys of frames, as they first came
  // Logs and events are only appended to, so a position taken earlier (the size before a step)
  // still marks the same place later; the `from` arguments rely on this.
  std::vector<TimedText> logs;
  std::vector<TimedText> events;
  std::function<void(const HostFrame&, std::size_t)> video_observer;
};

// Packs four fields into one word: the stream from bit 28 up, the plug-in's bits 16 to 23, the
// device in bits 8 to 15 and the channel in bits 0 to 7. Device 1, channel 0, stream 1 gives
// 0x10000100 plus the plug-in's bits. Device and channel are cut to 8 bits, and a stream above 15
// would lose its high bits.
std::uint32_t VideoAddress(int channel, int stream, int device) {
  return ((static_cast<std::uint32_t>(device) << 8) & 0xFFFF) | (static_cast<std::uint32_t>(channel) & 0xFF) |
         (static_cast<std::uint32_t>(stream) << 28) | (static_cast<std::uint32_t>(kPluginId) & 0xFF0000);
}

// Audio channels lie 16 above the video channels in the same byte, so audio channel 0 has 0x10
// there. Video channel 16 would have the same address; the record kind in the key of Kept::frames
// still tells the two apart.
std::uint32_t AudioAddress(int channel, int stream, int device) { return VideoAddress(channel + 16, stream, device); }

// Widens the seconds before multiplying, so the product is formed in 64 bits. 5 s and 250 ms give
// 5250.
std::int64_t FrameTimeMs(const HostFrame& frame) {
  return static_cast<std::int64_t>(frame.record.seconds) * 1000 + frame.record.milliseconds;
}

namespace {

struct TransportRow {
  Transport transport;
  const char* name;
  const char* suffix;
  // Goes behind a # in the device's address (see DeviceElement). Empty means that no # is written.
  const char* options;
};

// The HTTPS row turns certificate checks off because ServerOptions gives the server a self-signed
// certificate. The first row is also what RowOf falls back to.
const TransportRow kTransports[] = {
    {Transport::kTcp, "TCP", "Tcp", ""},
    {Transport::kUdp, "UDP", "Udp", "transport=udp"},
    {Transport::kHttpTunnel, "HTTP tunnel", "HttpTunnel", "transport=rtsph"},
    {Transport::kHttpsTunnel, "HTTPS tunnel", "HttpsTunnel", "transport=rtsphs&verify_tls=off"},
};

// The rows are static, so the reference, and the names taken from it, stay valid for the whole
// run.
const TransportRow& RowOf(Transport transport) {
  for (const TransportRow& row : kTransports)
    if (row.transport == transport) return row;
  return kTransports[0];
}

}  // namespace

const char* TransportName(Transport transport) { return RowOf(transport).name; }
const char* TransportSuffix(Transport transport) { return RowOf(transport).suffix; }
std::string TransportOptions(Transport transport) { return RowOf(transport).options; }
void PrintTo(Transport transport, std::ostream* out) { *out << TransportName(transport); }

// --- The plug-in ---

StreamingPlugin::StreamingPlugin() : kept_(std::make_shared<Kept>()) {
  // Each step that fails leaves its reason in failure_ and returns, so started_ is not set and the
  // later steps are not tried.
  if (BuildDir().empty()) {
    failure_ = "CORVANE_BUILD_DIR names the build folder";
    return;
  }
  std::string error;
  key_ = host::CipherKey::LoadOrCreate("corvane-host.key", &error);
  if (!key_) {
    failure_ = error;
    return;
  }
  std::unique_ptr<host::PluginLibrary> library =
      host::PluginLibrary::Open((BuildDir() / "libcorvane.so").string(), &error);
  if (!library) {
    failure_ = error;
    return;
  }
  // The host's own copies would be allocations on the plug-in's thread outside host work.
  host_ = std::make_unique<host::PluginHost>(std::move(library), host::PluginHost::Options{.keep_records = false});
  // The sinks and the cipher are set before Load, so records and cipher requests that come while
  // the plug-in loads are already served. They capture this, so the object must stay where it is
  // until the host has been shut down.
  for (const std::uint64_t kind : {kHostRecordVideo, kHostRecordAudio, kHostRecordLog, kHostRecordEvent}) {
    host_->SetSink(kind, [this](const HostRecord& record, std::string_view data) { Take(record, data); });
  }
  host_->SetCipher([this](HostRecord& request) {
    HostWork host_work;
    return key_->Answer(request);
  });
  if (!host_->Load(&error)) {
    failure_ = error;
    return;
  }
  host_->Open();
  host_->StartReading();
  started_ = Configure(GlobalsDocument(kSecondsPerConnect));
  if (!started_) failure_ = "the plug-in did not take the Globals document";
}

// Tests usually call Stop themselves, so Shutdown may run twice on one host. Stop also has to cope
// with a constructor that returned before host_ existed.
StreamingPlugin::~StreamingPlugin() { Stop(); }

void StreamingPlugin::Stop() {
  if (host_) host_->Shutdown();
}

// Runs on the plug-in's thread. HostWork comes first so that the copies made here are not counted
// as the plug-in's own allocations, which AllocatesNothingForAFrame expects to be zero.
void StreamingPlugin::Take(const HostRecord& record, std::string_view data) {
  HostWork host_work;
  Kept& kept = *kept_;
  std::unique_lock lock(kept.mutex);
  switch (record.kind) {
    case kHostRecordLog:
      // Log records in another format are dropped and take no position in the log.
      if (record.format == kFormatLogText) kept.logs.push_back({std::chrono::steady_clock::now(), std::string(data)});
      return;
    case kHostRecordEvent: kept.events.push_back({std::chrono::steady_clock::now(), std::string(data)}); return;
    default: break;
  }
  const auto key = std::make_pair(record.kind, static_cast<std::uint32_t>(record.source));
  std::vector<HostFrame>& frames = kept.frames[key];
  if (frames.empty()) kept.order.push_back(key);
  const auto wall =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  // The bytes are copied, while record.data keeps the address at which the plug-in handed them
  // over; the resources test compares those addresses. The steady clock serves for intervals, the
  // wall clock for comparison with calendar time.
  frames.push_back({record, std::string(data), std::chrono::steady_clock::now(), wall.count()});
  if (record.kind != kHostRecordVideo || !kept.video_observer) return;
  // The observer gets its own copies and runs without the lock. It may call FrameCount, which
  // takes the same mutex and would deadlock otherwise, and another thread's record may make the
  // vector move its elements meanwhile. The count includes this frame, so the first one comes with
  // 1.
  const HostFrame frame = frames.back();
  const std::size_t count = frames.size();
  const auto observer = kept.video_observer;
  lock.unlock();
  observer(frame, count);
}

void StreamingPlugin::SetVideoObserver(std::function<void(const HostFrame& frame, std::size_t count)> observer) {
  std::lock_guard lock(kept_->mutex);
  kept_->video_observer = std::move(observer);
}

// Posts a document and waits until the host's count of released buffers has risen. The count is
// read before posting, since the plug-in may give the buffer back before post returns. Any one
// release ends the wait, so documents are handed over one at a time; the result speaks of the
// buffer, not of what the plug-in made of the content.
bool StreamingPlugin::HandOver(const std::function<bool()>& post) {
  if (!host_) return false;
  const std::uint64_t released = host_->Buffers().released;
  if (!post()) return false;
  return host_->WaitUntil([&] { return host_->Buffers().released > released; }, kPatience);
}

bool StreamingPlugin::Configure(const std::string& xml) {
  return HandOver([&] { return host_->SendConfiguration(xml); });
}

bool StreamingPlugin::Command(const std::string& xml) {
  return HandOver([&] { return host_->SendCommand(xml, 0); });
}

// Returns a copy, so the caller can walk it while frames still arrive. An address that sent
// nothing gives an empty list and, through find, no new entry in the map.
std::vector<HostFrame> StreamingPlugin::Frames(std::uint64_t kind, std::uint32_t address) const {
  std::lock_guard lock(kept_->mutex);
  const auto found = kept_->frames.find({kind, address});
  return found != kept_->frames.end() ? found->second : std::vector<HostFrame>{};
}

// Copies no frames, which matters because WaitForFrames asks again and again.
std::size_t StreamingPlugin::FrameCount(std::uint64_t kind, std::uint32_t address) const {
  std::lock_guard lock(kept_->mutex);
  const auto found = kept_->frames.find({kind, address});
  return found != kept_->frames.end() ? found->second.size() : 0;
}

std::vector<std::uint32_t> StreamingPlugin::Addresses(std::uint64_t kind) const {
  std::lock_guard lock(kept_->mutex);
  std::vector<std::uint32_t> addresses;
  for (const auto& [record_kind, address] : kept_->order)
    if (record_kind == kind) addresses.push_back(address);
  return addresses;
}

namespace {

std::vector<std::string> Texts(const std::vector<TimedText>& timed) {
  std::vector<std::string> texts;
  texts.reserve(timed.size());
  for (const TimedText& each : timed) texts.push_back(each.text);
  return texts;
}

}  // namespace

std::vector<std::string> StreamingPlugin::Logs() const { return Texts(TimedLogs()); }

std::vector<TimedText> StreamingPlugin::TimedLogs() const {
  std::lock_guard lock(kept_->mutex);
  return kept_->logs;
}

std::vector<TimedText> StreamingPlugin::TimedEvents() const {
  std::lock_guard lock(kept_->mutex);
  return kept_->events;
}

// `from` is a position in the whole log, not among the matches. A test takes Logs().size() before
// it acts and passes it here to see only later lines; a position past the end finds nothing.
std::vector<std::string> StreamingPlugin::LogsContaining(std::string_view part, std::size_t from) const {
  std::vector<std::string> found;
  const std::vector<std::string> logs = Logs();
  for (std::size_t i = from; i < logs.size(); ++i)
    if (logs[i].find(part) != std::string::npos) found.push_back(logs[i]);
  return found;
}

std::vector<std::string> StreamingPlugin::Events() const { return Texts(TimedEvents()); }

// The condition must take no lock that the caller already holds, as the getters used in it lock
// Kept themselves. Without a host the answer is false at once.
bool StreamingPlugin::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) const {
  return host_ && host_->WaitUntil(condition, limit);
}

bool StreamingPlugin::WaitForFrames(std::uint64_t kind, std::uint32_t address, std::size_t count,
                                    std::chrono::milliseconds limit) const {
  return WaitUntil([&] { return FrameCount(kind, address) >= count; }, limit);
}

bool StreamingPlugin::WaitForLog(std::string_view part, std::chrono::milliseconds limit, std::size_t from) const {
  return WaitUntil([&] { return !LogsContaining(part, from).empty(); }, limit);
}

std::string StreamingPlugin::LogText(std::size_t from) const {
  std::string text;
  const std::vector<std::string> logs = Logs();
  for (std::size_t i = from; i < logs.size(); ++i) text += "\n  " + logs[i];
  return text.empty() ? " (none)" : text;
}

// --- GStreamer's server ---

GstRtspServer::Options ServerOptions(Transport transport, std::vector<std::string> mounts) {
  constexpr std::uint16_t kHttpPort = 80;
  constexpr std::uint16_t kHttpsPort = 443;
  GstRtspServer::Options options;
  options.mounts = std::move(mounts);
  options.frame_rate = e2e::kVideoFrameRate;
  options.auth = "basic";
  options.user = kUser;
  options.password = kPassword;
  if (transport == Transport::kHttpTunnel) options.port = kHttpPort;
  if (transport == Transport::kHttpsTunnel) {
    // Made once per process and shared by later calls. The error text is what is kept, so a
    // failure is reported again by every test that asks for this transport.
    static const std::string made = [] {
      std::string error;
      MakeSelfSignedCertificate(e2e::ClipFolder() / "server.crt", e2e::ClipFolder() / "server.key", error);
      return error;
    }();
    EXPECT_EQ(made, "");
    options.port = kHttpsPort;
    options.tls_certificate = e2e::ClipFolder() / "server.crt";
    options.tls_key = e2e::ClipFolder() / "server.key";
  }
  return options;
}

std::string PlayContext(const StreamingPlugin& plugin, const GstRtspServer& server) {
  constexpr std::size_t kServerTail = 3000;
  const std::string log = server.Log();
  // Keeps only the log's end: of 5000 characters, the last 3000 behind three dots.
  return "\nthe plug-in logged:" + plugin.LogText() + "\nthe server logged:\n" +
         (log.size() <= kServerTail ? log : "..." + log.substr(log.size() - kServerTail));
}

// --- Host documents ---

std::string DeviceElement(std::uint16_t http_port, const std::string& options, const std::string& children) {
  const std::string address = options.empty() ? "127.0.0.1" : "127.0.0.1#" + options;
  return "<Device Number=\"" + std::to_string(kDevice) + "\" ipAddress=\"" + XmlEscape(address) + "\" Port=\"" +
         std::to_string(http_port) + "\" username=\"" + XmlEscape(kUser) + "\" password=\"" + XmlEscape(kPassword) +
         "\">" + children + "</Device>";
}

std::string ContextElements(const std::vector<int>& streams, int channel) {
  std::string elements;
  for (const int stream : streams) {
    elements += "<Context Number=\"" + std::to_string(stream) + "\"><Video><Input Number=\"" + std::to_string(channel) +
                "\"/></Video></Context>";
  }
  return elements;
}

// --- Event documents ---

namespace {

// Walks depth first and adds one line per element without child elements, with the attributes of
// its ancestors in the path. A Channel inside Encoder 0 of Device 1 becomes
// Device(Number=1)/Codec/Encoder(Number=0)/Channel(Number=0,Connected=1,Status=0). Time and
// Milliseconds are left out, so that lines from different runs can be compared for equality. Text
// content does not show.
void AddLeaves(const TiXmlElement& element, const std::string& path, std::vector<std::string>& lines) {
  std::string here = path.empty() ? element.ValueStr() : path + "/" + element.ValueStr();
  std::string attributes;
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    const std::string name = attribute->Name();
    if (name == "Time" || name == "Milliseconds") continue;
    attributes += (attributes.empty() ? "" : ",") + name + "=" + attribute->Value();
  }
  if (!attributes.empty()) here += "(" + attributes + ")";
  const TiXmlElement* child = element.FirstChildElement();
  if (child == nullptr) {
    lines.push_back(here);
    return;
  }
  for (; child != nullptr; child = child->NextSiblingElement()) AddLeaves(*child, here, lines);
}

}  // namespace

std::vector<std::string> EventLines(const std::string& document) {
  std::vector<std::string> lines;
  TiXmlDocument parsed;
  parsed.Parse(document.c_str());
  const TiXmlElement* root = parsed.RootElement();
  // A document without a root element still yields a line, so it shows up in a failed comparison
  // instead of vanishing.
  if (root == nullptr) return {"(unreadable) " + document};
  for (const TiXmlElement* top = root->FirstChildElement(); top != nullptr; top = top->NextSiblingElement()) {
    // Devices is only a container: its children start their own paths, so lines begin with Device.
    // Other top elements begin with their own name, and the root's name never appears.
    if (top->ValueStr() == "Devices") {
      for (const TiXmlElement* device = top->FirstChildElement(); device != nullptr;
           device = device->NextSiblingElement())
        AddLeaves(*device, "", lines);
    } else {
      AddLeaves(*top, "", lines);
    }
  }
  return lines;
}

// `from` counts documents, not lines, as one document may give several lines.
std::vector<std::string> EventLinesContaining(const std::vector<std::string>& documents, std::string_view part,
                                              std::size_t from) {
  std::vector<std::string> found;
  for (std::size_t i = from; i < documents.size(); ++i) {
    for (std::string& line : EventLines(documents[i]))
      if (line.find(part) != std::string::npos) found.push_back(std::move(line));
  }
  return found;
}

// --- Cameras ---

std::unique_ptr<camera_sim::SimulatedCamera> StartStreamingCamera(const std::string& model,
                                                                  const std::string& video_clip,
                                                                  const std::string& audio_clip,
                                                                  std::chrono::milliseconds session_timeout) {
  std::string error;
  auto camera = camera_sim::SimulatedCamera::Start({.model = model,
                                                    .accounts = {{kUser, kPassword}},
                                                    .video_clip = video_clip,
                                                    .audio_clip = audio_clip,
                                                    .rtsp_session_timeout = session_timeout},
                                                   &error);
  // A failed start is recorded here and gives a null pointer, so callers still have to assert on
  // the result before using it.
  EXPECT_TRUE(camera) << error;
  return camera;
}

void PointStreamAt(camera_sim::SimulatedCamera& camera, int stream, std::uint16_t rtsp_port,
                   const std::string& access_name, const std::string& codec) {
  const std::string s = std::to_string(stream);
  // A codec the model does not offer (MPEG-4 on a current camera) is offered, with the frame rates of its
  // resolutions, as a camera that streams it would.
  const std::string codecs = camera.Parameter("capability_videoin_codec").value_or("");
  // The commas on both sides make only whole names match: without them "jpeg" would be found
  // inside "mjpeg".
  if (("," + codecs + ",").find("," + codec + ",") == std::string::npos) {
    EXPECT_TRUE(camera.SetParameter("capability_videoin_codec", codecs + "," + codec));
    const std::optional<std::string> rates = camera.Parameter("capability_videoin_c0_h264_maxframerate");
    EXPECT_TRUE(rates && camera.SetParameter("capability_videoin_c0_" + codec + "_maxframerate", *rates));
  }
  // The port's parameter names no stream, so it holds for the whole camera, and the last call
  // decides it. Access name and codec belong to the one stream, on channel 0.
  EXPECT_TRUE(camera.SetParameter("network_rtsp_port", std::to_string(rtsp_port)));
  EXPECT_TRUE(camera.SetParameter("network_rtsp_s" + s + "_accessname", access_name));
  EXPECT_TRUE(camera.SetParameter("videoin_c0_s" + s + "_codectype", codec));
}

}  // namespace corvane::test::streaming
