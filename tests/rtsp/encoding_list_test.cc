/*
 * Checks how codec names become ids and how an EncodingList is filled, walked and printed.
 * MakeList supplies the name and host code tables; Parse or Add then fills the list, and First and
 * Next walk it in id order whatever the order of the text. An id of -1 stands for an unknown codec
 * and for the end of a walk.
 */
#include "rtsp/codecs/encoding_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ipcam {
namespace {

EncodingList MakeList() {
  EncodingList::NameTable names;
  // Copies by index, so a name's position in the table is its codec id.
  for (int id = 0; id < kCodecIdCount; ++id) names[static_cast<size_t>(id)] = kEncodingNames[static_cast<size_t>(id)];
  return EncodingList(names, kEncodingHostCodes);
}

TEST(CodecFromNameTest, KnowsEachSpellingInAnyCase) {
  const struct {
    const char* word;
    int id;
  } cases[] = {
      {"h265", 6}, {"H.265", 6}, {"h_265", 6},  {"H264", 5},   {"h.264", 5},  {"H_264", 5}, {"MJPEG", 0},
      {"jpeg", 0}, {"Mpeg4", 4}, {"mpeg2", -1}, {" h264", -1}, {"h264 ", -1}, {"", -1},     {"h.26", -1},
  };
  // Dots and underscores are accepted in the spellings listed, but blanks are not trimmed, so "
  // h264" is unknown.
  for (const auto& c : cases) EXPECT_EQ(CodecFromName(c.word), c.id) << '"' << c.word << '"';
}

TEST(EncodingListTest, ParseTakesTheTableNamesInIdOrder) {
  const struct {
    const char* name;
    const char* text;
    const char* ids;
    std::set<int> parsed;
  } cases[] = {
      {"three codecs", "mjpeg,mpeg4,h264", "0,4,5", {0, 4, 5}},
      {"all separators", "H.264|JPEG#h265", "0,5,6", {0, 5, 6}},
      {"blank after comma", "h264, mpeg4", "5", {-1, 5}},
      {"empty text", "", "", {-1}},
      {"unknown codec", "mpeg2", "", {-1}},
      {"duplicates", "h264,H.264,h_264", "5", {5}},
      {"empty pieces", "h265,,|", "6", {-1, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EncodingList list = MakeList();
    list.Parse("h265,jpeg");  // Content from before is replaced.
    const uint32_t count = list.Parse(c.text);
    EXPECT_EQ(list.ToIdString(), c.ids);
    EXPECT_EQ(list.parsed_ids(), c.parsed);
    // The returned count leaves out the -1 that marks unreadable pieces: "h265,,|" parses to {-1,
    // 6} and counts 1.
    EXPECT_EQ(count, static_cast<uint32_t>(c.parsed.size() - c.parsed.count(-1)));
  }
}

TEST(EncodingListTest, WalkGivesEntriesFromTheTablesThenUnknown) {
  EncodingList list = MakeList();
  EXPECT_EQ(list.First().id, -1);
  ASSERT_EQ(list.Parse("h.265|MJPEG,h264"), 3u);

  const Encoding first = list.First();
  EXPECT_EQ(first.id, 0);
  EXPECT_EQ(first.name, "MJPEG");
  EXPECT_EQ(first.host_code, 0);
  const Encoding second = list.Next();
  EXPECT_EQ(second.id, 5);
  EXPECT_EQ(second.name, "H264");
  EXPECT_EQ(second.host_code, 2);
  const Encoding third = list.Next();
  EXPECT_EQ(third.id, 6);
  EXPECT_EQ(third.name, "H265");
  EXPECT_EQ(third.host_code, 3);
  // Asks twice, since a walk that has ended must keep giving the unknown entry and not start over.
  for (int i = 0; i < 2; ++i) {
    const Encoding end = list.Next();
    EXPECT_EQ(end.id, -1);
    EXPECT_EQ(end.name, "Unknown");
    EXPECT_EQ(end.host_code, 0);
  }
}

TEST(EncodingListTest, AddReplacesByIdAndIgnoresHostCodesAbove30) {
  EncodingList list = MakeList();
  list.Add({4, "first", 1});
  list.Add({4, "second", 30});
  list.Add({2, "ignored", 31});
  list.Add({3, "ignored", 0xFF});
  // 30 is the highest host code taken. The second Add with id 4 replaced the first, so one entry
  // is left.
  EXPECT_EQ(list.ToIdString(), "4");
  EXPECT_EQ(list.First().name, "second");
}

TEST(EncodingListTest, NameOfFallsBackToTheFirstEntry) {
  // Nothing is parsed into this list: NameOf looks in the name table, not among the entries.
  const EncodingList list = MakeList();
  EXPECT_EQ(list.NameOf(6), "H265");
  EXPECT_EQ(list.NameOf(2), "");
  EXPECT_EQ(list.NameOf(9), "MJPEG");
  EXPECT_EQ(list.NameOf(-1), "MJPEG");
}

}  // namespace
}  // namespace ipcam
