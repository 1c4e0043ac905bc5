// What happens to each payload the library reads: the stream's packet handler, the media clock, the frame
// operations of the subclass, buffer growth for a cut payload, the next read, and the keep-alive.
//
// A cut payload is never processed: the buffer grows to take it and the source offers the same unit again,
// whole, on the next read, so that no picture that fits the buffer's maximum is handed on damaged.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/media/session/media_session.h"
#include "platform/media/transport/rtsp_client.h"
#include "platform/ptypes/datetime.h"
#include "rtsp/session/callback_guard.h"
#include "rtsp/session/dovra_rtsp_command_handler.h"
#include "rtsp/session/subsession_media.h"

namespace {

constexpr const char* kVideoStep = "ClientDataProc";
constexpr const char* kAudioStep = "ClientAudioDataProc";
constexpr const char* kMetadataStep = "ClientMetaDataProc";

// The camera's clock is followed while it stays this close to ours; one millisecond more re-anchors it.
constexpr std::int64_t kMaxClockDriftMs = 60999;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::uint8_t kFrameFlagsByte = 0xFF;

timeval FromMilliseconds(std::uint64_t ms) {
  timeval time{};
  time.tv_sec = static_cast<time_t>(ms / 1000);
  time.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return time;
}

}  // namespace

void DovraRtspCommandHandler::ClientDataProc(void* client_data, unsigned frame_size, unsigned truncated,
                                             timeval presentation, unsigned /*duration_us*/, timeval second,
                                             ext::FrameFlags flags) {
  if (client_data == nullptr) return;
  auto* driver = static_cast<DovraRtspCommandHandler*>(client_data);
  rtsp_session::Guarded([&] { driver->OnVideoPayload(frame_size, truncated, presentation, second, flags); });
}

void DovraRtspCommandHandler::ClientAudioDataProc(void* client_data, unsigned frame_size, unsigned truncated,
                                                  timeval presentation, unsigned /*duration_us*/, timeval /*second*/,
                                                  ext::FrameFlags /*flags*/) {
  if (client_data == nullptr) return;
  auto* driver = static_cast<DovraRtspCommandHandler*>(client_data);
  rtsp_session::Guarded([&] { driver->OnAudioPayload(frame_size, truncated, presentation); });
}

void DovraRtspCommandHandler::ClientMetaDataProc(void* client_data, unsigned frame_size, unsigned truncated,
                                                 timeval presentation, unsigned /*duration_us*/, timeval /*second*/,
                                                 ext::FrameFlags /*flags*/) {
  if (client_data == nullptr) return;
  auto* driver = static_cast<DovraRtspCommandHandler*>(client_data);
  rtsp_session::Guarded([&] { driver->OnMetadataPayload(frame_size, truncated, presentation); });
}

void DovraRtspCommandHandler::OnSourceClosed(void* /*client_data*/) {}

unsigned DovraRtspCommandHandler::ExtensionDataThunk(void* client_data, std::uint8_t* data, unsigned length,
                                                     std::uint16_t word) {
  if (client_data == nullptr) return length;
  auto* driver = static_cast<DovraRtspCommandHandler*>(client_data);
  unsigned used = length;
  rtsp_session::Guarded([&] { used = driver->OnExtensionData(data, length, word); });
  return used;
}

void DovraRtspCommandHandler::OnVideoPayload(unsigned frame_size, unsigned truncated, timeval presentation,
                                             timeval second, ext::FrameFlags flags) {
  auto* video = dynamic_cast<VideoMediaSessionPacketHandler*>(video_handler_.get());
  if (video == nullptr || video_subsession_ == nullptr) return;  // not read any further
  if (truncated > 0) {
    GrowForCutPayload(Stream::kVideo, kVideoStep, frame_size, truncated);
  } else if (frame_size == 0) {
    timeval working = presentation;
    ToWallClock(Stream::kVideo, working);
    SetLastError(kEmptyPayload, kVideoStep, "No bytes in frame");
  } else {
    ProcessVideo(*video, frame_size, presentation, second, flags);
  }
  ReadNext(Stream::kVideo);
  CheckKeepAlive();
}

// A finished frame goes to the subclass at the handler's time; a payload that finished none may leave user
// data aside.
void DovraRtspCommandHandler::ProcessVideo(VideoMediaSessionPacketHandler& video, unsigned frame_size,
                                           timeval presentation, timeval second, ext::FrameFlags flags) {
  timeval working = presentation;
  const std::int64_t clock_ms = ToWallClock(Stream::kVideo, working);
  const std::uint32_t codec = video.GetCodecId();
  const std::uint32_t length = video.ProcessPacket(frame_size, static_cast<std::uint64_t>(clock_ms - pt::kUnixEpoch));
  if (length != 0 && video.key_frame_seen() && codec != 0) {
    const timeval at = FromMilliseconds(video.GetPresentationTime());
    // The subclass may end the session in here: the handler is not looked at again.
    if (state_ == SessionState::kPlaySent) OnVideoFrame(length, video.GetFrameType(), codec, 0, at);
    if (second.tv_sec > 0) OnFrameInfo(presentation, second, static_cast<std::uint8_t>(flags & kFrameFlagsByte));
    return;
  }
  if (video.user_data_ready() && user_data_buffer_.GetData() != nullptr) {
    OnUserData(user_data_buffer_.GetData(), std::min(user_data_buffer_.GetCapacity(), frame_size), working);
  }
}

void DovraRtspCommandHandler::OnAudioPayload(unsigned frame_size, unsigned truncated, timeval presentation) {
  // Audio waits for the first video key frame, so that a recording never starts with sound alone.
  const auto* video = dynamic_cast<const VideoMediaSessionPacketHandler*>(video_handler_.get());
  const bool video_ready = video == nullptr || video->key_frame_seen();
  if (audio_subsession_ == nullptr || !audio_handler_) return;  // not read any further
  if (video_ready && rtsp_session::IsAudioSubsession(*audio_subsession_)) {
    if (truncated > 0) {
      GrowForCutPayload(Stream::kAudio, kAudioStep, frame_size, truncated);
    } else {
      timeval working = presentation;
      ToWallClock(Stream::kAudio, working);
      const std::uint32_t codec = audio_handler_->GetCodecId();
      const std::uint32_t length = audio_handler_->ProcessPacket(frame_size, 0);
      if (length != 0 && codec != 0 && state_ == SessionState::kPlaySent) OnAudioFrame(length, codec, working);
    }
  }
  ReadNext(Stream::kAudio);
  CheckKeepAlive();
}

void DovraRtspCommandHandler::OnMetadataPayload(unsigned frame_size, unsigned truncated, timeval presentation) {
  if (metadata_subsession_ == nullptr) return;
  // The media clock takes the payload's time before anything else, also on a stream without a handler.
  timeval working = presentation;
  if (truncated == 0) ToWallClock(Stream::kMetadata, working);
  if (!metadata_handler_) return;  // not read any further
  if (truncated > 0) {
    GrowForCutPayload(Stream::kMetadata, kMetadataStep, frame_size, truncated);
  } else {
    std::uint8_t* data = metadata_buffer_.GetData();
    if (rtsp_session::IsMetadataSubsession(*metadata_subsession_) && data != nullptr) {
      OnMetadata(data, std::min(metadata_buffer_.GetCapacity(), frame_size), working);
    }
  }
  ReadNext(Stream::kMetadata);
}

std::int64_t DovraRtspCommandHandler::ToWallClock(Stream stream, timeval& working) {
  ClockBase& base = stream == Stream::kVideo   ? video_clock_base_
                    : stream == Stream::kAudio ? audio_clock_base_
                                               : metadata_clock_base_;
  MediaSubsession* subsession = stream == Stream::kVideo   ? video_subsession_
                                : stream == Stream::kAudio ? audio_subsession_
                                                           : metadata_subsession_;
  if (base.IsZero()) {
    base.time = working;
    base.seconds = static_cast<double>(working.tv_sec) + static_cast<double>(working.tv_usec) / 1e6;
  }
  // A time before the stream's first one, once RTCP has tied the stream to the camera's clock, is taken
  // from the play position instead. A position that is no finite time is of no use.
  transport::TransportRTPSource* rtp = subsession != nullptr ? subsession->rtpSource() : nullptr;
  if (rtp != nullptr && rtp->hasBeenSynchronizedUsingRTCP()) {
    const double npt = subsession->getNormalPlayTime(working);
    const double seconds = base.seconds + npt;
    if (working.tv_sec < base.time.tv_sec && npt != 0 && std::isfinite(seconds) && seconds >= 0 &&
        seconds < static_cast<double>(INT32_MAX)) {
      working.tv_sec = static_cast<time_t>(seconds);
      working.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(working.tv_sec)) * 1e6);
    }
  }
  return ToMediaClock(working);
}

std::int64_t DovraRtspCommandHandler::ToMediaClock(timeval& time) {
  const std::int64_t camera = pt::utodatetime(time.tv_sec) + time.tv_usec / 1000;
  const std::int64_t now = pt::now(true);
  const std::int64_t expected = media_clock_offset_ms_ + camera;
  std::int64_t result = expected;
  if (std::llabs(now - expected) > kMaxClockDriftMs || time.tv_sec == 0) {
    media_clock_offset_ms_ = now - camera;
    result = now;
  }
  time.tv_sec = static_cast<time_t>((result - pt::kUnixEpoch) / 1000);
  time.tv_usec = static_cast<suseconds_t>(((result - pt::kUnixEpoch) % 1000) * 1000);
  return result;
}

void DovraRtspCommandHandler::GrowForCutPayload(Stream stream, const char* step, unsigned frame_size,
                                                unsigned truncated) {
  MediaBuffer& buffer = stream == Stream::kVideo   ? video_buffer_
                        : stream == Stream::kAudio ? audio_buffer_
                                                   : metadata_buffer_;
  const std::uint64_t whole = std::uint64_t{frame_size} + truncated;
  buffer.Reserve(static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, UINT32_MAX)));
  const std::string detail = std::to_string(whole) + " byte frame exceeded max of " + std::to_string(frame_size) +
                             " By " + std::to_string(truncated) + " Bytes, Buffer Increased.";
  SetLastError(kPayloadCut, step, detail.c_str());
}

void DovraRtspCommandHandler::ReadNext(Stream stream) {
  const auto read = [this](MediaSubsession* subsession, MediaBuffer& buffer, FramedSource::afterGettingFunc* after) {
    FramedSource* source = subsession != nullptr ? subsession->readSource() : nullptr;
    if (source == nullptr || buffer.GetData() == nullptr || buffer.GetCapacity() == 0) return;
    source->getNextFrame(buffer.GetData(), buffer.GetCapacity(), after, this, &OnSourceClosed, this);
  };
  switch (stream) {
    case Stream::kVideo: return read(video_subsession_, video_buffer_, &ClientDataProc);
    case Stream::kAudio: return read(audio_subsession_, audio_buffer_, &ClientAudioDataProc);
    case Stream::kMetadata: return read(metadata_subsession_, metadata_buffer_, &ClientMetaDataProc);
  }
}

void DovraRtspCommandHandler::CheckKeepAlive() {
  if (!rtsp_client_) return;
  const std::int64_t timeout_s = rtsp_client_->sessionTimeoutParameter();
  if (timeout_s == 0) return;
  const std::int64_t now_s = corvane::clock::WallNs() / kNsPerSecond;
  if (timeout_s / 2 + last_keep_alive_s_ < now_s) {
    SendKeepAlive();
    last_keep_alive_s_ = now_s;
  }
}

// The camera's session stays alive with any request; GET_PARAMETER where OPTIONS named it. The replies are
// not looked at.
void DovraRtspCommandHandler::SendKeepAlive() {
  if (!rtsp_client_ || !media_session_) return;
  if (rtsp_client_->get_parameter_supported) {
    rtsp_client_->sendGetParameterCommand(*media_session_, nullptr, nullptr, nullptr);
  } else {
    rtsp_client_->sendSetParameterCommand(*media_session_, nullptr, nullptr, nullptr, nullptr);
  }
}
