// One RTSP session of the simulated camera: the stream it was set up for, its tracks with their transports,
// and, once it plays, the clips sent in real time. Pictures go out at the video clip's frame rate and audio
// in packets of 20 ms, both in a loop; RTP timestamps (90 kHz for video, 8 kHz for audio) and sequence
// numbers run on across the loop. Every session starts at the clips' beginning, which is a key picture.
//
// The frame header rides as the firmware puts it: in the current event block (event_block.h) of each
// picture's first packet, or in the older info struct (legacy_rtp.h) of every frame, audio included. The
// current firmware streams H.264; the older one H.264 or MPEG-4, as the stream's settings say.
//
// What cannot go out in time is left out, as a camera drops frames (picture_schedule.h): late pictures and
// audio packets, and everything while the connection holds more than kMaxQueuedBytes unsent. Video then
// resumes at the next key picture, so that what a client receives always decodes.
//
// Lives on the RTSP service's thread, owned by the connection that set it up.
#ifndef CORVANE_TOOLS_CAMERA_RTSP_SESSION_H_
#define CORVANE_TOOLS_CAMERA_RTSP_SESSION_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "camera/camera_events.h"
#include "camera/media_clips.h"
#include "camera/picture_schedule.h"
#include "camera/rtp_packets.h"
#include "camera/rtsp_paths.h"
#include "camera/rtsp_transport.h"
#include "camera/stream_codec.h"
#include "camera/udp_pair.h"

namespace corvane::camera_sim {

// Where the camera's frame header travels in its RTP.
enum class RtpFraming { kEventBlock, kInfoStruct };

class RtspSession {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kMaxLateness = PictureSchedule::kMaxLateness;
  static constexpr std::size_t kMaxQueuedBytes = PictureSchedule::kMaxQueuedBytes;
  static constexpr std::uint32_t kAudioSamplesPerPacket = 160;  // 20 ms at 8 kHz

  struct Track {
    RtspTrack kind = RtspTrack::kVideo;
    RtpStream rtp;
    std::uint32_t first_timestamp = 0;
    RequestedTransport transport;
    std::unique_ptr<UdpPair> udp;  // over UDP; null when interleaved
  };

  // The session's video is `codec` (H.264 with the event block; H.264 or MPEG-4 with the info struct), and
  // its clip must be among `clips`.
  RtspSession(std::string id, RtspStreamAddress address, MediaClips clips, RtpFraming framing, VideoCodec codec);

  const std::string& id() const { return id_; }
  const RtspStreamAddress& address() const { return address_; }
  bool playing() const { return playing_; }
  const Track* Find(RtspTrack kind) const;
  bool empty() const { return tracks_.empty(); }

  // A track set up; its SSRC, timestamp and (unless `first_sequence` is given) sequence start at random.
  const Track& Add(RtspTrack kind, RequestedTransport transport, std::unique_ptr<UdpPair> udp, std::mt19937& random,
                   std::optional<std::uint16_t> first_sequence);

  // From now on Send sends, with the clips' first picture due at `start`; a session that plays already goes
  // on as it was.
  void Play(Clock::time_point start);
  // The RTP-Info value of the PLAY answer: each track's URL, its next sequence number and first timestamp.
  std::string RtpInfo(const std::string& stream_url) const;

  // Sends what is due at `now`, interleaved into `output` or over UDP, with the events in each frame's
  // header; `stalled` sends nothing. While `corrupt` is set the next picture's frame header names no codec,
  // and `corrupt` is cleared. Returns when the next picture or packet is due.
  Clock::time_point Send(Clock::time_point now, const CameraEvents& events, std::string& output, bool stalled,
                         bool& corrupt);

  // The video pictures that fell due so far: sent, and dropped (picture_schedule.h).
  std::uint64_t pictures_sent() const { return video_.sent(); }
  std::uint64_t pictures_dropped() const { return video_.dropped(); }

 private:
  void SendPicture(Track& track, std::uint64_t index, const CameraEvents& events, bool& corrupt, std::string& output);
  void SendAudio(Track& track, std::uint64_t index, const CameraEvents& events, std::string& output);
  bool IsKey(std::uint64_t index) const;
  void Deliver(const Track& track, const std::string& packet, std::string& output) const;

  std::string id_;
  RtspStreamAddress address_;
  MediaClips clips_;
  RtpFraming framing_;
  VideoCodec codec_;
  std::vector<Track> tracks_;
  bool playing_ = false;
  PictureSchedule video_;
  PictureSchedule audio_;
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTSP_SESSION_H_
