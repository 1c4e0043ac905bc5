// One RTSP session of the simulated camera: the stream it was set up for, its tracks with their transports,
// and, once it plays, the clips sent in real time. Pictures go out at the video clip's frame rate and audio
// in packets of 20 ms, both in a loop; RTP timestamps (90 kHz for video, 8 kHz for audio) and sequence
// numbers run on across the loop. Every session starts at the clips' beginning, which is a key picture.
//
// What cannot go out in time is left out, as a camera drops frames: a picture or audio packet more than
// kMaxLateness late, and everything while the connection holds more than kMaxQueuedBytes unsent. Video then
// resumes at the next key picture, so that what a client receives always decodes.
//
// Lives on the RTSP service's thread, owned by the connection that set it up.
#ifndef CORVANE_TOOLS_CAMERA_RTSP_SESSION_H_
#define CORVANE_TOOLS_CAMERA_RTSP_SESSION_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "camera/camera_events.h"
#include "camera/media_clips.h"
#include "camera/rtp_packets.h"
#include "camera/rtsp_paths.h"
#include "camera/rtsp_transport.h"
#include "camera/udp_pair.h"

namespace corvane::camera_sim {

class RtspSession {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kMaxLateness{500};
  static constexpr std::size_t kMaxQueuedBytes = 2 * 1024 * 1024;
  static constexpr std::uint32_t kAudioSamplesPerPacket = 160;  // 20 ms at 8 kHz

  struct Track {
    RtspTrack kind = RtspTrack::kVideo;
    RtpStream rtp;
    std::uint32_t first_timestamp = 0;
    RequestedTransport transport;
    std::unique_ptr<UdpPair> udp;  // over UDP; null when interleaved
  };

  RtspSession(std::string id, RtspStreamAddress address, MediaClips clips);

  const std::string& id() const { return id_; }
  const RtspStreamAddress& address() const { return address_; }
  bool playing() const { return playing_; }
  const Track* Find(RtspTrack kind) const;
  bool empty() const { return tracks_.empty(); }

  // A track set up; its SSRC, sequence and timestamp start at random values.
  const Track& Add(RtspTrack kind, RequestedTransport transport, std::unique_ptr<UdpPair> udp, std::mt19937& random);

  // From now on Send sends; a session that plays already goes on as it was.
  void Play(Clock::time_point now);
  // The RTP-Info value of the PLAY answer: each track's URL, its next sequence number and first timestamp.
  std::string RtpInfo(const std::string& stream_url) const;

  // Sends what is due at `now`, interleaved into `output` or over UDP, with the events in each picture's
  // header extension; `stalled` sends nothing. Returns when the next picture or packet is due.
  Clock::time_point Send(Clock::time_point now, const CameraEvents& events, std::string& output, bool stalled);

 private:
  Clock::time_point VideoDue(std::uint64_t picture) const;
  Clock::time_point AudioDue(std::uint64_t packet) const;
  void SendPicture(Track& track, std::uint64_t index, bool drop, const CameraEvents& events, std::string& output);
  void SendAudio(Track& track, std::uint64_t index, bool drop, std::string& output);
  void Deliver(const Track& track, const std::string& packet, std::string& output) const;

  std::string id_;
  RtspStreamAddress address_;
  MediaClips clips_;
  std::vector<Track> tracks_;
  bool playing_ = false;
  Clock::time_point start_;
  std::uint64_t next_picture_ = 0;  // counted from the start, across loops
  std::uint64_t next_audio_ = 0;
  bool awaiting_key_ = false;
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTSP_SESSION_H_
