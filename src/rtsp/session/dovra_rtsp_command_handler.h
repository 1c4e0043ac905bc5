// DovraRtspCommandHandler: the RTSP client session of one camera stream, on the media library of
// platform/media.
//
// It connects through the transport that the stream URI's scheme selects, sends OPTIONS and DESCRIBE, one
// SETUP for each subsession it takes (at most one video, one audio and one metadata subsession), then PLAY;
// it feeds every received payload through the packet handler of its codec and hands whole frames to the
// subclass's frame operations, and keeps one last-error record that its owner drains after every pass.
//
//   state   0 no session ── Start ──> 4 OPTIONS sent ──> 5 DESCRIBE sent ──> 6 SETUP sent ... ──> 7 PLAY sent
//           transport status 0 ──> 1;  status 2 ──> 3, then the next PrepareSelect: 4 (pending requests sent
//           again) or 9 (nothing pending), and 9 is closed by the pass after that (0).
//
// Who owns what: the driver owns its scheduler and environment, the four media buffers, the RTSP client, the
// media session, the authenticator, the subsession iterator and the packet handlers. The transport is shared
// with the RTSP client. Frames lie at the start of the video or audio buffer when a frame operation runs and
// are the subclass's to read only until it returns.
//
// Thread: everything runs on the processing-loop thread. The owner pumps the driver once per pass of its
// select loop, PrepareSelect before select and HandleSelect after it; every RTSP reply, transport callback
// and frame callback runs inside HandleSelect. Nothing here makes a thread or blocks. A reply handler may end
// the session from inside its callback; reply handlers find their driver through a process-wide registry of
// RTSP clients and touch nothing once the client is no longer registered.
#ifndef CORVANE_RTSP_SESSION_DOVRA_RTSP_COMMAND_HANDLER_H_
#define CORVANE_RTSP_SESSION_DOVRA_RTSP_COMMAND_HANDLER_H_

#include <sys/select.h>
#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "network/uri/ko_content_stream_uri.h"
#include "platform/media/session/framed_source.h"
#include "platform/media/transport/transport.h"
#include "rtsp/handlers/packet_handler.h"
#include "rtsp/media/media_buffer.h"

class Authenticator;
class BasicUsageEnvironment;
class FdSetTaskScheduler;
class Medium;
class MediaSubsession;
class MediaSubsessionIterator;

namespace transport {
class TransportMediaSession;
class TransportRTSPClient;
}  // namespace transport

// The driver's states; the numbers are those its owner's diagnostics show (2 and 8 do not occur).
enum class SessionState : std::uint32_t {
  kNoSession = 0,
  kTransportRetrying = 1,  // the transport reported status 0
  kTransportBack = 3,      // the transport reported status 2: the next PrepareSelect resumes or finishes
  kOptionsSent = 4,        // OPTIONS sent, or the pending requests sent again
  kDescribeSent = 5,
  kSetupSent = 6,
  kPlaySent = 7,  // frames reach the subclass only in this state
  kFinished = 9,  // the next PrepareSelect closes the session
};

// The one-slot report that the owner drains after each pass: each report overwrites the previous one.
struct SessionError {
  std::uint32_t code = 0;  // 0: nothing to report
  std::string text;
};

class DovraRtspCommandHandler {
 public:
  // Report codes of the driver's own; every other non-zero code is a reply's result code, a transport's
  // code, or kSubsessionInitFailed.
  static constexpr std::uint32_t kVideoBufferSized = 2002;  // warning
  static constexpr std::uint32_t kPayloadCut = 2003;        // warning
  static constexpr std::uint32_t kEmptyPayload = 2004;      // warning
  static constexpr std::uint32_t kSetupUnsupportedTransport = 461;
  static constexpr std::uint32_t kSubsessionInitFailed = static_cast<std::uint32_t>(-1);

  // Warnings are 2001 to 2004; every other non-zero code (negative ones included) is an error.
  static bool IsWarningCode(std::uint32_t code);
  static bool IsErrorCode(std::uint32_t code);

  // Builds the four buffers (without storage), the scheduler and the environment; the stream URI starts
  // cleared. The owner fills the URI and its settings before Open.
  DovraRtspCommandHandler(std::uint32_t device_number, std::uint32_t channel, std::uint32_t stream_index);
  // Tears the session down (Teardown), then ends the environment and the scheduler.
  virtual ~DovraRtspCommandHandler();
  DovraRtspCommandHandler(const DovraRtspCommandHandler&) = delete;
  DovraRtspCommandHandler& operator=(const DovraRtspCommandHandler&) = delete;

  // The operations a subclass may override, in this order.

  // Set-up skips a subsession refused here; every subsession is accepted by default.
  virtual bool AcceptSubsession(MediaSubsession& subsession);
  // Supplementary data (SEI, MPEG-4 user data) of a payload that finished no frame; dropped by default.
  virtual void OnUserData(const std::uint8_t* data, std::uint32_t length, timeval time);
  // One metadata payload; dropped by default.
  virtual void OnMetadata(const std::uint8_t* data, std::uint32_t length, timeval time);
  // The RTP header extension of a video unit, from its 4-byte header on, when the extension-data flag is
  // set; returns the bytes used (by default all of them).
  virtual std::uint32_t OnExtensionData(std::uint8_t* data, std::uint32_t length, std::uint16_t word);
  // The configured picture size, which sizes the video buffer; below 1 means 1920 x 1080.
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  // The transports' error callback: a 404 makes every later Connect use plain RTSP on port 554; the code is
  // recorded with the transport's name as the step.
  virtual void OnTransportError(int code, const std::string& text);
  // The transports' status callback: while a session exists, status 2 moves to state 3 and status 0 to
  // state 1; a transport left over from an ended session moves nothing.
  virtual void OnConnectionStatus(transport::EConnectionStatus status, transport::EConnectionErrorCode error);
  // True when more than `seconds` have passed since the last activity (Start, a status report, a reply).
  virtual bool IsIdleFor(std::int64_t seconds);
  // Before select: in state 3 resumes (Start), in state 9 closes, adding nothing (-1), and when the session
  // ended meanwhile goes back to 0; otherwise adds the library's sockets and returns the highest
  // descriptor, or -1.
  virtual int PrepareSelect(fd_set* read, fd_set* write, fd_set* except);
  // After select: runs the library's ready handlers and due tasks, and with them every callback. Returns 0.
  virtual int HandleSelect(fd_set* read, fd_set* write, fd_set* except);
  // A whole video frame of `length` bytes at the start of video_buffer(), in state 7 only. The flags are 0.
  virtual void OnVideoFrame(std::uint32_t length, std::uint8_t frame_type, std::uint32_t codec, std::uint32_t flags,
                            timeval presentation) = 0;
  // A whole audio frame of `length` bytes at the start of audio_buffer(), in state 7 only.
  virtual void OnAudioFrame(std::uint32_t length, std::uint32_t codec, timeval presentation) = 0;
  // The library's second time of a delivered video frame, when it has one.
  virtual void OnFrameInfo(timeval presentation, timeval second, std::uint8_t frame_flags) = 0;
  // The packet handler of the subsession's codec name, or null when there is none for it.
  virtual std::unique_ptr<MediaSessionPacketHandler> CreatePacketHandler(MediaSubsession& subsession);
  // After each successful OPTIONS, DESCRIBE, SETUP and PLAY reply; nothing by default.
  virtual void OnResponseOk();

  // Starts a session: Start, then the keep-alive clock and the media clock bases start afresh.
  void Open();
  // Connects and sends OPTIONS; in state 3 sends the pending requests again (4) or finishes (9). On a live
  // session (a client, state neither 3 nor 9) it ends the session instead.
  void Start();
  // Ends the session the way the owner's disconnect does: Teardown.
  void ResetSession();
  // Sends TEARDOWN (when a media session exists) and closes everything; the state stays.
  void Teardown();
  // Closes everything without a TEARDOWN; state 0.
  void CloseSession();
  // Deletes the packet handlers and the subsession iterator and releases the buffers' storage.
  void CleanMedia();

  // What the owner reads.
  bool HasSession() const { return rtsp_client_ != nullptr; }
  SessionState state() const { return state_; }
  MediaSubsession* video_subsession() const { return video_subsession_; }
  MediaSubsession* audio_subsession() const { return audio_subsession_; }
  MediaSubsession* metadata_subsession() const { return metadata_subsession_; }
  MediaBuffer& video_buffer() { return video_buffer_; }
  MediaBuffer& audio_buffer() { return audio_buffer_; }
  MediaBuffer& metadata_buffer() { return metadata_buffer_; }
  MediaBuffer& user_data_buffer() { return user_data_buffer_; }
  const SessionError& last_error() const { return last_error_; }
  // The record as it stands, leaving it empty (code 0, no text).
  SessionError TakeLastError();
  std::uint32_t device_number() const { return device_number_; }
  std::uint32_t channel() const { return channel_; }
  std::uint32_t stream_index() const { return stream_index_; }

  // What the owner sets before Open.
  transport::ContentStreamFragmentUri& stream_uri() { return stream_uri_; }
  const transport::ContentStreamFragmentUri& stream_uri() const { return stream_uri_; }
  // Sent as the User-Agent of every request; empty sends the library's own.
  void SetUserAgent(std::string text) { user_agent_ = std::move(text); }
  const std::string& user_agent() const { return user_agent_; }
  // No audio subsession is set up. A failed audio set-up sets it too; nothing clears it.
  void SetSkipAudio(bool skip) { skip_audio_ = skip; }
  bool skip_audio() const { return skip_audio_; }
  // Hands the video stream's RTP header extensions to OnExtensionData.
  void SetExtensionData(bool on) { extension_data_ = on; }
  bool extension_data() const { return extension_data_; }
  // Peer and host verification of the HTTPS tunnel; on unless the owner turns it off.
  void SetTlsVerification(bool verify) { verify_tls_ = verify; }
  bool tls_verification() const { return verify_tls_; }

 protected:
  // Stores the report: "step: detail", or "step error code N" when there is no detail.
  void SetLastError(std::uint32_t code, const char* step, const char* detail);

  // The driver whose RTSP client this is, or null once the client has been let go (or was never one).
  static DovraRtspCommandHandler* RegisteredDriver(const transport::TransportRTSPClient* client);

  // The reply handlers given to the library (plain functions: they get the client only). Each frees the
  // text on every path and touches nothing when the client is not registered.
  static void OnOptionsResponse(transport::TransportRTSPClient* client, int code, char* text);
  static void OnDescribeResponse(transport::TransportRTSPClient* client, int code, char* text);
  static void OnSetupResponse(transport::TransportRTSPClient* client, int code, char* text);
  static void OnPlayResponse(transport::TransportRTSPClient* client, int code, char* text);
  static void OnTeardownResponse(transport::TransportRTSPClient* client, int code, char* text);

  // Camera presentation time to wall-clock milliseconds since 0001-01-01 (pt::datetime): follows the camera's
  // clock while it stays within 60999 ms of the local clock, and re-anchors to the local clock otherwise.
  // `time` becomes the Unix time of the result.
  std::int64_t ToMediaClock(timeval& time);

  // For subclasses that look inside (diagnostics, tests).
  transport::TransportRTSPClient* rtsp_client() const { return rtsp_client_.get(); }
  transport::TransportMediaSession* media_session() const { return media_session_.get(); }
  const std::shared_ptr<transport::BaseTransport>& session_transport() const { return transport_; }
  MediaSessionPacketHandler* video_handler() const { return video_handler_.get(); }
  MediaSessionPacketHandler* audio_handler() const { return audio_handler_.get(); }
  MediaSessionPacketHandler* metadata_handler() const { return metadata_handler_.get(); }
  bool uses_404_fallback() const { return use_404_fallback_; }
  std::int64_t media_clock_offset_ms() const { return media_clock_offset_ms_; }
  std::uint32_t video_buffer_request() const { return video_buffer_request_; }

 private:
  struct MediumCloser {
    void operator()(Medium* medium) const;
  };
  struct EnvironmentReclaimer {
    void operator()(BasicUsageEnvironment* environment) const;
  };
  // The first presentation time of one stream.
  struct ClockBase {
    timeval time{};
    double seconds = 0;
    bool IsZero() const { return time.tv_sec == 0 && time.tv_usec == 0; }
  };
  enum class Stream { kVideo, kAudio, kMetadata };

  // The reply-handler pattern: the driver of a registered client, its activity stamped; null otherwise.
  static DovraRtspCommandHandler* DriverOfReply(transport::TransportRTSPClient* client);

  // Connect (session_connect.cc).
  void ResetState();
  void Connect();
  std::shared_ptr<transport::BaseTransport> MakeTransport(const transport::ContentStreamFragmentUri& uri,
                                                          std::shared_ptr<transport::Options> options);
  void SendDescribe();
  void TakeDescription(const char* sdp);
  void StampActivity();

  // Set-up and PLAY (subsession_setup.cc). Each SetUp takes the subsession for its kind and says whether
  // its SETUP goes out now (false: the walk goes on to the next subsession).
  void HandleRtspSetupState();
  bool SetUpVideo(MediaSubsession& subsession);
  bool SetUpAudio(MediaSubsession& subsession);
  bool SetUpMetadata(MediaSubsession& subsession);
  void SendSetup(MediaSubsession& subsession);
  void StartStreams();
  void SendPlay();

  // Frame reception (frame_reception.cc).
  static void ClientDataProc(void* client_data, unsigned frame_size, unsigned truncated, timeval presentation,
                             unsigned duration_us, timeval second, ext::FrameFlags flags);
  static void ClientAudioDataProc(void* client_data, unsigned frame_size, unsigned truncated, timeval presentation,
                                  unsigned duration_us, timeval second, ext::FrameFlags flags);
  static void ClientMetaDataProc(void* client_data, unsigned frame_size, unsigned truncated, timeval presentation,
                                 unsigned duration_us, timeval second, ext::FrameFlags flags);
  static void OnSourceClosed(void* client_data);
  static unsigned ExtensionDataThunk(void* client_data, std::uint8_t* data, unsigned length, std::uint16_t word);
  void OnVideoPayload(unsigned frame_size, unsigned truncated, timeval presentation, timeval second,
                      ext::FrameFlags flags);
  void ProcessVideo(VideoMediaSessionPacketHandler& video, unsigned frame_size, timeval presentation, timeval second,
                    ext::FrameFlags flags);
  void OnAudioPayload(unsigned frame_size, unsigned truncated, timeval presentation);
  void OnMetadataPayload(unsigned frame_size, unsigned truncated, timeval presentation);
  std::int64_t ToWallClock(Stream stream, timeval& working);
  void GrowForCutPayload(Stream stream, const char* step, unsigned frame_size, unsigned truncated);
  void ReadNext(Stream stream);
  void CheckKeepAlive();
  void SendKeepAlive();

  bool use_404_fallback_ = false;  // set by a transport's 404; only construction clears it
  std::uint32_t device_number_;
  std::uint32_t channel_;
  std::uint32_t stream_index_;
  std::unique_ptr<MediaSessionPacketHandler> video_handler_;
  std::unique_ptr<MediaSessionPacketHandler> audio_handler_;
  std::unique_ptr<MediaSessionPacketHandler> metadata_handler_;
  std::uint32_t video_buffer_request_ = 0;
  std::int64_t last_keep_alive_s_ = 0;  // wall-clock seconds
  std::int64_t last_activity_ns_ = 0;   // wall-clock nanoseconds
  transport::ContentStreamFragmentUri stream_uri_;
  std::shared_ptr<transport::BaseTransport> transport_;
  std::unique_ptr<FdSetTaskScheduler> scheduler_;
  std::unique_ptr<BasicUsageEnvironment, EnvironmentReclaimer> environment_;
  std::unique_ptr<transport::TransportMediaSession, MediumCloser> media_session_;
  std::unique_ptr<transport::TransportRTSPClient, MediumCloser> rtsp_client_;
  MediaSubsession* video_subsession_ = nullptr;
  MediaSubsession* audio_subsession_ = nullptr;
  MediaSubsession* metadata_subsession_ = nullptr;
  std::unique_ptr<Authenticator> authenticator_;
  std::unique_ptr<MediaSubsessionIterator> subsession_iterator_;
  MediaBuffer video_buffer_;
  MediaBuffer audio_buffer_;
  MediaBuffer metadata_buffer_;
  MediaBuffer user_data_buffer_;
  bool verify_tls_ = true;
  bool video_set_up_ = false;
  bool audio_set_up_ = false;
  bool metadata_set_up_ = false;
  SessionError last_error_;
  ClockBase video_clock_base_;
  ClockBase audio_clock_base_;
  ClockBase metadata_clock_base_;
  std::int64_t media_clock_offset_ms_ = 0;  // kept across sessions
  SessionState state_ = SessionState::kNoSession;
  std::string user_agent_;
  bool skip_audio_ = false;
  bool skip_metadata_ = false;
  bool extension_data_ = false;
  // Expires with the driver: the transport's callbacks, which may outlive it in a transport still
  // referenced elsewhere, check it first.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

#endif  // CORVANE_RTSP_SESSION_DOVRA_RTSP_COMMAND_HANDLER_H_
