// Frames and events to the host: the driver's video and audio frames become host records, and the camera's
// event block in the RTP header extension becomes digital-input, motion, rule and video-loss state.
#include <array>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/events/event_senders.h"
#include "framework/host/host_interface.h"
#include "rtsp/handlers/h265_packet_handler.h"
#include "rtsp/input/rtsp_input_impl.h"

namespace corvane {
namespace {

// The host's media bits by handler codec code - 1.
constexpr std::array<std::uint32_t, 11> kHostFormats = {
    0x1,
    0x2,
    0x4,
    0x8 /* JPEG */,
    0x10,
    0x20 /* MPEG-4 */,
    0x40 /* H.264 */,
    ipcam::kH265HostFormatBits,
    0x80 /* audio */,
    0x0 /* metadata */,
    0xFFFFFF,
};

constexpr std::uint8_t kFlagMotion = 0x80;
constexpr std::uint8_t kFlagStreamRequested = 0x40;
constexpr std::uint32_t kAudioStreamOffset = 16;  // an audio record's stream byte is the channel + 16
constexpr std::uint32_t kPirInput = 1;            // the PIR sensor reports as input 1 where there is none

std::uint16_t Milliseconds(const timeval& time) { return static_cast<std::uint16_t>(time.tv_usec / 1000); }

}  // namespace

std::uint32_t CRtspInputImpl::HostFormatOf(std::uint32_t codec) {
  if (codec < 1 || codec > kHostFormats.size()) return 0;
  return kHostFormats[codec - 1];
}

int CRtspInputImpl::GetWidth() { return static_cast<int>(owner_->width); }
int CRtspInputImpl::GetHeight() { return static_cast<int>(owner_->height); }

// User data, metadata and the library's frame information have no use here.
void CRtspInputImpl::OnUserData(const std::uint8_t* /*data*/, std::uint32_t /*length*/, timeval /*time*/) {}
void CRtspInputImpl::OnMetadata(const std::uint8_t* /*data*/, std::uint32_t /*length*/, timeval /*time*/) {}
void CRtspInputImpl::OnFrameInfo(timeval /*presentation*/, timeval /*second*/, std::uint8_t /*frame_flags*/) {}

std::uint32_t CRtspInputImpl::OnExtensionData(std::uint8_t* data, std::uint32_t length, std::uint16_t /*word*/) {
  if (length <= EventBlockReader::kHeaderSize) return length;
  EventBlockReader reader({data, length});
  while (const std::optional<EventRecord> record = reader.Next()) {
    switch (static_cast<EventRecordType>(record->type)) {
      case EventRecordType::kFrameHeader:
        // A record cut off by the end of the block is not used.
        if (!record->whole) break;
        if (const std::optional<FrameHeaderEvents> events = ReadFrameHeaderEvents(record->value))
          TakeFrameEvents(*events);
        break;
      case EventRecordType::kIgnored: break;
      default: Log(kLogInfo, "Unsupported or unrecognized Extension Type %d", record->type);
    }
  }
  return length;
}

void CRtspInputImpl::TakeFrameEvents(const FrameHeaderEvents& events) {
  bool pir_level = false;
  if (owner_->channel == 0) {
    DioState& dio = owner_->dio;
    for (std::uint32_t input = 0; input < FrameHeaderEvents::kInputs; ++input)
      dio.SetInputLevel(input, events.InputLevel(input));
    if (dio.pir != 0 && !dio.InputPresent(kPirInput)) pir_level = events.InputLevel(kPirInput);
  }
  motion_ = events.motion;
  video_loss_ = events.videoLoss;
  rule_state_ = pir_level ? 1 : events.event;
}

void CRtspInputImpl::OnVideoFrame(std::uint32_t length, std::uint8_t frame_type, std::uint32_t codec,
                                  std::uint32_t flags, timeval presentation) {
  const std::uint32_t format = HostFormatOf(codec);
  const auto seconds = static_cast<std::time_t>(presentation.tv_sec);
  const std::uint16_t milliseconds = Milliseconds(presentation);
  auto flag_byte = static_cast<std::uint8_t>(flags);
  if (motion_ > 0) flag_byte |= kFlagMotion;
  if (stream_requested_) flag_byte |= kFlagStreamRequested;

  if (owner_->device != nullptr && owner_->channel == 0) ReportDigitalIo(seconds, milliseconds);
  // Connected before the motion goes to the edge detector: the motion event that an edge sends back comes
  // through OnMotion, which an input that is not connected ignores, so motion already on when a session
  // starts would otherwise not reach the host until it went off and on again.
  if (!connected_) {
    report_all_io_ = false;
    SetConnected(true);
    Log(kLogStatus, "%s receiving video", owner_->name.c_str());
  }
  if (owner_->device != nullptr && motion_ != last_motion_sent_) {
    last_motion_sent_ = motion_;
    owner_->device->alarm_state().Update(AlarmKind::kMotion, motion_ > 0, device_number(), channel(), stream_index(),
                                         seconds, milliseconds);
  }
  SendVideoRecord(video_buffer().GetData(), length, StreamAddressWord(device_number(), channel(), stream_index()),
                  static_cast<std::uint64_t>(seconds), milliseconds, format, frame_type, flag_byte, 0, nullptr);
  monitor_.MarkData();
  owner_->ReportConnectionState(0, true);
}

// The digital inputs that changed (all present ones, and every leading output as off, on a session's first
// frame), and the PIR rule.
void CRtspInputImpl::ReportDigitalIo(std::time_t seconds, std::uint16_t milliseconds) {
  DioState& dio = owner_->dio;
  AlarmState& alarms = owner_->device->alarm_state();
  for (std::uint32_t input = 0; input < DioState::kPorts; ++input) {
    std::uint8_t state = 0;
    const bool changed = dio.TakeInputState(input, &state);
    if (changed || (report_all_io_ && dio.InputPresent(input)))
      alarms.Update(AlarmKind::kTriggerInput, state != 0, device_number(), input, stream_index(), seconds,
                    milliseconds);
  }
  if (report_all_io_) {
    for (std::uint32_t output = 0; output < dio.OutputCount(); ++output)
      SendOutputAlarm(device_number(), output, 0, static_cast<std::uint64_t>(seconds), milliseconds);
  }
  if (dio.pir != 0 && rule_state_ != last_rule_state_sent_) {
    last_rule_state_sent_ = rule_state_;
    alarms.Update(AlarmKind::kAnalyticsRule, rule_state_ > 0, device_number(), channel(), stream_index(), seconds,
                  milliseconds);
  }
}

void CRtspInputImpl::OnAudioFrame(std::uint32_t length, std::uint32_t codec, timeval presentation) {
  SendAudioRecord(audio_buffer().GetData(), length,
                  StreamAddressWord(device_number(), channel() + kAudioStreamOffset, stream_index()),
                  static_cast<std::uint64_t>(presentation.tv_sec), Milliseconds(presentation), HostFormatOf(codec));
}

}  // namespace corvane
