// The event block in the header extension of each picture's first packet: its bytes, as the camera builds
// them and as they arrive after a test switched the events.
#include "camera/event_block.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "camera_sim/rtsp_client.h"
#include "camera_sim/rtsp_fixture.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;

// Takes ints so that values above 0x7f can be written without narrowing errors. Appending byte by
// byte keeps zero bytes, which would end a string made from a C literal.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// Everything before the bit block, after it, and the bit block of 19 bytes between.
std::string Block(const std::string& frame_header, const std::string& bit_block, int pir_item) {
  // The parts add up to 6 + 19 + 1 + 19 + 3 = 48 bytes. The frame header thus starts at offset 6,
  // the bit block at 26 and the PIR item at 45, offsets that the streaming test below relies on.
  return Bytes({0x00, 0x01, 0x00, 0x0b, 0x01, 0x28}) + frame_header + Bytes({0x05}) + bit_block +
         Bytes({pir_item, 0x00, 0x00});
}

// The bit block with window entries present: bits 0, 49 and 98; their triggered flags 1, 50 and 99; video
// loss 147.
std::string BitBlock(bool motion0, bool motion1, bool motion2, bool video_loss) {
  // Bits count from the most significant one of each byte: bit 49 is in byte 49 / 8 = 6 at place
  // 1, hence 0x40, and its flag 50 is 0x20. Bit 147 is in byte 18 at place 3, hence 0x10.
  std::string block(19, '\0');
  block[0] = static_cast<char>(0x80 | (motion0 ? 0x40 : 0));
  block[6] = static_cast<char>(0x40 | (motion1 ? 0x20 : 0));
  block[12] = static_cast<char>(0x20 | (motion2 ? 0x10 : 0));
  block[18] = static_cast<char>(video_loss ? 0x10 : 0);
  return block;
}

TEST(EventBlock, HoldsTheFrameHeaderWithTheEventsOfThePicturesChannel) {
  CameraEvents nothing;
  CameraEvents busy;
  // The two channels get opposite motion flags and just channel 0 has video loss, so a block built
  // from the wrong channel cannot match. Inputs and PIR belong to the whole camera and show on
  // each channel, even on channel 3 without events of its own.
  busy.channels[0].motion = {false, true, false};
  busy.channels[0].video_loss = true;
  busy.channels[1].motion = {true, false, true};
  busy.inputs[0] = busy.inputs[5] = true;
  busy.pir = true;
  CameraEvents high_inputs;
  high_inputs.inputs = {true, true, true, true, true, true, true, true};

  const EventBlockFrame key{0x1234, PictureType::kI, 0x01020304, 0x0506};
  // The values fill high bytes too, so a wrong byte order or a sign extension would show; 999
  // milliseconds is 0x03e7.
  const EventBlockFrame b_picture{0x00abcdef, PictureType::kB, 0x65000000, 999};
  // length, "H264", flags (type << 28, inputs 0-3 in bits 24-27, bit 9, inputs 4-7 in bits 5-8), flags2 8,
  // seconds, milliseconds.
  const std::string key_header = Bytes({0x00, 0x00, 0x12, 0x34, 'H', '2', '6', '4'});
  const std::string key_time = Bytes({0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  // The flags of the busy cases are 0x01000240: input 0 is bit 24, bit 9 gives 0x200 and input 5
  // is bit 6, 0x40. With every input on and type 2 for the B picture they become 0x2f0003e0.
  const struct {
    const char* name;
    const CameraEvents& events;
    int channel;
    EventBlockFrame frame;
    std::string expected;
  } cases[] = {
      {"no events", nothing, 0, key,
       Block(key_header + Bytes({0x00, 0x00, 0x02, 0x00}) + key_time, BitBlock(false, false, false, false), 0xe0)},
      {"channel 0", busy, 0, key,
       Block(key_header + Bytes({0x01, 0x00, 0x02, 0x40}) + key_time, BitBlock(false, true, false, true), 0xe1)},
      {"channel 1", busy, 1, key,
       Block(key_header + Bytes({0x01, 0x00, 0x02, 0x40}) + key_time, BitBlock(true, false, true, false), 0xe1)},
      {"a channel without events", busy, 3, key,
       Block(key_header + Bytes({0x01, 0x00, 0x02, 0x40}) + key_time, BitBlock(false, false, false, false), 0xe1)},
      {"every input, a B picture", high_inputs, 0, b_picture,
       Block(Bytes({0x00, 0xab, 0xcd, 0xef, 'H', '2', '6', '4', 0x2f, 0x00, 0x03, 0xe0, 0x08, 0x65, 0x00, 0x00, 0x00,
                    0x03, 0xe7}),
             BitBlock(false, false, false, false), 0xe0)},
  };
  for (const auto& c : cases) {
    const std::string block = EventBlock(c.events, c.channel, c.frame);
    EXPECT_EQ(block.size(), kEventBlockSize) << c.name;
    EXPECT_EQ(block, c.expected) << c.name;
  }
}

// The event block of the next picture that opens with a key frame's SPS, and the picture's Annex-B size.
struct Received {
  std::string block;
  std::size_t annex_b_size = 0;
};

Received NextKeyPicture(RtspClient& client) {
  Received received;
  bool in_key = false;
  H264Units units;
  // The limit makes a stream without key pictures fail instead of looping on.
  for (int packets = 0; packets < 1000; ++packets) {
    const auto packet = client.NextPacket();
    if (!packet) break;
    // A header extension marks a picture's first packet, so the state starts afresh here and
    // nothing of the previous picture is counted.
    if (!packet->extension.empty()) {
      // The low five bits of the first payload byte are the NAL unit type, and 7 is an SPS. This
      // needs the SPS in a packet of its own: a fragment or an aggregate carries another type
      // there.
      in_key = (packet->payload[0] & 0x1f) == 7;
      received.block = packet->extension;
      units = {};
    }
    if (!in_key) continue;
    units.Add(*packet);
    if (packet->marker) {
      // Each unit counts with a four-byte start code: units of 20, 8 and 3000 bytes make 24 + 12 +
      // 3004 = 3040.
      for (const std::string& unit : units.units()) received.annex_b_size += 4 + unit.size();
      return received;
    }
  }
  ADD_FAILURE() << "no key picture";
  return {};
}

TEST(EventBlock, ArrivesWithThePicturesAfterTheEventsWereSwitched) {
  auto camera = StartStreamingCamera("server");
  ASSERT_NE(camera, nullptr);
  RtspClient channel0(camera->rtsp_port());
  RtspClient channel1(camera->rtsp_port());
  ASSERT_FALSE(SetUpAndPlay(channel0, "live1s1.sdp", false).empty());
  ASSERT_FALSE(SetUpAndPlay(channel1, "live2s1.sdp", false).empty());
  // The 20 bytes from 26 on are the bit block and the PIR item, here with nothing switched yet.
  EXPECT_EQ(NextKeyPicture(channel0).block.substr(26, 20), BitBlock(false, false, false, false) + Bytes({0xe0}));

  ASSERT_TRUE(camera->SetMotion(2, true, 1));
  ASSERT_TRUE(camera->SetVideoLoss(true, 1));
  ASSERT_TRUE(camera->SetInput(3, true));
  ASSERT_TRUE(camera->SetInput(7, true));
  camera->SetPir(true);
  // Windows run from 0 to 2 and inputs from 0 to 7, so these calls must be refused and leave the
  // blocks checked below as they are.
  EXPECT_FALSE(camera->SetMotion(3, true));
  EXPECT_FALSE(camera->SetInput(8, true));

  for (RtspClient* client : {&channel0, &channel1}) {
    const bool second = client == &channel1;
    // Pictures sent before the switch may still be on their way; a key picture comes after them.
    NextKeyPicture(*client);
    const Received picture = NextKeyPicture(*client);
    const std::string& block = picture.block;
    ASSERT_EQ(block.size(), kEventBlockSize);
    EXPECT_EQ(block.substr(0, 6), Bytes({0x00, 0x01, 0x00, 0x0b, 0x01, 0x28}));
    // The length field has to equal the size counted from the received units. Its two upper bytes
    // are expected as 0, so the clip's key pictures must stay below 65536 bytes.
    EXPECT_EQ(block.substr(6, 4), Bytes({0, 0, static_cast<int>(picture.annex_b_size >> 8 & 0xff),
                                         static_cast<int>(picture.annex_b_size & 0xff)}));
    // Input 3 is bit 27, 0x08 in the first flag byte; input 7 is bit 8, which with bit 9 gives
    // 0x03 in the third.
    EXPECT_EQ(block.substr(10, 9), Bytes({'H', '2', '6', '4', 0x08, 0x00, 0x03, 0x00, 0x08}));
    // The casts to unsigned char keep bytes above 0x7f from being sign-extended and spoiling the
    // higher ones.
    const std::uint32_t seconds = static_cast<std::uint32_t>(static_cast<unsigned char>(block[19])) << 24 |
                                  static_cast<unsigned char>(block[20]) << 16 |
                                  static_cast<unsigned char>(block[21]) << 8 | static_cast<unsigned char>(block[22]);
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(now), 5.0);
    EXPECT_EQ(block[25], 5);
    // Motion in window 2 and the video loss were set on channel 1 alone, so just the second client
    // sees them, while the PIR item is on for both.
    EXPECT_EQ(block.substr(26), BitBlock(false, false, second, second) + Bytes({0xe1, 0, 0}));
  }
}

}  // namespace
}  // namespace corvane::camera_sim::test
