// The driver's life and its pump: construction, Open and Start, the select pass, and the ways a session ends.
#include <cerrno>

#include "platform/clock.h"
#include "platform/media/env/authenticator.h"
#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/session/media_session.h"
#include "platform/media/transport/rtsp_client.h"
#include "rtsp/session/client_registry.h"
#include "rtsp/session/dovra_rtsp_command_handler.h"

namespace {

// The four buffers of a stream: names as the diagnostics show them, sizes in bytes.
constexpr std::uint32_t kVideoBufferInitial = 0x40000;
constexpr std::uint32_t kVideoBufferMaximum = 0x400000;
constexpr std::uint32_t kAudioBufferInitial = 1024;
constexpr std::uint32_t kMetadataBufferInitial = 8192;
constexpr std::uint32_t kSmallBufferMaximum = 0x10000;
constexpr std::uint32_t kUserDataBufferInitial = 256;
constexpr std::uint32_t kUserDataBufferIncrement = 256;
constexpr float kBufferGrowth = 1.05f;

}  // namespace

void DovraRtspCommandHandler::MediumCloser::operator()(Medium* medium) const { Medium::close(medium); }

void DovraRtspCommandHandler::EnvironmentReclaimer::operator()(BasicUsageEnvironment* environment) const {
  environment->reclaim();
}

DovraRtspCommandHandler::DovraRtspCommandHandler(std::uint32_t device_number, std::uint32_t channel,
                                                 std::uint32_t stream_index)
    : device_number_(device_number),
      channel_(channel),
      stream_index_(stream_index),
      scheduler_(FdSetTaskScheduler::createNew()),
      environment_(BasicUsageEnvironment::createNew(*scheduler_)),
      video_buffer_("   Video Buffer", kVideoBufferInitial, kVideoBufferMaximum, kBufferGrowth),
      audio_buffer_("   Audio Buffer", kAudioBufferInitial, kSmallBufferMaximum, kBufferGrowth),
      metadata_buffer_("Metadata Buffer", kMetadataBufferInitial, kSmallBufferMaximum, kBufferGrowth),
      user_data_buffer_("Userdata Buffer", kUserDataBufferInitial, kSmallBufferMaximum, kUserDataBufferIncrement) {
  ResetState();
}

DovraRtspCommandHandler::~DovraRtspCommandHandler() {
  Teardown();
  CleanMedia();
  // The transport goes while the scheduler that watches its sockets still exists.
  transport_.reset();
  environment_.reset();
  scheduler_.reset();
}

void DovraRtspCommandHandler::ResetState() {
  state_ = SessionState::kNoSession;
  use_404_fallback_ = false;
  video_handler_.reset();
  audio_handler_.reset();
  metadata_handler_.reset();
  subsession_iterator_.reset();
  last_keep_alive_s_ = 0;
  video_clock_base_ = {};
  audio_clock_base_ = {};
  metadata_clock_base_ = {};
  stream_uri_.Clear();
  skip_audio_ = false;
  skip_metadata_ = false;
  extension_data_ = false;
}

bool DovraRtspCommandHandler::AcceptSubsession(MediaSubsession&) { return true; }
void DovraRtspCommandHandler::OnUserData(const std::uint8_t*, std::uint32_t, timeval) {}
void DovraRtspCommandHandler::OnMetadata(const std::uint8_t*, std::uint32_t, timeval) {}
std::uint32_t DovraRtspCommandHandler::OnExtensionData(std::uint8_t*, std::uint32_t length, std::uint16_t) {
  return length;
}
void DovraRtspCommandHandler::OnResponseOk() {}

void DovraRtspCommandHandler::Open() {
  Start();
  last_keep_alive_s_ = corvane::clock::WallNs() / 1'000'000'000;
  video_clock_base_ = {};
  audio_clock_base_ = {};
  metadata_clock_base_ = {};
}

void DovraRtspCommandHandler::Start() {
  StampActivity();
  const bool resuming = state_ == SessionState::kTransportBack || state_ == SessionState::kFinished;
  if (!resuming && rtsp_client_) return ResetSession();  // a second Start on a live session ends it
  Connect();
  if (!rtsp_client_) return;
  if (state_ != SessionState::kTransportBack) {
    state_ = SessionState::kOptionsSent;
    if (!user_agent_.empty()) rtsp_client_->setUserAgentString(user_agent_.c_str());
    rtsp_client_->sendOptionsCommand(&OnOptionsResponse, authenticator_.get());
    return;
  }
  // The transport is connected again: what waited for it goes out now, or the session is over.
  if (rtsp_client_->PendingRequests()) {
    state_ = SessionState::kOptionsSent;
    rtsp_client_->SendPendingRequests();
  } else {
    state_ = SessionState::kFinished;
  }
}

int DovraRtspCommandHandler::PrepareSelect(fd_set* read, fd_set* write, fd_set* except) {
  if (state_ == SessionState::kTransportBack || state_ == SessionState::kFinished) {
    // Without a client the session ended meanwhile: there is nothing to resume or to finish.
    if (!rtsp_client_) {
      state_ = SessionState::kNoSession;
    } else if (state_ == SessionState::kTransportBack) {
      Start();
    } else {
      CloseSession();
    }
    return -1;
  }
  if (!scheduler_) return -1;
  const int highest = scheduler_->fdset(read, write, except);
  return highest < 0 ? -1 : highest;
}

int DovraRtspCommandHandler::HandleSelect(fd_set* read, fd_set* write, fd_set* except) {
  errno = 0;
  if (scheduler_) scheduler_->perform(read, write, except);
  return 0;
}

void DovraRtspCommandHandler::ResetSession() { Teardown(); }

void DovraRtspCommandHandler::Teardown() {
  if (!rtsp_client_) return;
  rtsp_session::UnregisterClient(rtsp_client_.get());
  if (media_session_) rtsp_client_->sendTeardownCommand(*media_session_, &OnTeardownResponse, nullptr);
  media_session_.reset();
  rtsp_client_.reset();
  authenticator_.reset();
  video_subsession_ = nullptr;
  audio_subsession_ = nullptr;
  metadata_subsession_ = nullptr;
  CleanMedia();
}

void DovraRtspCommandHandler::CloseSession() {
  if (!rtsp_client_) return;
  state_ = SessionState::kNoSession;
  rtsp_session::UnregisterClient(rtsp_client_.get());
  media_session_.reset();
  rtsp_client_.reset();
  authenticator_.reset();
  video_subsession_ = nullptr;
  audio_subsession_ = nullptr;
  metadata_subsession_ = nullptr;
  CleanMedia();
}

void DovraRtspCommandHandler::CleanMedia() {
  for (std::unique_ptr<MediaSessionPacketHandler>* handler : {&video_handler_, &audio_handler_, &metadata_handler_}) {
    if (*handler) (*handler)->Reset();
    handler->reset();
  }
  subsession_iterator_.reset();
  // Storage that a set-up reserved is let go even where no handler was made for it.
  video_buffer_.Release();
  user_data_buffer_.Release();
  audio_buffer_.Release();
  metadata_buffer_.Release();
}
