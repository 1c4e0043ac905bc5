// The camera's reading of its H.264 clip: pictures, their types, the parameter sets and the frame rate.
#include "camera/h264_clip.h"

#include <gtest/gtest.h>

#include <string>

#include "camera_sim/rtsp_client.h"
#include "camera_sim/rtsp_fixture.h"

namespace corvane::camera_sim::test {
namespace {

TEST(H264Clip, CutsTheClipIntoItsPicturesWithTheRateOfItsSps) {
  ASSERT_TRUE(Clips().error.empty()) << Clips().error;
  const std::string bytes = ReadWholeFile(Clips().video);
  std::string error;
  const auto clip = ParseH264Clip(bytes, &error);
  ASSERT_TRUE(clip.has_value()) << error;
  ASSERT_EQ(clip->pictures.size(), static_cast<std::size_t>(kClipPictures));
  EXPECT_TRUE(clip->frame_rate_from_sps);
  EXPECT_EQ(clip->frame_rate.pictures, static_cast<std::uint32_t>(kClipRate));
  EXPECT_EQ(clip->frame_rate.seconds, 1u);

  const std::vector<std::string> units = AnnexBUnits(bytes);
  EXPECT_EQ(clip->sps, units[0]);
  EXPECT_EQ(clip->pps, units[1]);
  std::size_t unit = 0;
  int keys = 0;
  int b_pictures = 0;
  for (const H264Picture& picture : clip->pictures) {
    std::size_t size = 0;
    for (const std::string& part : picture.units) {
      ASSERT_LT(unit, units.size());
      EXPECT_EQ(part, units[unit++]);
      size += 4 + part.size();
    }
    EXPECT_EQ(picture.annex_b_size, size);
    keys += picture.key ? 1 : 0;
    b_pictures += picture.type == PictureType::kB ? 1 : 0;
    EXPECT_TRUE(!picture.key || picture.type == PictureType::kI);
  }
  EXPECT_EQ(unit, units.size());
  EXPECT_EQ(keys, kClipPictures / kKeyInterval);
  EXPECT_GT(b_pictures, 0);
  EXPECT_TRUE(clip->pictures.front().key);

  // Presentation order: each place once; a key picture keeps its place; a B picture comes before the I or
  // P picture decoded last ahead of it, and after the B pictures decoded ahead of it since.
  std::vector<bool> taken(clip->pictures.size());
  std::size_t reference = 0;  // the last I or P picture
  for (std::size_t i = 0; i < clip->pictures.size(); ++i) {
    const H264Picture& picture = clip->pictures[i];
    ASSERT_LT(picture.presentation, taken.size());
    EXPECT_FALSE(taken[picture.presentation]) << i;
    taken[picture.presentation] = true;
    EXPECT_TRUE(!picture.key || picture.presentation == i) << i;
    if (picture.type != PictureType::kB) {
      reference = i;
      continue;
    }
    EXPECT_LT(picture.presentation, clip->pictures[reference].presentation) << i;
    EXPECT_TRUE(i - 1 == reference || picture.presentation > clip->pictures[i - 1].presentation) << i;
  }
}

TEST(H264Clip, RefusesWhatCannotBeStreamedInALoop) {
  ASSERT_TRUE(Clips().error.empty()) << Clips().error;
  std::string error;
  const auto clip = ParseH264Clip(ReadWholeFile(Clips().video), &error);
  ASSERT_TRUE(clip.has_value()) << error;
  // The clip from its second picture on: parameter sets, then a picture that is no key picture.
  std::string from_second = std::string("\0\0\0\1", 4) + clip->sps + std::string("\0\0\0\1", 4) + clip->pps;
  for (const std::string& unit : clip->pictures[1].units) from_second += std::string("\0\0\0\1", 4) + unit;
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"no start code", "not a clip", "no H.264 Annex-B stream with an SPS, a PPS and a picture"},
      {"no picture", std::string("\0\0\1", 3) + clip->sps + std::string("\0\0\1", 3) + clip->pps,
       "no H.264 Annex-B stream with an SPS, a PPS and a picture"},
      {"no key picture first", from_second, "the first picture is not an IDR picture"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseH264Clip(c.bytes, &error).has_value()) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

}  // namespace
}  // namespace corvane::camera_sim::test
