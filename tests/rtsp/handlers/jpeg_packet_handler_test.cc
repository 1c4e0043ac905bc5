/*
 * Checks that the JPEG handler hands each picture back unchanged in the buffer it arrived in, as a
 * key frame, and reads the size from its headers. The tests copy a picture to the start of the
 * video buffer with Load, pass the returned length to ProcessPacket and then look at the same
 * buffer and the handler's state. Pictures have generated headers and a few scan bytes, except in
 * the last test, where FFmpeg encodes one and djpeg decodes what came out. A width or height of -1
 * means that no size has been read.
 */
#include "rtsp/handlers/jpeg_packet_handler.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/media/payload/jpeg_headers.h"
#include "rtsp/handlers/handler_test_util.h"
#include "support/child_process.h"

namespace corvane::test {
namespace {

// Above 2^32, so a time cut to 32 bits on its way would not compare equal.
constexpr std::uint64_t kTime = 1700000000123;

// A picture as the media layer rebuilds it from RTP/JPEG, with a few bytes standing in for the scan.
Bytes RebuiltPicture(std::uint16_t width, std::uint16_t height) {
  media::JpegPicture picture;
  picture.width = width;
  picture.height = height;
  const auto tables = media::QuantizationTablesForQ(50);
  picture.luma = tables[0];
  picture.chroma = tables[1];
  Bytes image;
  media::AppendJpegHeaders(picture, image);
  return image + Hex("28 a2 8a 00 ff d9");
}

TEST(JpegPacketHandlerTest, EveryPictureIsAKeyFrameReturnedInPlace) {
  auto video = MakeVideoBuffer();
  JpegPacketHandler handler(video.get());
  EXPECT_EQ(handler.GetCodecId(), 4u);
  EXPECT_TRUE(handler.format_changed());
  EXPECT_EQ(handler.frame_rate(), 30);
  EXPECT_FALSE(handler.key_frame_seen());

  const Bytes picture = RebuiltPicture(1280, 720);
  const std::uint32_t length = Load(*video, picture);
  EXPECT_EQ(handler.ProcessPacket(length, kTime), length);
  EXPECT_EQ(Head(*video, length), picture);
  EXPECT_TRUE(handler.key_frame_seen());
  EXPECT_EQ(handler.GetFrameType(), 1);
  EXPECT_EQ(handler.GetPresentationTime(), kTime);
  EXPECT_EQ(handler.width(), 1280);
  EXPECT_EQ(handler.height(), 720);

  // A new size is taken from the next picture.
  const Bytes smaller = RebuiltPicture(320, 240);
  EXPECT_EQ(handler.ProcessPacket(Load(*video, smaller), kTime + 40), smaller.size());
  EXPECT_EQ(handler.width(), 320);
  EXPECT_EQ(handler.height(), 240);
  EXPECT_EQ(handler.GetPresentationTime(), kTime + 40);
}

TEST(JpegPacketHandlerTest, OnlyAJfifBaselineHeaderGivesTheSize) {
  const Bytes jfif = RebuiltPicture(640, 480);
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes changed = jfif;
    changed[at] = value;
    return changed;
  };
  // An EXIF picture: APP1 with the name "Exif" where JFIF has APP0 and "JFIF".
  Bytes exif = with(3, 0xE1);
  const Bytes exif_name = {'E', 'x', 'i', 'f', 0};
  // Offset 6 lies behind the SOI marker, the APP marker and the segment length, two bytes each;
  // the copy covers the name and its zero, offsets 6 to 10.
  std::copy(exif_name.begin(), exif_name.end(), exif.begin() + 6);
  // SOF0 follows APP0 at offset 20 in the rebuilt picture; its sizes lie 5 to 8 bytes behind the marker.
  const std::size_t sof0 = 20;
  // Two bytes of SOI, two of the APP0 marker and a 16-byte segment make 20. Should the header
  // layout change, this stops the test before the offsets below hit the wrong bytes.
  ASSERT_EQ(jfif[sof0 + 1], 0xC0);
  // The width fills offsets 27 and 28, that is sof0 + 7 and sof0 + 8. A picture cut to 28 bytes
  // lacks its low byte and gives no size at all; with 29 bytes the width is complete, though the
  // rest of the frame header is missing.
  const struct {
    const char* name;
    Bytes image;
    int width, height;
  } cases[] = {
      {"JFIF with baseline frame header", jfif, 640, 480},
      {"EXIF (APP1) instead of JFIF", exif, -1, -1},
      {"the JFIF name is what counts, not the marker before it", with(3, 0xE1), 640, 480},
      {"JFIF name damaged", with(9, 'X'), -1, -1},
      {"no zero after the JFIF name", with(10, 1), -1, -1},
      {"no SOI", with(1, 0xD9), -1, -1},
      {"progressive frame header only", with(sof0 + 1, 0xC2), -1, -1},
      {"frame header cut before the width", Bytes(jfif.begin(), jfif.begin() + sof0 + 8), -1, -1},
      {"frame header with the width just in", Bytes(jfif.begin(), jfif.begin() + sof0 + 9), 640, 480},
      {"twelve bytes", Bytes(jfif.begin(), jfif.begin() + 12), -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto video = MakeVideoBuffer();
    JpegPacketHandler handler(video.get());
    EXPECT_EQ(handler.ProcessPacket(Load(*video, c.image), kTime), c.image.size()) << "delivered in any case";
    EXPECT_EQ(handler.width(), c.width);
    EXPECT_EQ(handler.height(), c.height);
  }
}

TEST(JpegPacketHandlerTest, APayloadTheBufferDoesNotHoldIsNotRead) {
  auto video = MakeVideoBuffer();
  JpegPacketHandler handler(video.get());
  EXPECT_EQ(handler.ProcessPacket(100, kTime), 0u) << "no storage yet";
  Load(*video, RebuiltPicture(640, 480));
  EXPECT_EQ(handler.ProcessPacket(video->GetCapacity() + 1, kTime), 0u);
  EXPECT_EQ(handler.ProcessPacket(0, kTime), 0u);
  // The refused calls must leave the state alone: the loaded picture has a good header, yet
  // neither its size nor a key frame is noted.
  EXPECT_FALSE(handler.key_frame_seen());
  EXPECT_EQ(handler.width(), -1);
}

TEST(JpegPacketHandlerTest, BufferSizeFollowsThePictureSize) {
  auto video = MakeVideoBuffer();
  JpegPacketHandler handler(video.get());
  // The size is three tenths of a byte per pixel with a floor of 76800: 320 x 240 would give 23040
  // and is raised, while 640 x 480 gives 307200 x 0.3 = 92160.
  EXPECT_EQ(handler.GetMaxFrameSize(0, 0), 76800u);
  EXPECT_EQ(handler.GetMaxFrameSize(320, 240), 76800u);
  EXPECT_EQ(handler.GetMaxFrameSize(640, 480), 92160u);
  EXPECT_EQ(handler.GetMaxFrameSize(1920, 1080), 622080u);
}

// FFmpeg encodes a picture, the handler passes it on, and libjpeg's djpeg must decode what was handed over.
TEST(JpegPacketHandlerTest, RealDecoderReadsTheHandedOverPicture) {
  if (FindOnPath("ffmpeg").empty() || FindOnPath("djpeg").empty()) GTEST_SKIP() << "needs ffmpeg and djpeg";
  // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds the
  // real folder name.
  std::string folder = (std::filesystem::temp_directory_path() / "jpeg-handler-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::filesystem::path original = std::filesystem::path(folder) / "original.jpg";
  const std::filesystem::path handed = std::filesystem::path(folder) / "handed.jpg";
  const CommandResult made = RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x480",
                                         "-frames:v", "1", "-f", "mjpeg", original.string()});
  ASSERT_TRUE(made.ok()) << made.err;
  std::ifstream in(original, std::ios::binary);
  const Bytes picture{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  auto video = MakeVideoBuffer();
  JpegPacketHandler handler(video.get());
  const std::uint32_t length = handler.ProcessPacket(Load(*video, picture), kTime);
  ASSERT_EQ(length, picture.size());
  EXPECT_EQ(handler.width(), 640);
  EXPECT_EQ(handler.height(), 480);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before djpeg opens it.
  std::ofstream(handed, std::ios::binary).write(reinterpret_cast<const char*>(video->GetData()), length);

  const CommandResult decoded = RunCommand({"djpeg", "-pnm", handed.string()});
  EXPECT_TRUE(decoded.ok()) << decoded.err;
  // The three header lines take 3 + 8 + 4 = 15 bytes, followed by three bytes for each pixel.
  EXPECT_EQ(decoded.out.substr(0, 15), "P6\n640 480\n255\n");
  EXPECT_EQ(decoded.out.size(), 15u + 640 * 480 * 3);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace corvane::test
