// A media session: what DESCRIBE returned (the session description), and one subsession per usable media
// section of it.
//
// The session driver walks the subsessions with MediaSubsessionIterator, initiates the ones it wants (which
// makes their RTP source, RTCP instance and, over UDP, their socket pair), has the RTSP client SETUP each one,
// registers it with the transport so that the transport delivers its packets, and reads units from its
// readSource(). The session owns its subsessions (shared with the transport that delivers to them).
//
// Closing the session stops its subsessions: their sources are destroyed, so a subsession that the transport
// still holds answers rtpSource() and rtcpInstance() with null and delivers nothing more. Its
// parentSession() must not be used then. Single-threaded.
#ifndef CORVANE_PLATFORM_MEDIA_SESSION_MEDIA_SESSION_H_
#define CORVANE_PLATFORM_MEDIA_SESSION_MEDIA_SESSION_H_

#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/env/medium.h"
#include "platform/media/session/framed_source.h"
#include "platform/media/session/rtp_source.h"

namespace transport {
class BaseTransport;
class TransportMediaSession;
class TransportMediaSubsession;
}  // namespace transport

class MediaSession;

class MediaSubsession {
 public:
  virtual ~MediaSubsession();

  const char* mediumName() const;
  // The encoding name in upper case, as the session description names it or as its static payload type implies.
  const char* codecName() const;
  unsigned rtpTimestampFrequency() const;
  unsigned numChannels() const;
  // The value of a format parameter (a=fmtp) by name, letter case ignored; "" when absent.
  const char* attrVal_str(const char* name) const;
  // The fmtp "config" value, or null.
  const char* fmtp_config() const;
  // The a=control of its media section as written (relative or absolute); "" when it has none, and then the
  // session's aggregate control is its control URL. The RTSP client resolves it against its base URL.
  const char* controlPath() const;

  // Makes the RTP source, the RTCP instance and, when the transport does not stream over TCP, the UDP port
  // pair; a second call keeps what the first made. False when no pair can be bound or no depacketiser reads
  // the stream's format (the reason goes to the environment's text). The argument is not used. Over TCP
  // the RTCP instance sends its receiver reports with the transport's SendInterleaved on rtcpChannel(),
  // over UDP from the pair's RTCP socket.
  bool initiate(int use_special_rtp_offset = -1);
  FramedSource* readSource();
  transport::TransportRTPSource* rtpSource();
  transport::TransportRTCPInstance* rtcpInstance();

  // Normal play time of a presentation time: seconds since the start given by the PLAY reply's RTP-Info.
  // The presentation time is traced back to RTP time through the RTP source's newest timestamp mapping
  // (presentation times advance with RTP time at the clock rate), so
  //     npt = range start + (RTP time of the presentation time - RTP-Info rtptime) / clock rate,
  // the RTP difference followed across the timestamp's wrap. 0 while that cannot be known: before the PLAY
  // reply gave an rtptime for the stream, before its first unit, or without a clock rate.
  double getNormalPlayTime(const timeval& presentation_time) const;

  MediaSession& parentSession() const { return parent_; }

 protected:
  explicit MediaSubsession(MediaSession& parent);

 private:
  friend class MediaSession;
  friend class transport::TransportMediaSession;
  friend class transport::TransportMediaSubsession;
  MediaSession& parent_;
  struct State;
  std::unique_ptr<State> state_;
};

class MediaSession : public Medium {
 public:
  ~MediaSession() override;
  bool hasSubsessions() const;
  // The session-level a=control as written; "" when it has none (the base URL is then the aggregate).
  const char* controlPath() const { return control_.c_str(); }

 protected:
  explicit MediaSession(UsageEnvironment& env) : Medium(env) {}
  // Destroys the subsessions' sources and cuts them off from the transport; a subsession that the transport
  // still holds delivers nothing more.
  void StopSubsessions();
  friend class MediaSubsessionIterator;
  std::vector<std::shared_ptr<MediaSubsession>> subsessions_;
  std::string control_;
};

// Walks a session's subsessions in the order of the session description, then gives null.
class MediaSubsessionIterator {
 public:
  explicit MediaSubsessionIterator(const MediaSession& session) : session_(session) {}
  MediaSubsession* next();
  void reset() { index_ = 0; }

 private:
  const MediaSession& session_;
  std::size_t index_ = 0;
};

namespace transport {

class UdpSocketPair;

class TransportMediaSubsession : public MediaSubsession, public std::enable_shared_from_this<TransportMediaSubsession> {
 public:
  // The interleaved channels of its RTP and RTCP (from the SETUP reply, or chosen by the client).
  std::uint16_t rtpChannel() const;
  std::uint16_t rtcpChannel() const;
  // Hands the subsession to its session's transport, which delivers its packets from then on; over UDP it
  // also starts reading its socket pair.
  bool Register();
  // The UDP port pair made by initiate when the transport does not stream over TCP; null otherwise. The
  // RTSP client tells it where the camera is (SetCamera) when the SETUP reply names the camera's ports.
  UdpSocketPair* udpSocketPair();
  // The pair, opened now if initiate has not: a stream that nobody reads is still set up over UDP, and
  // SETUP needs its ports. Null when no pair can be bound.
  UdpSocketPair* OpenUdpSocketPair();

  // For the RTSP client. Its position k among the session's subsessions: SETUP asks for interleaved
  // channels 2k and 2k+1 until the reply names others.
  std::size_t sessionIndex() const;
  void SetInterleavedChannels(std::uint16_t rtp_channel, std::uint16_t rtcp_channel);
  void SetSessionId(const std::string& id);
  const char* sessionId() const;
  void SetSsrc(std::uint32_t ssrc);
  // The SSRC that the SETUP reply named, if it named one.
  std::optional<std::uint32_t> ssrc() const;
  // What a PLAY reply said about this stream: where normal play time starts, and the RTP-Info rtptime
  // (nothing when RTP-Info did not name this stream).
  void SetPlayInfo(double range_start, std::optional<std::uint32_t> rtptime);

 protected:
  using MediaSubsession::MediaSubsession;
};

class TransportMediaSession : public MediaSession {
 public:
  ~TransportMediaSession() override;
  // The session of the given description, or null when it cannot be read. A session may have no
  // subsession (the caller checks hasSubsessions).
  static TransportMediaSession* createNew(UsageEnvironment& env, std::shared_ptr<BaseTransport> transport,
                                          const char* sdp);
  BaseTransport& transport() const { return *transport_; }

 private:
  TransportMediaSession(UsageEnvironment& env, std::shared_ptr<BaseTransport> transport);
  std::shared_ptr<BaseTransport> transport_;
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_SESSION_MEDIA_SESSION_H_
