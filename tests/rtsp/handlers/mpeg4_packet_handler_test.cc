/*
 * Drives Mpeg4PacketHandler with small hand-made MPEG-4 Visual payloads and with a real FFmpeg
 * stream, and compares the frames it hands over byte for byte. Configuration enters either as
 * hexadecimal text through SetConfig or inside the payloads, and the handler puts the stored bytes
 * in front of I-VOPs that arrive without them. The Handler fixture ties the steps together: a
 * payload is loaded into the video buffer, processed in place, and the resulting frame is read
 * back from the start of that same buffer. Handler state carries over from payload to payload, so
 * the order of Process calls matters within a test, while each table case starts with a new
 * fixture.
 */
#include "rtsp/handlers/mpeg4_packet_handler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "rtsp/codecs/mpeg4_vol_writer.h"
#include "rtsp/handlers/handler_test_util.h"
#include "support/child_process.h"

namespace corvane::test {
namespace {

constexpr std::uint64_t kTime = 1700000000123;

// The pieces of a stream. vop_coding_type is the top two bits of the byte after the VOP start code.
const Bytes kVisualObjectSequence = Hex("00 00 01 b0 01 00 00 01 b5 09");
const Bytes kVideoObject = Hex("00 00 01 00");
const Bytes kGroupOfVop = Hex("00 00 01 b3 00 10 07");
// The byte after the start code, 0x10, has 00 as its top two bits: coding type 0, reported as
// frame type 1. The VOPs below carry 0x50, 0x90 and 0xd0, which give coding types 1, 2 and 3 and
// frame types 2, 3 and 4.
const Bytes kIVop = Hex("00 00 01 b6 10 60 b1 82");
const Bytes kPVop = Hex("00 00 01 b6 50 f0 0d");
const Bytes kBVop = Hex("00 00 01 b6 90 aa");
const Bytes kSVop = Hex("00 00 01 b6 d0 bb");
const Bytes kLayer = VolHeader({});
const Bytes kConfiguration = kVisualObjectSequence + kVideoObject + kLayer;

// Writes each byte as two hexadecimal digits, high half first, the form SetConfig reads: 0xb0
// becomes "B0".
std::string ConfigText(const Bytes& bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    const char digits[] = "0123456789ABCDEF";
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// The buffers are declared before the handler because it is built from raw pointers to them.
// Members are destroyed in reverse order, so the handler goes first and never outlives its
// buffers.
struct Handler {
  std::unique_ptr<MediaBuffer> video = MakeVideoBuffer();
  std::unique_ptr<MediaBuffer> user_data = MakeUserDataBuffer();
  Mpeg4PacketHandler handler{video.get(), user_data.get()};

  // An empty configuration leaves SetConfig uncalled, which stands for a stream whose SDP has
  // none.
  explicit Handler(const Bytes& config = {}) {
    if (!config.empty()) {
      const std::string text = ConfigText(config);
      handler.SetConfig(text.c_str(), static_cast<std::uint32_t>(text.size()));
    }
  }
  // The frame handed over for the payload, empty for none.
  Bytes Process(const Bytes& payload, std::uint64_t time = kTime) {
    // ProcessPacket takes the length of the loaded payload and returns the length of the frame,
    // which may be longer when the configuration was put in front. A result of 0 means nothing was
    // handed over.
    return Head(*video, handler.ProcessPacket(Load(*video, payload), time));
  }
};

TEST(Mpeg4PacketHandlerTest, EachStartCodeIsHandledAsItsHeaderRequires) {
  // The sequence header takes 10 bytes, so with 1020 filler bytes the VOP start code lies at
  // offset 1030, outside the 1024 bytes that are searched for it. The whole payload, VOP included,
  // is then taken as configuration.
  const Bytes long_sequence = kVisualObjectSequence + Bytes(1020, 0x5A) + kIVop;
  const struct {
    const char* name;
    Bytes config;  // from the SDP
    Bytes payload;
    Bytes frame;  // handed over; empty for none
    std::uint8_t frame_type;
    bool key_frame;
    Bytes config_after;
  } cases[] = {
      {"I-VOP gets the configuration in front", kConfiguration, kIVop, kConfiguration + kIVop, 1, true, kConfiguration},
      {"P-VOP passes as it is", kConfiguration, kPVop, kPVop, 2, false, kConfiguration},
      {"B-VOP", {}, kBVop, kBVop, 3, false, {}},
      {"S-VOP", {}, kSVop, kSVop, 4, false, {}},
      {"I-VOP without configuration passes as it is", {}, kIVop, kIVop, 1, false, {}},
      {"group of VOP and I-VOP get the configuration", kConfiguration, kGroupOfVop + kIVop,
       kConfiguration + kGroupOfVop + kIVop, 1, true, kConfiguration},
      {"group of VOP and I-VOP without configuration pass as they are",
       {},
       kGroupOfVop + kIVop,
       kGroupOfVop + kIVop,
       1,
       false,
       {}},
      {"group of VOP and P-VOP are dropped", kConfiguration, kGroupOfVop + kPVop, {}, 0, false, kConfiguration},
      {"group of VOP alone is dropped", kConfiguration, kGroupOfVop, {}, 0, false, kConfiguration},
      {"sequence with its picture is a key frame as it is", kConfiguration, kConfiguration + kIVop,
       kConfiguration + kIVop, 1, true, kConfiguration},
      {"sequence without a picture becomes the configuration", {}, kConfiguration, {}, 0, false, kConfiguration},
      {"sequence whose VOP lies beyond 1024 bytes is configuration", {}, long_sequence, {}, 0, false, long_sequence},
      {"video object, layer and I-VOP are a key frame; nothing is stored",
       {},
       kVideoObject + kLayer + kIVop,
       kVideoObject + kLayer + kIVop,
       1,
       true,
       {}},
      {"video object and VOP without layer: headers stored, VOP dropped",
       {},
       kVideoObject + kGroupOfVop + kIVop,
       {},
       1,
       false,
       kVideoObject + kGroupOfVop},
      {"layer and P-VOP: layer stored, VOP passes", {}, kLayer + kPVop, kLayer + kPVop, 2, false, kLayer},
      {"layer and I-VOP: a key frame", {}, kLayer + kIVop, kLayer + kIVop, 1, true, kLayer},
      {"layer without a VOP is dropped", kConfiguration, kLayer, {}, 0, false, kConfiguration},
      {"a four-byte start code is not one", kConfiguration, Hex("00") + kIVop, {}, 0, false, kConfiguration},
      {"an unknown start code is dropped",
       kConfiguration,
       Hex("00 00 01 b5 09 00 00 01 b6 10"),
       {},
       0,
       false,
       kConfiguration},
      {"VOP start code without coding type", kConfiguration, Hex("00 00 01 b6"), {}, 0, false, kConfiguration},
      {"too short for a start code", kConfiguration, Hex("00 00 01"), {}, 0, false, kConfiguration},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Handler h(c.config);
    EXPECT_EQ(ToHex(h.Process(c.payload)), ToHex(c.frame));
    // The type is 0 for most dropped payloads, but not for the VOP that is dropped for want of a
    // layer: its type 1 has already been read.
    EXPECT_EQ(h.handler.GetFrameType(), c.frame_type);
    // Being an I-VOP is not enough for a key frame: without configuration in front of it or in its
    // payload, the picture is handed over but the flag stays false.
    EXPECT_EQ(h.handler.key_frame_seen(), c.key_frame);
    EXPECT_EQ(ToHex(Bytes(h.handler.configuration().begin(), h.handler.configuration().end())), ToHex(c.config_after));
    // The time is taken over for dropped payloads too, even for those too short to hold a start
    // code.
    EXPECT_EQ(h.handler.GetPresentationTime(), kTime);
    EXPECT_FALSE(h.handler.user_data_ready());
  }
}

// An odd last digit is left out, so seven digits give three bytes. For the characters that are not
// digits, "G0" gives 48 * 16 + 0 = 768, which is 0 modulo 256, and "0G" gives 0 * 16 + 48 = 0x30.
TEST(Mpeg4PacketHandlerTest, ConfigTextIsReadTwoDigitsAByte) {
  const struct {
    const char* text;
    const char* bytes;
  } cases[] = {
      {"000001B0", "00 00 01 b0"},
      {"000001B", "00 00 01"},
      {"000001b0f5", "00 00 01 b0 f5"},
      // Any other character counts as 48, taken modulo 256 with its partner.
      {"G0", "00"},
      {"0G", "30"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Handler h;
    h.handler.SetConfig(c.text, static_cast<std::uint32_t>(std::strlen(c.text)));
    EXPECT_EQ(ToHex(Bytes(h.handler.configuration().begin(), h.handler.configuration().end())), c.bytes);
  }
  Handler h(kConfiguration);
  // Null text clears the configuration set before, and the length of 8 that comes with it must not
  // lead to a read.
  h.handler.SetConfig(nullptr, 8);
  EXPECT_TRUE(h.handler.configuration().empty());
}

TEST(Mpeg4PacketHandlerTest, KeyFramesReportTheLayersSizeAndRate) {
  const struct {
    const char* name;
    Bytes config;
    Bytes payload;
    int width, height, frame_rate;
  } cases[] = {
      {"from the SDP configuration", kVideoObject + VolHeader({.resolution = 25, .width = 704, .height = 576}), kIVop,
       704, 576, 25},
      {"from the stream",
       {},
       kVideoObject + VolHeader({.resolution = 30000, .fixed_increment = 1001}) + kIVop,
       352,
       288,
       29},
      {"without a fixed rate the rate stays",
       {},
       kVideoObject + VolHeader({.fixed_rate = false}) + kIVop,
       352,
       288,
       -1},
      {"no layer header: VGA at 30", {Hex("00 00 01 b0 01")}, kIVop, 640, 480, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Handler h(c.config);
    ASSERT_FALSE(h.Process(c.payload).empty());
    EXPECT_EQ(h.handler.width(), c.width);
    EXPECT_EQ(h.handler.height(), c.height);
    EXPECT_EQ(h.handler.frame_rate(), c.frame_rate);
  }

  // P-VOPs leave the format alone.
  Handler h(kConfiguration);
  // The configuration describes a size, but it is only reported with a key frame, so the width is
  // still -1 after this picture.
  h.Process(kPVop);
  EXPECT_EQ(h.handler.width(), -1);
}

TEST(Mpeg4PacketHandlerTest, UserDataGoesToTheUserDataBufferOnly) {
  Handler h;
  const Bytes user_data = Hex("00 00 01 b2") + Bytes(300, 'u');
  EXPECT_TRUE(h.Process(user_data).empty());
  EXPECT_TRUE(h.handler.user_data_ready());
  // The user data is stored with its start code, all 304 bytes of it.
  EXPECT_EQ(Head(*h.user_data, static_cast<std::uint32_t>(user_data.size())), user_data);
  // The flag belongs to the payload that set it.
  EXPECT_EQ(h.Process(kPVop), kPVop);
  EXPECT_FALSE(h.handler.user_data_ready());

  auto video = MakeVideoBuffer();
  // Without a user data buffer the payload is dropped and the flag stays false, so a set flag
  // implies that there are bytes to read.
  Mpeg4PacketHandler without_buffer(video.get(), nullptr);
  EXPECT_EQ(without_buffer.ProcessPacket(Load(*video, user_data), kTime), 0u);
  EXPECT_FALSE(without_buffer.user_data_ready());
}

// The configuration moves the payload back; a payload that fills the buffer makes it grow, and the payload
// survives the growth.
TEST(Mpeg4PacketHandlerTest, APayloadThatFillsTheBufferKeepsItsBytesWhenItGrows) {
  Handler h(kConfiguration);
  Bytes large = kIVop;
  // Fills the payload to exactly 0x40000 bytes, so the configuration in front no longer fits and
  // the buffer must grow. Neighbouring bytes differ by 7, which makes a payload moved to the wrong
  // offset show up in the comparison.
  for (std::size_t i = large.size(); i < 0x40000; ++i) large.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  const Bytes frame = h.Process(large);
  EXPECT_EQ(h.video->GetCapacity() > 0x40000u, true);
  ASSERT_EQ(frame.size(), kConfiguration.size() + large.size());
  EXPECT_TRUE(frame == kConfiguration + large);
  EXPECT_TRUE(h.handler.key_frame_seen());
}

// An I-VOP that the configuration would push past the video buffer's 4 MiB is dropped, and the VOPs that
// depend on it with it, up to the next I-VOP.
TEST(Mpeg4PacketHandlerTest, AKeyFrameTooLargeForTheBufferIsDroppedWithWhatDependsOnIt) {
  Handler h(kConfiguration);
  EXPECT_EQ(h.Process(kIVop), kConfiguration + kIVop);
  EXPECT_EQ(h.Process(kPVop), kPVop);

  Bytes huge = kIVop;
  // Together with the configuration this makes 0x400001 bytes, one more than the video buffer can
  // ever hold.
  huge.resize(0x400000 - kConfiguration.size() + 1, 0x11);
  EXPECT_TRUE(h.Process(huge).empty());
  // On their own these pictures would pass, as the P-VOP did above; they are held back because the
  // I-VOP they refer to never left.
  EXPECT_TRUE(h.Process(kPVop).empty());
  EXPECT_TRUE(h.Process(kBVop).empty());
  EXPECT_TRUE(h.Process(kGroupOfVop + kPVop).empty());
  // The next I-VOP that fits ends the dropping, and the P-VOP after it passes again.
  EXPECT_EQ(h.Process(kGroupOfVop + kIVop), kConfiguration + kGroupOfVop + kIVop);
  EXPECT_EQ(h.Process(kPVop), kPVop);

  // One byte less fits exactly.
  huge.pop_back();
  const Bytes frame = h.Process(huge);
  EXPECT_EQ(frame.size(), 0x400000u);
  EXPECT_EQ(h.Process(kPVop), kPVop);
}

TEST(Mpeg4PacketHandlerTest, APayloadTheBufferDoesNotHoldIsNotRead) {
  Handler h(kConfiguration);
  // Nothing has been loaded yet, so a claimed length of 8 has no bytes behind it and must be
  // refused.
  EXPECT_EQ(h.handler.ProcessPacket(8, kTime), 0u) << "no storage yet";
  Load(*h.video, kIVop);
  // One byte more than the capacity is refused although a valid I-VOP lies at the start of the
  // buffer.
  EXPECT_EQ(h.handler.ProcessPacket(h.video->GetCapacity() + 1, kTime), 0u);
  EXPECT_FALSE(h.handler.key_frame_seen());
  EXPECT_EQ(h.handler.GetMaxFrameSize(0, 0), 76800u);
  EXPECT_EQ(h.handler.GetMaxFrameSize(640, 480), 115200u);
  EXPECT_EQ(h.handler.GetCodecId(), 6u);
  // The argument is the whole byte after the VOP start code, not the bare coding type: 0x50 has 01
  // on top, so the frame type is 2.
  EXPECT_EQ(h.handler.FrameTypeFromSliceType(0x50), 2);
}

// The frames of an MPEG-4 Visual elementary stream: each VOP with the headers in front of it.
std::vector<Bytes> SplitFrames(const Bytes& stream) {
  std::vector<Bytes> frames;
  std::size_t start = 0;
  // The bound keeps one byte after the start code in range, so a VOP code that ends the stream
  // does not begin a frame.
  for (std::size_t at = 0; at + 4 < stream.size(); ++at) {
    if (stream[at] != 0 || stream[at + 1] != 0 || stream[at + 2] != 1 || stream[at + 3] != 0xB6) continue;
    std::size_t end = at + 4;
    while (end + 3 < stream.size() && !(stream[end] == 0 && stream[end + 1] == 0 && stream[end + 2] == 1)) ++end;
    // With no further start code the last VOP takes everything up to the end of the stream.
    if (end + 3 >= stream.size()) end = stream.size();
    frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(start),
                        stream.begin() + static_cast<std::ptrdiff_t>(end));
    // The next frame starts where this VOP ends, so any headers in between go to the VOP that
    // follows them. The scan resumes at end - 1 because the loop's increment then brings it to
    // end.
    start = end;
    at = end - 1;
  }
  return frames;
}

// FFmpeg encodes a stream whose key frames each carry the whole configuration. Played as a camera with the
// configuration in its SDP plays it (key frames from their group-of-VOP header on, the configuration left
// out), the handler must hand over FFmpeg's stream byte for byte.
TEST(Mpeg4PacketHandlerTest, AnEncodersStreamComesOutWhole) {
  if (FindOnPath("ffmpeg").empty()) GTEST_SKIP() << "needs ffmpeg";
  std::string folder = (std::filesystem::temp_directory_path() / "mpeg4-handler-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs the string's own writable storage.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::filesystem::path file = std::filesystem::path(folder) / "clip.m4v";
  // Thirty frames in groups of 10 give key frames at 0, 10 and 20, the three counted below. With B
  // frames turned off, every other frame is a P-VOP of type 2.
  const CommandResult made =
      RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-frames:v", "30",
                  "-c:v", "mpeg4", "-g", "10", "-bf", "0", "-f", "m4v", file.string()});
  ASSERT_TRUE(made.ok()) << made.err;
  std::ifstream in(file, std::ios::binary);
  const Bytes stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove_all(folder);
  const std::vector<Bytes> frames = SplitFrames(stream);
  ASSERT_EQ(frames.size(), 30u);

  // The configuration: everything before the first group-of-VOP header.
  const Bytes gov_code = Hex("00 00 01 b3");
  const auto first_gov = std::search(frames[0].begin(), frames[0].end(), gov_code.begin(), gov_code.end());
  ASSERT_NE(first_gov, frames[0].end());
  const Bytes config(frames[0].begin(), first_gov);

  for (const bool with_sdp_config : {true, false}) {
    SCOPED_TRACE(with_sdp_config ? "configuration in the SDP" : "configuration in the stream");
    Handler h(with_sdp_config ? config : Bytes{});
    Bytes handed_over;
    int key_frames = 0;
    for (const Bytes& frame : frames) {
      Bytes payload = frame;
      // Each key frame of this stream carries a group-of-VOP header, so finding that start code is
      // enough to tell it from a P-VOP.
      const bool key = std::search(frame.begin(), frame.end(), gov_code.begin(), gov_code.end()) != frame.end();
      // Cutting the first frame's configuration length off each key frame relies on all of them
      // repeating the same headers. The handler has to put the same bytes back for the joined
      // output to equal the stream.
      if (with_sdp_config && key)
        payload.erase(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(config.size()));
      const Bytes out = h.Process(payload);
      ASSERT_FALSE(out.empty());
      // The flag stays set after the first key frame, so it holds for the P-VOPs as well.
      EXPECT_TRUE(h.handler.key_frame_seen());
      EXPECT_EQ(h.handler.GetFrameType(), key ? 1 : 2);
      if (key) ++key_frames;
      handed_over.insert(handed_over.end(), out.begin(), out.end());
    }
    EXPECT_EQ(key_frames, 3);
    EXPECT_TRUE(handed_over == stream) << "the handed-over frames differ from the encoder's stream";
    EXPECT_EQ(h.handler.width(), 320);
    EXPECT_EQ(h.handler.height(), 240);
  }
}

}  // namespace
}  // namespace corvane::test
