#include "legacy/streams/stream_manager.h"

#include "camera/input/dio_state.h"
#include "camera/input/input_types.h"
#include "framework/events/channel_id_block.h"
#include "framework/events/connection_status.h"
#include "framework/events/event_senders.h"
#include "framework/host/host_interface.h"

using corvane::legacy::FrameKind;

namespace {

// The host's media format bits by the stream's codec id; 0 for a codec the host gets no record of.
constexpr std::uint32_t kHostJpeg = 8;
constexpr std::uint32_t kHostMpeg4 = 32;
constexpr std::uint32_t kHostH264 = 64;
constexpr std::uint32_t kHostPcmu = 0;

constexpr std::uint8_t kFrameByteKey = 1;
constexpr std::uint8_t kFrameByteOther = 2;
constexpr std::uint8_t kFlagStreamWanted = 0x40;
constexpr std::uint8_t kFlagMotion = 0x80;
constexpr std::uint32_t kAudioStreamOffset = 16;  // an audio record's stream byte is the input number + 16
constexpr std::int32_t kVideoChannelKind = 2;
constexpr std::uint32_t kPirRuleInput = 0;
constexpr std::uint32_t kPirRuleId = 0;

std::uint32_t HostFormatOf(std::uint32_t videoCodec) {
  switch (videoCodec) {
    case corvane::legacy::kCodecJpeg: return kHostJpeg;
    case corvane::legacy::kCodecMpeg4: return kHostMpeg4;
    case corvane::legacy::kCodecH264: return kHostH264;
    default: return 0;
  }
}

}  // namespace

CVivotekStreamManager::CVivotekStreamManager(std::uint32_t videoCodec, std::uint32_t audioCodec, DioState* dio)
    : FramedStreamParser(videoCodec, audioCodec, dio) {}

void CVivotekStreamManager::SetStreamWanted(bool wanted) { streamWanted_ = wanted ? 1 : 0; }

bool CVivotekStreamManager::IsVideoLost() { return videoLost(); }

void CVivotekStreamManager::DeliverFrame(std::uint32_t deviceNumber, std::uint32_t inputNumber,
                                         std::uint32_t streamIndex) {
  if (resync() || frameLength() == 0) return;
  const corvane::legacy::FrameRecord& record = frame();
  const std::uint64_t seconds = record.seconds;
  const auto milliseconds = static_cast<std::uint16_t>(record.milliseconds);
  const auto length = static_cast<std::uint32_t>(record.payloadLength);

  if (record.kind == FrameKind::kAudio) {
    // Audio goes to the host also before the first key frame.
    if (audioCodec() == corvane::legacy::kAudioCodecPcmu)
      SendAudioRecord(record.payload, length, StreamAddressWord(deviceNumber, inputNumber + kAudioStreamOffset, 0),
                      seconds, milliseconds, kHostPcmu);
    return;
  }
  if (record.kind != FrameKind::kI && record.kind != FrameKind::kP && record.kind != FrameKind::kB) return;
  if (firstKeyFramePending() && record.kind != FrameKind::kI) return;

  if (dio() != nullptr) DeliverDigitalIo(deviceNumber, seconds, milliseconds);
  if (firstKeyFramePending()) {
    firstKeyFramePending_ = 0;
    SendChannelConnectionState({kVideoChannelKind, static_cast<std::int32_t>(deviceNumber),
                                static_cast<std::int32_t>(inputNumber), static_cast<std::int32_t>(streamIndex)},
                               0, true);
  }

  std::uint8_t flagByte = streamWanted() ? kFlagStreamWanted : 0;
  if (record.motion > 0) flagByte |= kFlagMotion;
  if (const std::uint32_t format = HostFormatOf(videoCodec()); format != 0) {
    // A JPEG is a picture of its own, always a key frame to the host.
    const bool key = record.kind == FrameKind::kI || videoCodec() == corvane::legacy::kCodecJpeg;
    SendVideoRecord(record.payload, length, StreamAddressWord(deviceNumber, inputNumber, streamIndex), seconds,
                    milliseconds, format, key ? kFrameByteKey : kFrameByteOther, flagByte, 0, nullptr);
  }

  if (record.motion != lastMotion_) {
    lastMotion_ = record.motion;
    SendMotionEventWithContext(deviceNumber, inputNumber, streamIndex, record.motion > 0 ? 1 : 0, seconds,
                               milliseconds);
  }
}

// The inputs that changed (every present one with the first key frame), every leading output as off with
// the first key frame, and the PIR rule when its state changed.
void CVivotekStreamManager::DeliverDigitalIo(std::uint32_t deviceNumber, std::uint64_t seconds,
                                             std::uint16_t milliseconds) {
  DioState& dio = *this->dio();
  for (std::uint32_t input = 0; input < DioState::kPorts; ++input) {
    std::uint8_t state = 0;
    const bool changed = dio.TakeInputState(input, &state);
    if (changed || (firstKeyFramePending() && dio.InputPresent(input)))
      SendInputAlarm(deviceNumber, input, state, seconds, milliseconds);
  }
  if (firstKeyFramePending()) {
    for (std::uint32_t output = 0; output < dio.OutputCount(); ++output)
      SendOutputAlarm(deviceNumber, output, 0, seconds, milliseconds);
  }
  const std::int32_t event = frame().event;
  if (dio.pir != 0 && event != lastEvent_) {
    lastEvent_ = event;
    SendAnalyticsRuleEvent(deviceNumber, kPirRuleInput, kPirRuleId, event > 0 ? 1 : 0, seconds, milliseconds);
  }
}
