// The second half of a session's start: one SETUP for each subsession taken, then the streams and PLAY.
#include <string>

#include "platform/media/session/media_session.h"
#include "platform/media/transport/rtsp_client.h"
#include "rtsp/session/callback_guard.h"
#include "rtsp/session/dovra_rtsp_command_handler.h"
#include "rtsp/session/subsession_media.h"

namespace {

constexpr const char* kSetupStep = "RTSP SETUP";
constexpr const char* kPlayStep = "RTSP PLAY";
constexpr const char* kSetupStateStep = "HandleRtspSetupState";
constexpr const char* kAfterSetupStep = "RTSP AFTER SETUP";

// The picture size that sizes the video buffer when the owner knows none.
constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr std::uint32_t kAudioSetupBytes = 1024;
constexpr std::uint32_t kMetadataSetupBytes = 8192;

// The subsession initiation's argument: no special RTP offset.
constexpr int kNoRtpOffset = -1;

}  // namespace

void DovraRtspCommandHandler::HandleRtspSetupState() {
  if (!rtsp_client_ || !subsession_iterator_) return;
  while (MediaSubsession* subsession = subsession_iterator_->next()) {
    if (!AcceptSubsession(*subsession)) continue;
    bool send_setup = false;
    if (rtsp_session::IsVideoSubsession(*subsession) && !video_set_up_) {
      send_setup = SetUpVideo(*subsession);
    } else if (rtsp_session::IsAudioSubsession(*subsession) && !audio_set_up_) {
      send_setup = SetUpAudio(*subsession);
    } else if (rtsp_session::IsMetadataSubsession(*subsession) && !metadata_set_up_) {
      send_setup = SetUpMetadata(*subsession);
    }
    if (send_setup) return SendSetup(*subsession);
  }
  StartStreams();
}

bool DovraRtspCommandHandler::SetUpVideo(MediaSubsession& subsession) {
  video_set_up_ = true;
  video_subsession_ = &subsession;
  video_handler_ = CreatePacketHandler(subsession);
  auto* video = dynamic_cast<VideoMediaSessionPacketHandler*>(video_handler_.get());
  if (video == nullptr) {
    // A codec without a video handler is set up all the same; nothing of it is read.
    video_handler_.reset();
    return true;
  }
  video->SetCodecName(subsession.codecName());
  video->MarkFormatChanged();
  int width = GetWidth();
  int height = GetHeight();
  if (width < 1 || height < 1) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  video_buffer_request_ = video->GetMaxFrameSize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  const std::string sized = "Using " + std::to_string(width) + "x" + std::to_string(height) +
                            ", Video buffer initial size set to " + std::to_string(video_buffer_request_);
  SetLastError(kVideoBufferSized, kSetupStateStep, sized.c_str());
  if (!subsession.initiate(kNoRtpOffset)) {
    video_subsession_ = nullptr;
    SetLastError(kSubsessionInitFailed, kAfterSetupStep, "Failed to initialize Video Subsession");
    return false;
  }
  return true;
}

bool DovraRtspCommandHandler::SetUpAudio(MediaSubsession& subsession) {
  if (skip_audio_) return false;
  audio_set_up_ = true;
  audio_subsession_ = &subsession;
  if (audio_buffer_.Reserve(kAudioSetupBytes) == nullptr) return true;
  audio_handler_ = CreatePacketHandler(subsession);
  if (auto* audio = dynamic_cast<AudioMediaSessionPacketHandler*>(audio_handler_.get())) {
    audio->SetCodecName(subsession.codecName());
    audio->SetChannels(subsession.numChannels());
    audio->SetSamplingRate(subsession.rtpTimestampFrequency());
  } else {
    // A video or metadata codec named by an audio section would read the wrong buffer: it gets no handler.
    audio_handler_.reset();
  }
  if (!subsession.initiate(kNoRtpOffset)) {
    skip_audio_ = true;
    audio_subsession_ = nullptr;
    SetLastError(kSubsessionInitFailed, kAfterSetupStep, "Failed to initialize Audio Subsession");
    return false;
  }
  return true;
}

bool DovraRtspCommandHandler::SetUpMetadata(MediaSubsession& subsession) {
  if (skip_metadata_) return false;
  metadata_set_up_ = true;
  metadata_subsession_ = &subsession;
  if (metadata_buffer_.Reserve(kMetadataSetupBytes) == nullptr) return true;
  metadata_handler_ = CreatePacketHandler(subsession);
  if (dynamic_cast<MetadataPacketHandler*>(metadata_handler_.get()) != nullptr) {
    metadata_handler_->SetCodecName(subsession.codecName());
  } else {
    metadata_handler_.reset();
  }
  if (!subsession.initiate(kNoRtpOffset)) {
    skip_metadata_ = true;
    metadata_subsession_ = nullptr;
    SetLastError(kSubsessionInitFailed, kAfterSetupStep, "Failed to initialize MetaData Subsession");
    return false;
  }
  return true;
}

// One SETUP is outstanding at a time; its reply resumes the walk.
void DovraRtspCommandHandler::SendSetup(MediaSubsession& subsession) {
  const bool over_tcp = rtsp_client_->transport().StreamUsingTcp();
  state_ = SessionState::kSetupSent;
  rtsp_client_->sendSetupCommand(subsession, &OnSetupResponse, false, over_tcp, false, true, nullptr);
}

void DovraRtspCommandHandler::StartStreams() {
  if (video_subsession_ != nullptr) {
    std::uint32_t granted = 0;
    std::uint8_t* into = video_buffer_.GetBuffer(video_buffer_request_, &granted);
    FramedSource* source = video_subsession_->readSource();
    if (granted != 0 && into != nullptr && source != nullptr) {
      if (extension_data_) source->setExtensionDataFunc(&ExtensionDataThunk, this);
      rtsp_session::Register(*video_subsession_);
      source->getNextFrame(into, granted, &ClientDataProc, this, &OnSourceClosed, this);
    }
  }
  if (audio_subsession_ != nullptr) {
    rtsp_session::Register(*audio_subsession_);
    ReadNext(Stream::kAudio);
  }
  if (metadata_subsession_ != nullptr) {
    rtsp_session::Register(*metadata_subsession_);
    ReadNext(Stream::kMetadata);
  }
  SendPlay();
}

void DovraRtspCommandHandler::SendPlay() {
  if (!rtsp_client_ || !media_session_) return;
  rtsp_client_->sendPlayCommand(*media_session_, &OnPlayResponse, 0, -1, 1.0f, 1.0f, true, nullptr);
  state_ = SessionState::kPlaySent;  // frames reach the subclass from now on, before the reply
}

void DovraRtspCommandHandler::OnSetupResponse(transport::TransportRTSPClient* client, int code, char* text) {
  const std::unique_ptr<char[]> reply(text);
  rtsp_session::Guarded([&] {
    DovraRtspCommandHandler* driver = DriverOfReply(client);
    if (driver == nullptr) return;
    if (code == 0) {
      driver->OnResponseOk();
      return driver->HandleRtspSetupState();
    }
    // Only a transport the camera will not serve is worth a report; other refusals leave the set-up where
    // it stands until the owner ends the session.
    if (code == static_cast<int>(kSetupUnsupportedTransport) && reply && reply[0] != '\0') {
      driver->SetLastError(kSetupUnsupportedTransport, kSetupStep, reply.get());
    }
  });
}

void DovraRtspCommandHandler::OnPlayResponse(transport::TransportRTSPClient* client, int code, char* text) {
  const std::unique_ptr<char[]> reply(text);
  rtsp_session::Guarded([&] {
    DovraRtspCommandHandler* driver = DriverOfReply(client);
    if (driver == nullptr) return;
    if (code != 0) return driver->SetLastError(static_cast<std::uint32_t>(code), kPlayStep, reply.get());
    driver->OnResponseOk();
  });
}
