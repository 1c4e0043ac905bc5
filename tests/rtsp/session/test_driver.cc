#include "rtsp/session/test_driver.h"

#include <algorithm>
#include <sstream>

#include "framework/executor/curl_request_executor.h"
#include "framework/host/host_interface.h"
#include "framework/manager/entry_points.h"
#include "framework/scheduler/delayed_executor.h"
#include "platform/media/session/media_session.h"
#include "platform/select/select_sets.h"
#include "support/test_descriptor.h"

namespace corvane::test {
namespace {

constexpr std::uint8_t kNalIdr = 5;
constexpr std::uint8_t kNalSei = 6;

class StandInVideoHandler final : public VideoMediaSessionPacketHandler {
 public:
  StandInVideoHandler(MediaBuffer* source, MediaBuffer* user_data, TestDriver& driver)
      : VideoMediaSessionPacketHandler(source, HandlerCodec::kH264, user_data), driver_(driver) {}

  // The return value is the length of a finished frame, 0 for none. Idr() starts with 0x65, and
  // 0x65 & 0x1F = 5, so it gives frame type 1; Slice() starts with 0x41, NAL type 1, and gives
  // frame type 2. The payload stays in source_, the driver's video buffer, where OnVideoFrame
  // copies it from.
  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t time) override {
    ++driver_.video_payloads_processed;
    // Cleared ahead of the early returns, so that a flag left by an SEI does not last into the
    // next payload.
    user_data_flag_ = 0;
    const std::uint8_t* data = source_->GetData();
    // Has to precede the read of data[0]; a length beyond the capacity counts as no frame.
    if (length == 0 || data == nullptr || source_->GetCapacity() < length) return 0;
    const std::uint8_t type = data[0] & 0x1F;
    if (type == kNalSei) {
      CopyUserData(data, length);
      return 0;
    }
    if (type == kNalIdr) key_frame_seen_ = 1;
    output_frame_type_ = type == kNalIdr ? 1 : 2;
    presentation_time_ = time + driver_.video_time_shift_ms;
    return length;
  }
  // Same factor and floor as the size tests find with the real handlers, so 640 x 480 is reported
  // as 262144 with either factory.
  std::uint32_t GetMaxFrameSize(std::uint32_t width, std::uint32_t height) override {
    return ScaledFrameSize(width, height, 0.225, 0x40000);
  }
  std::uint8_t FrameTypeFromSliceType(std::uint8_t) override { return 1; }

 private:
  TestDriver& driver_;
};

class StandInAudioHandler final : public AudioMediaSessionPacketHandler {
 public:
  StandInAudioHandler(MediaBuffer* source, TestDriver& driver)
      : AudioMediaSessionPacketHandler(source, "stand-in"), driver_(driver) {}
  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t) override {
    ++driver_.audio_payloads_processed;
    return length;
  }

 private:
  TestDriver& driver_;
};

Bytes Copy(const std::uint8_t* data, std::uint32_t length) {
  return data == nullptr ? Bytes{} : Bytes(data, data + length);
}

Bytes Nal(std::uint8_t header, std::size_t size, std::uint8_t fill) {
  // At least one byte, because the header is written to nal[0]. The size includes that header: 32
  // means one header byte and 31 of fill.
  Bytes nal(std::max<std::size_t>(size, 1), fill);
  nal[0] = header;
  return nal;
}

}  // namespace

void TestDriver::Aim(std::uint16_t port, std::uint32_t scheme_type, const std::string& scheme) {
  stream_uri().scheme = scheme;
  stream_uri().scheme_type = scheme_type;
  stream_uri().host = "127.0.0.1";
  stream_uri().port_text = std::to_string(port);
  stream_uri().path = "stream";
  SetUserAgent("RTPQuPlayer");
}

bool TestDriver::AcceptSubsession(MediaSubsession& subsession) { return !accept || accept(subsession); }

void TestDriver::OnUserData(const std::uint8_t* data, std::uint32_t length, timeval time) {
  user_data.push_back({Copy(data, length), time});
}

void TestDriver::OnMetadata(const std::uint8_t* data, std::uint32_t length, timeval time) {
  metadata.push_back({Copy(data, length), time});
}

std::uint32_t TestDriver::OnExtensionData(std::uint8_t* data, std::uint32_t length, std::uint16_t) {
  extensions.push_back({Copy(data, length), {}});
  return length;
}

void TestDriver::OnVideoFrame(std::uint32_t length, std::uint8_t frame_type, std::uint32_t codec, std::uint32_t flags,
                              timeval presentation) {
  // The copy is taken before the hook runs: the hook may close the session, and a close lets the
  // video buffer's storage go.
  video_frames.push_back({Copy(video_buffer().GetData(), length), frame_type, codec, flags, presentation});
  if (after_video_frame) after_video_frame();
}

void TestDriver::OnAudioFrame(std::uint32_t length, std::uint32_t codec, timeval presentation) {
  audio_frames.push_back({Copy(audio_buffer().GetData(), length), codec, presentation});
}

void TestDriver::OnFrameInfo(timeval, timeval, std::uint8_t) { ++frame_infos; }

void TestDriver::OnResponseOk() {
  ++responses_ok;
  // A reply is told apart only by the state it arrives in, so the count relies on the driver being
  // in kPlaySent by the time the PLAY is answered.
  if (state() == SessionState::kPlaySent) ++plays_answered;
}

std::unique_ptr<MediaSessionPacketHandler> TestDriver::CreatePacketHandler(MediaSubsession& subsession) {
  if (real_handlers) return DovraRtspCommandHandler::CreatePacketHandler(subsession);
  const std::string medium = subsession.mediumName();
  // Chosen by medium alone, whatever the codec. Anything else, such as metadata, goes to the
  // driver's own factory even without real_handlers.
  if (medium == "video") return std::make_unique<StandInVideoHandler>(&video_buffer(), &user_data_buffer(), *this);
  if (medium == "audio") return std::make_unique<StandInAudioHandler>(&audio_buffer(), *this);
  return DovraRtspCommandHandler::CreatePacketHandler(subsession);
}

void TestDriver::DrainReport() {
  SessionError report = TakeLastError();
  // Code 0 stands for an empty record, so quiet passes add nothing to the list.
  if (report.code != 0) reports.push_back(std::move(report));
}

std::vector<std::string> TestDriver::ReportLines() const {
  std::vector<std::string> lines;
  for (const SessionError& report : reports) {
    lines.push_back(std::to_string(static_cast<std::int32_t>(report.code)) + " " + report.text);
  }
  return lines;
}

bool TestDriver::Reported(std::uint32_t code) const {
  return std::any_of(reports.begin(), reports.end(), [code](const SessionError& r) { return r.code == code; });
}

int Pump(TestDriver& driver, ScriptedRtspServer* camera) {
  SelectSets sets;
  const int highest = driver.PrepareSelect(sets.read(), sets.write(), sets.except());
  int top = highest;
  // top serves select and includes the camera; highest stays the driver's own, since tests read -1
  // as a pass in which the driver added no descriptors.
  if (camera != nullptr) top = std::max(top, camera->AddToSets(sets.read(), sets.write()));
  timeval timeout{0, 20'000};
  // With nothing to watch, top is -1 and the first argument 0, so select just sleeps its 20 ms.
  const int ready = ::select(top + 1, sets.read(), sets.write(), sets.except(), &timeout);
  // After an error the contents of the sets are undefined; cleared, they show nothing ready to
  // driver or camera.
  if (ready < 0) sets.Clear(top);
  driver.HandleSelect(sets.read(), sets.write(), sets.except());
  if (camera != nullptr) camera->Service(sets.read(), sets.write());
  driver.DrainReport();
  return highest;
}

bool PumpUntil(TestDriver& driver, ScriptedRtspServer* camera, const std::function<bool()>& done, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    if (done()) return true;
    Pump(driver, camera);
  }
  // The last pass may be the one that fulfils the condition, so it is asked once more.
  return done();
}

TunnelBed::TunnelBed() {
  Descriptor().Reset();
  HostLoadRecord host{};
  host.callback = GetHostCallback();
  PluginInfoRecord plugin{};
  // host_ was constructed before this body and is destroyed after the destructor's, so the capture
  // is there from Load to Unload.
  entry::Load(&host, &plugin);
}

TunnelBed::~TunnelBed() { entry::Unload(); }

void TunnelBed::Pass(TestDriver& driver) {
  SelectSets sets;
  int highest = driver.PrepareSelect(sets.read(), sets.write(), sets.except());
  ipcam::CCurlHttpRequestExe& executor = ipcam::CCurlHttpRequestExe::Instance();
  // Transfers and posted jobs run before FdSet because they can open or close sockets, and the
  // sets should hold the descriptors as they stand just before select. Whatever becomes ready for
  // libcurl is picked up by Perform in the next pass.
  executor.Perform();
  ipcam::CDelayedExecutor::Instance().RunPosted();
  highest = std::max(highest, executor.FdSet(sets.read(), sets.write(), sets.except()));
  timeval timeout{0, 20'000};
  if (::select(highest + 1, sets.read(), sets.write(), sets.except(), &timeout) < 0) sets.Clear(highest);
  driver.HandleSelect(sets.read(), sets.write(), sets.except());
  ipcam::CDelayedExecutor::Instance().RunAllDue();
  driver.DrainReport();
}

bool OpenAndPlay(TestDriver& driver, ScriptedRtspServer& camera) {
  // plays_answered is not reset between sessions, so a reopened driver must wait for one more than
  // it finds.
  const int before = driver.plays_answered;
  driver.Open();
  return PumpUntil(driver, &camera, [&] { return driver.plays_answered > before; });
}

std::string Sdp(const std::vector<std::string>& sections) {
  std::string sdp =
      "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=scripted camera\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=control:*\r\n";
  for (std::size_t k = 0; k < sections.size(); ++k) {
    std::istringstream words(sections[k]);
    std::string medium, encoding, payload_type, fmtp;
    words >> medium >> encoding >> payload_type >> fmtp;
    // Words that are absent stay empty. The default applies only when no fmtp was written at all;
    // a given one replaces it whole.
    if (fmtp.empty() && encoding.starts_with("H264")) fmtp = "packetization-mode=1";
    sdp.append("m=").append(medium).append(" 0 RTP/AVP ").append(payload_type).append("\r\n");
    sdp.append("a=rtpmap:").append(payload_type).append(" ").append(encoding).append("\r\n");
    if (!fmtp.empty()) sdp.append("a=fmtp:").append(payload_type).append(" ").append(fmtp).append("\r\n");
    // As the second section, "audio PCMU/8000 0" yields m=audio 0 RTP/AVP 0, then rtpmap:0
    // PCMU/8000, then control:track1.
    sdp += "a=control:track" + std::to_string(k) + "\r\n";
  }
  return sdp;
}

Bytes Idr(std::size_t size, std::uint8_t fill) { return Nal(0x65, size, fill); }
Bytes Slice(std::size_t size, std::uint8_t fill) { return Nal(0x41, size, fill); }
Bytes Sei(std::size_t size) { return Nal(0x06, size, 0x33); }

}  // namespace corvane::test
