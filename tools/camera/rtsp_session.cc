#include "camera/rtsp_session.h"

#include <algorithm>

#include "camera/event_block.h"
#include "camera/rtsp_message.h"

namespace corvane::camera_sim {
namespace {

constexpr std::uint64_t kVideoClockRate = 90000;
constexpr auto kAudioPacketDuration = std::chrono::milliseconds(20);

// count x unit x seconds / pictures without overflow in a long run: the whole seconds apart from the rest.
std::uint64_t Scaled(std::uint64_t count, std::uint64_t unit, FrameRate rate) {
  const std::uint64_t whole = count / rate.pictures;
  const std::uint64_t rest = count % rate.pictures;
  return whole * rate.seconds * unit + rest * rate.seconds * unit / rate.pictures;
}

EventBlockFrame FrameOf(const H264Picture& picture) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return {static_cast<std::uint32_t>(picture.annex_b_size), picture.type,
          static_cast<std::uint32_t>(milliseconds / 1000), static_cast<std::uint16_t>(milliseconds % 1000)};
}

}  // namespace

RtspSession::RtspSession(std::string id, RtspStreamAddress address, MediaClips clips)
    : id_(std::move(id)), address_(std::move(address)), clips_(std::move(clips)) {}

const RtspSession::Track* RtspSession::Find(RtspTrack kind) const {
  for (const Track& track : tracks_) {
    if (track.kind == kind) return &track;
  }
  return nullptr;
}

const RtspSession::Track& RtspSession::Add(RtspTrack kind, RequestedTransport transport, std::unique_ptr<UdpPair> udp,
                                           std::mt19937& random) {
  Track track;
  track.kind = kind;
  track.rtp.payload_type = kind == RtspTrack::kVideo ? kH264PayloadType : kPcmuPayloadType;
  track.rtp.ssrc = static_cast<std::uint32_t>(random());
  track.rtp.sequence = static_cast<std::uint16_t>(random());
  track.first_timestamp = static_cast<std::uint32_t>(random());
  track.transport = transport;
  track.udp = std::move(udp);
  tracks_.push_back(std::move(track));
  return tracks_.back();
}

void RtspSession::Play(Clock::time_point now) {
  if (playing_) return;
  playing_ = true;
  start_ = now;
}

std::string RtspSession::RtpInfo(const std::string& stream_url) const {
  std::string info;
  for (const Track& track : tracks_) {
    if (!info.empty()) info += ",";
    info += "url=" + stream_url + "/trackID=" + std::to_string(static_cast<int>(track.kind)) +
            ";seq=" + std::to_string(track.rtp.sequence) + ";rtptime=" + std::to_string(track.first_timestamp);
  }
  return info;
}

RtspSession::Clock::time_point RtspSession::VideoDue(std::uint64_t picture) const {
  return start_ + std::chrono::nanoseconds(Scaled(picture, 1'000'000'000, clips_.video->frame_rate));
}

RtspSession::Clock::time_point RtspSession::AudioDue(std::uint64_t packet) const {
  return start_ + packet * kAudioPacketDuration;
}

RtspSession::Clock::time_point RtspSession::Send(Clock::time_point now, const CameraEvents& events, std::string& output,
                                                 bool stalled) {
  Clock::time_point next = Clock::time_point::max();
  if (!playing_) return next;
  for (Track& track : tracks_) {
    const bool video = track.kind == RtspTrack::kVideo;
    std::uint64_t& index = video ? next_picture_ : next_audio_;
    for (Clock::time_point due = video ? VideoDue(index) : AudioDue(index); due <= now;
         due = video ? VideoDue(index) : AudioDue(index)) {
      const bool drop =
          stalled || now - due > kMaxLateness || (track.transport.interleaved && output.size() > kMaxQueuedBytes);
      if (video) {
        SendPicture(track, index, drop, events, output);
      } else {
        SendAudio(track, index, drop, output);
      }
      ++index;
    }
    next = std::min(next, video ? VideoDue(index) : AudioDue(index));
  }
  return next;
}

void RtspSession::SendPicture(Track& track, std::uint64_t index, bool drop, const CameraEvents& events,
                              std::string& output) {
  const H264Clip& clip = *clips_.video;
  const H264Picture& picture = clip.pictures[index % clip.pictures.size()];
  if (drop) {
    awaiting_key_ = true;
    return;
  }
  if (awaiting_key_ && !picture.key) return;
  awaiting_key_ = false;
  // The timestamp is the picture's presentation time: B pictures go out after the picture that follows them.
  const std::uint64_t presented = index - index % clip.pictures.size() + picture.presentation;
  const auto timestamp =
      static_cast<std::uint32_t>(track.first_timestamp + Scaled(presented, kVideoClockRate, clip.frame_rate));
  std::vector<std::string> packets;
  PacketizePicture(picture, timestamp, EventBlock(events, address_.channel, FrameOf(picture)), track.rtp, packets);
  for (const std::string& packet : packets) Deliver(track, packet, output);
}

void RtspSession::SendAudio(Track& track, std::uint64_t index, bool drop, std::string& output) {
  if (drop) return;
  const std::string& samples = *clips_.audio;
  std::string chunk;
  for (std::uint64_t at = index * kAudioSamplesPerPacket; chunk.size() < kAudioSamplesPerPacket;) {
    const std::size_t offset = at % samples.size();
    const std::size_t take = std::min<std::size_t>(kAudioSamplesPerPacket - chunk.size(), samples.size() - offset);
    chunk.append(samples, offset, take);
    at += take;
  }
  const auto timestamp = static_cast<std::uint32_t>(track.first_timestamp + index * kAudioSamplesPerPacket);
  Deliver(track, AudioPacket(chunk, timestamp, track.rtp), output);
}

void RtspSession::Deliver(const Track& track, const std::string& packet, std::string& output) const {
  if (track.transport.interleaved) {
    AppendInterleaved(output, track.transport.rtp_channel, packet);
  } else {
    track.udp->Send(packet);
  }
}

}  // namespace corvane::camera_sim
