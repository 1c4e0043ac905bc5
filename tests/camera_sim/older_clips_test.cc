// How the camera reads its MPEG-4 and Motion JPEG clips: pictures that join into the clip again, their
// types, the VOL's frame rate, the configuration in front of a key picture that lacks it, and the files it
// refuses.
#include <gtest/gtest.h>

#include <string>

#include "camera/jpeg_clip.h"
#include "camera/mpeg4_clip.h"
#include "camera_sim/legacy_fixture.h"
#include "camera_sim/rtsp_client.h"

namespace corvane::camera_sim::test {
namespace {

TEST(OlderClips, Mpeg4PicturesAreTheClipCutAtItsVops) {
  ASSERT_TRUE(OlderClips().error.empty()) << OlderClips().error;
  const std::string bytes = ReadWholeFile(OlderClips().mpeg4);
  std::string error;
  const auto clip = ParseMpeg4Clip(bytes, &error);
  ASSERT_TRUE(clip) << error;
  ASSERT_EQ(clip->pictures.size(), static_cast<std::size_t>(kMpeg4Pictures));
  std::string joined;
  for (std::size_t i = 0; i < clip->pictures.size(); ++i) {
    const Mpeg4Picture& picture = clip->pictures[i];
    // Key pictures come at 0, at kMpeg4KeyInterval and at each further multiple of it; the second
    // of them is the one stripped of its headers below.
    EXPECT_EQ(picture.key, i % kMpeg4KeyInterval == 0) << i;
    EXPECT_EQ(picture.type, picture.key ? PictureType::kI : PictureType::kP) << i;
    EXPECT_EQ(picture.presentation, i) << "no B pictures";
    joined += picture.bytes;
  }
  // No byte may be lost, added or moved, so headers between two VOPs have to belong to one of the
  // pictures.
  EXPECT_EQ(joined, bytes);
  EXPECT_EQ(clip->frame_rate.pictures, static_cast<std::uint32_t>(kMpeg4Rate));
  EXPECT_EQ(clip->frame_rate.seconds, 1u);
  EXPECT_TRUE(clip->frame_rate_from_vol);
  // The length is given because the start code begins with NUL bytes, at which a plain literal
  // would end. 00 00 01 B0 opens the visual object sequence.
  EXPECT_EQ(clip->config.substr(0, 4), std::string("\0\0\1\xb0", 4));
  EXPECT_EQ(bytes.find(clip->config), 0u);

  // Without its headers the second key picture gets the configuration in front.
  const std::string second_key = clip->pictures[kMpeg4KeyInterval].bytes;
  // 00 00 01 B6 starts a VOP; whatever the picture has in front of it is headers.
  const std::size_t vop = second_key.find(std::string("\0\0\1\xb6", 4));
  // The clip again, with only those headers left out: all before the second key picture, that
  // picture from its VOP on, and all after it.
  const std::string stripped = bytes.substr(0, bytes.find(second_key)) + second_key.substr(vop) +
                               bytes.substr(bytes.find(second_key) + second_key.size());
  const auto bare = ParseMpeg4Clip(stripped, &error);
  ASSERT_TRUE(bare) << error;
  // The configuration is put in front of the bare VOP, so a client that starts at this picture
  // still gets what it needs to decode it.
  EXPECT_EQ(bare->pictures[kMpeg4KeyInterval].bytes, clip->config + second_key.substr(vop));
}

TEST(OlderClips, JpegPicturesRunFromSoiToEoiAndCarryTheHeaderInApp2) {
  const std::string bytes = ReadWholeFile(OlderClips().mjpeg);
  std::string error;
  const auto clip = ParseJpegClip(bytes, &error);
  ASSERT_TRUE(clip) << error;
  ASSERT_EQ(clip->pictures.size(), static_cast<std::size_t>(kJpegPictures));
  std::string joined;
  for (const std::string& picture : clip->pictures) {
    EXPECT_EQ(picture.substr(0, 2), "\xff\xd8");
    EXPECT_EQ(picture.substr(picture.size() - 2), "\xff\xd9");
    joined += picture;
  }
  // The pictures touch each other: nothing between them is skipped and nothing is left after the
  // last.
  EXPECT_EQ(joined, bytes);

  const std::string header(40, 'h');
  const std::string with = JpegWithFrameHeader(clip->pictures[0], header);
  // 0x2a is 42: the 40 bytes of the header and the two of the length itself. The SOI stays in
  // front, and the picture goes on from its offset 2.
  EXPECT_EQ(with, "\xff\xd8\xff\xe2" + std::string("\0\x2a", 2) + header + clip->pictures[0].substr(2));
}

TEST(OlderClips, FilesThatAreNotSuchClipsAreRefused) {
  const std::string mpeg4 = ReadWholeFile(OlderClips().mpeg4);
  const std::string jpeg = ReadWholeFile(OlderClips().mjpeg);
  // The inner search finds the first VOP, and the outer one starts four bytes after it, so that it
  // cannot find the same start code again.
  const std::size_t second_vop = mpeg4.find(std::string("\0\0\1\xb6", 4), mpeg4.find(std::string("\0\0\1\xb6", 4)) + 4);
  // The clip "from a P-VOP" keeps its first 30 bytes and goes on at the second VOP. The JPEG cut
  // by 100 bytes loses its EOI. With the tail, the error names the byte where the last picture
  // ended; that number depends on the clip, so the expected text stops before it.
  const struct {
    const char* name;
    bool mpeg4;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"a JPEG as MPEG-4", true, jpeg, "no MPEG-4 visual stream with a VOL and a VOP"},
      {"MPEG-4 without its VOPs", true, mpeg4.substr(0, mpeg4.find(std::string("\0\0\1\xb6", 4))),
       "no MPEG-4 visual stream with a VOL and a VOP"},
      {"MPEG-4 from a P-VOP", true, mpeg4.substr(0, 30) + mpeg4.substr(second_vop),
       "the first picture is not an I-VOP"},
      {"MPEG-4 as JPEG", false, mpeg4, "no JPEG picture (SOI) at byte 0"},
      {"a cut JPEG", false, jpeg.substr(0, jpeg.size() - 100), "does not end"},
      {"something after the last JPEG", false, jpeg + "tail", "no JPEG picture (SOI) at byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    // The two parsers return different types, so only whether there is a result is kept.
    const bool parsed =
        c.mpeg4 ? ParseMpeg4Clip(c.bytes, &error).has_value() : ParseJpegClip(c.bytes, &error).has_value();
    EXPECT_FALSE(parsed);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace corvane::camera_sim::test
