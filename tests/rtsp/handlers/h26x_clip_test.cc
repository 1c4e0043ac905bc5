// Clips made by FFmpeg's H.264 and H.265 encoders, with B pictures, fed to the handlers one NAL unit at a time;
// FFmpeg then decodes what the handlers handed over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rtsp/handlers/h264_packet_handler.h"
#include "rtsp/handlers/h265_packet_handler.h"
#include "rtsp/handlers/nal_units.h"
#include "support/child_process.h"

namespace corvane::video_test {
namespace {

using test::CommandResult;
using test::FindOnPath;
using test::RunCommand;

constexpr int kPictures = 16;

struct Codec {
  const char* name;
  const char* format;  // FFmpeg's raw stream format
  std::vector<std::string> encode;
  std::unique_ptr<VideoMediaSessionPacketHandler> (*make)(HandlerBench& bench);
  bool (*is_vcl)(const Bytes& unit);
};

// Splits an Annex B stream at each 00 00 01. With 00 00 00 01 A 00 00 00 01 B the first match is
// at index 1 and the next at 6, giving A 00, which the trimming below turns into A; B runs to the
// end. Bytes before the first start code are dropped.
std::vector<Bytes> NalUnits(const std::string& stream) {
  std::vector<Bytes> units;
  std::size_t start = std::string::npos;
  // Written as a sum because size() - 3 would wrap around for a stream under three bytes.
  for (std::size_t i = 0; i + 3 <= stream.size(); ++i) {
    if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
    if (start != std::string::npos) units.emplace_back(stream.begin() + start, stream.begin() + i);
    start = i + 3;
    // Together with the loop's own step this lands on the first byte of the unit.
    i += 2;
  }
  if (start != std::string::npos) units.emplace_back(stream.begin() + start, stream.end());
  for (Bytes& unit : units) {
    while (!unit.empty() && unit.back() == 0) unit.pop_back();  // the next start code's leading zero
  }
  return units;
}

std::vector<Bytes> VclUnits(const Codec& codec, const std::vector<Bytes>& units) {
  std::vector<Bytes> vcl;
  for (const Bytes& unit : units) {
    if (codec.is_vcl(unit)) vcl.push_back(unit);
  }
  return vcl;
}

// The two is_vcl tests differ since H.264 keeps the NAL type in the low five bits of the header
// byte, with 1 to 5 for slices, while H.265 keeps it in bits 1 to 6, with slice types below 32.
// Both encoders are asked for B pictures, as the check for frame type 3 needs them.
const Codec kCodecs[] = {
    {"H.264",
     "h264",
     {"-c:v", "libx264", "-bf", "2", "-g", "6", "-pix_fmt", "yuv420p"},
     [](HandlerBench& bench) -> std::unique_ptr<VideoMediaSessionPacketHandler> {
       return std::make_unique<H264PacketHandler>(&bench.video, &bench.user_data);
     },
     [](const Bytes& unit) { return !unit.empty() && (unit[0] & 0x1F) >= 1 && (unit[0] & 0x1F) <= 5; }},
    {"H.265",
     "hevc",
     {"-c:v", "libx265", "-x265-params", "bframes=2:keyint=6:min-keyint=6:log-level=error", "-pix_fmt", "yuv420p"},
     [](HandlerBench& bench) -> std::unique_ptr<VideoMediaSessionPacketHandler> {
       return std::make_unique<ipcam::H265PacketHandler>(&bench.video, &bench.user_data);
     },
     [](const Bytes& unit) { return !unit.empty() && ((unit[0] >> 1) & 0x3F) < 32; }},
};

TEST(H26xClipTest, WhatTheHandlersHandOverDecodes) {
  if (FindOnPath("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  for (const Codec& codec : kCodecs) {
    SCOPED_TRACE(codec.name);
    std::vector<std::string> encode = {
        "ffmpeg",    "-hide_banner",           "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10",
        "-frames:v", std::to_string(kPictures)};
    encode.insert(encode.end(), codec.encode.begin(), codec.encode.end());
    encode.insert(encode.end(), {"-f", codec.format, "pipe:1"});
    const CommandResult clip = RunCommand(encode);
    ASSERT_TRUE(clip.ok()) << clip.err;

    const std::vector<Bytes> units = NalUnits(clip.out);
    const std::vector<Bytes> source_vcl = VclUnits(codec, units);
    // The comparisons by index further down rely on this: unit i is picture i.
    ASSERT_EQ(source_vcl.size(), static_cast<std::size_t>(kPictures));  // one slice a picture

    HandlerBench bench;
    const std::unique_ptr<VideoMediaSessionPacketHandler> handler = codec.make(bench);
    std::string handed_over;
    std::vector<std::uint8_t> frame_types;
    std::uint64_t time = 1000;
    for (const Bytes& unit : units) {
      // Only a slice moves the clock, so parameter sets and SEI in front of it still carry the
      // time of the picture before.
      if (codec.is_vcl(unit)) time += 100;
      const std::optional<Bytes> frame = bench.Feed(*handler, unit, time);
      if (!frame) continue;
      ASSERT_TRUE(handler->key_frame_seen());
      handed_over.append(frame->begin(), frame->end());
      frame_types.push_back(handler->GetFrameType());
    }

    // The last picture is never finished, and once B pictures appear one more is held back.
    ASSERT_EQ(frame_types.size(), static_cast<std::size_t>(kPictures - 2));
    EXPECT_EQ(frame_types.front(), 1);
    // Type 3 is a B picture; without one the delay counted above would not come about.
    EXPECT_NE(std::count(frame_types.begin(), frame_types.end(), 3), 0);

    // The pictures went out whole and in decode order.
    const std::vector<Bytes> out_vcl = VclUnits(codec, NalUnits(handed_over));
    ASSERT_EQ(out_vcl.size(), frame_types.size());
    for (std::size_t i = 0; i < out_vcl.size(); ++i) EXPECT_EQ(out_vcl[i], source_vcl[i]) << i;

    // The two pictures held back are the last in decode order, so nothing handed over can refer to
    // them and the shortened stream must still decode.
    const CommandResult decoded = RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", codec.format, "-i",
                                              "pipe:0", "-f", "framecrc", "pipe:1"},
                                             handed_over);
    ASSERT_TRUE(decoded.ok()) << decoded.err;
    // At this log level FFmpeg writes only errors here, and it can meet some and still exit with
    // success.
    EXPECT_EQ(decoded.err, "");
    int frames = 0;
    for (std::size_t at = 0; at < decoded.out.size();) {
      const std::size_t end = decoded.out.find('\n', at);
      // framecrc prints one line per decoded frame; the lines beginning with # are its header.
      if (decoded.out[at] != '#') ++frames;
      at = end == std::string::npos ? decoded.out.size() : end + 1;
    }
    EXPECT_EQ(frames, kPictures - 2);
  }
}

}  // namespace
}  // namespace corvane::video_test
