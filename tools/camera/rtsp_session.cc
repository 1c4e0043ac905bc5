/*
 * Sends a session's clips as RTP in real time. Add gives every track its starting numbers, Play
 * sets one schedule for video and one for audio to the same start, and each call of Send lets the
 * schedules name the pictures and packets to go out by an index that runs on without end.
 * SendPicture and SendAudio find the place in the clip by remainder, build the frame header and
 * the packets, and pass them to Deliver. RtpInfo belongs before the first Send, while the next
 * sequence number is still that of the first packet.
 */
#include "camera/rtsp_session.h"

#include <algorithm>

#include "camera/event_block.h"
#include "camera/frame_header.h"
#include "camera/legacy_rtp.h"
#include "camera/rtsp_message.h"

namespace corvane::camera_sim {
namespace {

constexpr std::uint64_t kVideoClockRate = 90000;
constexpr FrameRate kAudioPacketRate{50, 1};  // 20 ms each

// H.264 NAL unit types of the two parameter sets, as HasUnit compares them.
constexpr std::uint8_t kSps = 7;
constexpr std::uint8_t kPps = 8;

// The type is the low five bits of a unit's first byte: 0x67 gives 7, 0x68 gives 8.
bool HasUnit(const H264Picture& picture, std::uint8_t type) {
  return std::any_of(picture.units.begin(), picture.units.end(),
                     [type](const std::string& unit) { return (static_cast<unsigned char>(unit[0]) & 0x1f) == type; });
}

// The older firmware sends the parameter sets before every key picture.
H264Picture WithParameterSets(const H264Picture& picture, const H264Clip& clip) {
  // A key picture that holds just one of the two sets gets both put in front, so a set may go out
  // twice.
  if (!picture.key || (HasUnit(picture, kSps) && HasUnit(picture, kPps))) return picture;
  H264Picture led = picture;
  led.units.insert(led.units.begin(), {clip.sps, clip.pps});
  // Each added unit counts with a four-byte Annex B start code: sets of 20 and 4 bytes add 32. The
  // frame header reports this size, so it has to grow with the units.
  led.annex_b_size += 8 + clip.sps.size() + clip.pps.size();
  return led;
}

}  // namespace

RtspSession::RtspSession(std::string id, RtspStreamAddress address, MediaClips clips, RtpFraming framing,
                         VideoCodec codec)
    : id_(std::move(id)), address_(std::move(address)), clips_(std::move(clips)), framing_(framing), codec_(codec) {}

// The pointer leads into tracks_, so a later Add can leave it dangling.
const RtspSession::Track* RtspSession::Find(RtspTrack kind) const {
  for (const Track& track : tracks_) {
    if (track.kind == kind) return &track;
  }
  return nullptr;
}

// Expects no track of that kind yet, since Send runs one schedule per kind; ask Find first. The
// reference returned holds until the next Add.
const RtspSession::Track& RtspSession::Add(RtspTrack kind, RequestedTransport transport, std::unique_ptr<UdpPair> udp,
                                           std::mt19937& random, std::optional<std::uint16_t> first_sequence) {
  Track track;
  track.kind = kind;
  track.rtp.payload_type = kind == RtspTrack::kAudio      ? kPcmuPayloadType
                           : codec_ == VideoCodec::kMpeg4 ? kMpeg4PayloadType
                                                          : kH264PayloadType;
  track.rtp.ssrc = static_cast<std::uint32_t>(random());
  track.rtp.sequence = static_cast<std::uint16_t>(random());
  // The random sequence is drawn even when it is replaced here, so the timestamp drawn next is the
  // same either way for a given generator state.
  if (first_sequence) track.rtp.sequence = *first_sequence;
  track.first_timestamp = static_cast<std::uint32_t>(random());
  track.transport = transport;
  track.udp = std::move(udp);
  tracks_.push_back(std::move(track));
  return tracks_.back();
}

void RtspSession::Play(Clock::time_point start) {
  if (playing_) return;
  playing_ = true;
  // Reads the clip of the session's codec alone; the other one may be absent.
  const FrameRate video_rate = codec_ == VideoCodec::kMpeg4 ? clips_.mpeg4->frame_rate : clips_.video->frame_rate;
  video_ = PictureSchedule(video_rate, start);
  audio_ = PictureSchedule(kAudioPacketRate, start);
}

// Joins the tracks with commas, in the order they were added, each as
// url=URL/trackID=N;seq=N;rtptime=N.
std::string RtspSession::RtpInfo(const std::string& stream_url) const {
  std::string info;
  for (const Track& track : tracks_) {
    if (!info.empty()) info += ",";
    info += "url=" + stream_url + "/trackID=" + std::to_string(static_cast<int>(track.kind)) +
            ";seq=" + std::to_string(track.rtp.sequence) + ";rtptime=" + std::to_string(track.first_timestamp);
  }
  return info;
}

// Lets the schedule find a key picture on any round of the loop: in a clip of 50 pictures, index
// 120 is picture 20. The clip must not be empty.
bool RtspSession::IsKey(std::uint64_t index) const {
  if (codec_ == VideoCodec::kMpeg4) return clips_.mpeg4->pictures[index % clips_.mpeg4->pictures.size()].key;
  return clips_.video->pictures[index % clips_.video->pictures.size()].key;
}

RtspSession::Clock::time_point RtspSession::Send(Clock::time_point now, const CameraEvents& events, std::string& output,
                                                 bool stalled, bool& corrupt) {
  // The value returned when nothing will fall due: before Play, or without tracks.
  Clock::time_point next = Clock::time_point::max();
  if (!playing_) return next;
  for (Track& track : tracks_) {
    // Asked through a reference to `output`, so what one track has just queued counts for the
    // next. The queue limit does not hold back UDP tracks, whose packets never enter `output`.
    const auto hold = [&] { return stalled || (track.transport.interleaved && output.size() > kMaxQueuedBytes); };
    if (track.kind == RtspTrack::kVideo) {
      next = std::min(next, video_.Run(
                                now, hold, [this](std::uint64_t index) { return IsKey(index); },
                                [&](std::uint64_t index) { SendPicture(track, index, events, corrupt, output); }));
    } else {
      // Any audio packet can be decoded by itself, so each counts as a key and sound can resume at
      // the next one.
      next = std::min(next, audio_.Run(
                                now, hold, [](std::uint64_t) { return true; },
                                [&](std::uint64_t index) { SendAudio(track, index, events, output); }));
    }
  }
  return next;
}

void RtspSession::SendPicture(Track& track, std::uint64_t index, const CameraEvents& events, bool& corrupt,
                              std::string& output) {
  std::vector<std::string> packets;
  const FrameTime time = WallClockNow();
  const std::string_view tag = corrupt && framing_ == RtpFraming::kInfoStruct ? kCorruptTag : std::string_view();
  // Cleared once a picture has taken the mark, so one request spoils one picture. With the event
  // block the flag stays as it was.
  if (!tag.empty()) corrupt = false;
  if (codec_ == VideoCodec::kMpeg4) {
    const Mpeg4Clip& clip = *clips_.mpeg4;
    const Mpeg4Picture& picture = clip.pictures[index % clip.pictures.size()];
    // The timestamp is the picture's presentation time: B pictures go out after the picture that follows them.
    const std::uint64_t presented = index - index % clip.pictures.size() + picture.presentation;
    // In a clip of 12 pictures, index 14 is picture 2; if that is presented fifth (presentation
    // 4), `presented` is 14 - 2 + 4 = 16. The cast lets the sum wrap at 32 bits, as RTP timestamps
    // do.
    const auto timestamp = static_cast<std::uint32_t>(track.first_timestamp + video_.Ticks(presented, kVideoClockRate));
    const FrameHeaderFields fields{tag.empty() ? kMpeg4Tag : tag, picture.type,
                                   static_cast<std::uint32_t>(picture.bytes.size()), time};
    PacketizeBytes(picture.bytes, timestamp, InfoStructExtension(VideoFrameHeader(events, address_.channel, fields)),
                   track.rtp, packets);
  } else {
    const H264Clip& clip = *clips_.video;
    const H264Picture& picture = clip.pictures[index % clip.pictures.size()];
    const std::uint64_t presented = index - index % clip.pictures.size() + picture.presentation;
    const auto timestamp = static_cast<std::uint32_t>(track.first_timestamp + video_.Ticks(presented, kVideoClockRate));
    if (framing_ == RtpFraming::kEventBlock) {
      const EventBlockFrame frame{static_cast<std::uint32_t>(picture.annex_b_size), picture.type, time.seconds,
                                  time.milliseconds};
      PacketizePicture(picture, timestamp, EventBlock(events, address_.channel, frame), track.rtp, packets);
    } else {
      // Header fields come from `led`, not `picture`, so that the size covers the parameter sets
      // put in front.
      const H264Picture led = WithParameterSets(picture, clip);
      const FrameHeaderFields fields{tag.empty() ? kH264Tag : tag, led.type,
                                     static_cast<std::uint32_t>(led.annex_b_size), time};
      PacketizePicture(led, timestamp, InfoStructExtension(VideoFrameHeader(events, address_.channel, fields)),
                       track.rtp, packets);
    }
  }
  for (const std::string& packet : packets) Deliver(track, packet, output);
}

void RtspSession::SendAudio(Track& track, std::uint64_t index, const CameraEvents& events, std::string& output) {
  const std::string& samples = *clips_.audio;
  std::string chunk;
  // A packet may run over the clip's end: with 400 samples, index 2 starts at 320, takes the last
  // 80 and then 80 from the beginning. The clip must hold at least one sample, or the remainder
  // divides by zero.
  for (std::uint64_t at = index * kAudioSamplesPerPacket; chunk.size() < kAudioSamplesPerPacket;) {
    const std::size_t offset = at % samples.size();
    const std::size_t take = std::min<std::size_t>(kAudioSamplesPerPacket - chunk.size(), samples.size() - offset);
    chunk.append(samples, offset, take);
    at += take;
  }
  // Follows the index and not the number of packets sent, so packets left out show as a gap in
  // time.
  const auto timestamp = static_cast<std::uint32_t>(track.first_timestamp + index * kAudioSamplesPerPacket);
  if (framing_ == RtpFraming::kEventBlock) {
    Deliver(track, AudioPacket(chunk, timestamp, track.rtp), output);
    return;
  }
  const std::string header =
      AudioFrameHeader(events, {kPcmuTag, PictureType::kI, static_cast<std::uint32_t>(chunk.size()), WallClockNow()});
  Deliver(track, AudioPacket(chunk, timestamp, track.rtp, InfoStructExtension(header), true), output);
}

// Interleaved packets only join `output`, which the caller has to write; UDP packets leave at once
// and need the track's `udp` to be set.
void RtspSession::Deliver(const Track& track, const std::string& packet, std::string& output) const {
  if (track.transport.interleaved) {
    AppendInterleaved(output, track.transport.rtp_channel, packet);
  } else {
    track.udp->Send(packet);
  }
}

}  // namespace corvane::camera_sim
