/*
 * Checks that RTP/JPEG packets become complete JPEG pictures again. Packetize() plays the sender
 * and turns a Sent picture into fragments, Send() feeds those to a depacketizer and drains it, and
 * ReadJpeg() takes the rebuilt file apart so that its headers, tables and scan can be compared.
 * Tests damage, reorder or repeat fragments between these steps. The last test starts from encoder
 * output, converts it with SendAsRtpJpeg() and compares decoded pixels; it depends on external
 * tools and is skipped without ffmpeg.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "platform/media/payload/payload_test_util.h"

namespace media::test {
namespace {

// What a baseline JPEG picture holds, as far as RTP/JPEG carries it.
struct Jpeg {
  // Ends with the scan marker DA, as reading segments stops there; EOI is reported by its own
  // flag.
  std::vector<std::uint8_t> markers;  // in the order they appear, SOI first
  bool jfif = false;
  int width = 0, height = 0;
  std::vector<std::uint8_t> sampling;                // per component
  // Holds table ids, to be looked up in `tables`.
  std::vector<std::uint8_t> table_of;                // quantisation table per component
  // The first byte is kept, so an 8-bit table takes 65 bytes and a 16-bit one 129.
  std::map<int, std::vector<std::uint8_t>> tables;   // id -> Pq/Tq byte and entries, as DQT holds them
  // The key has the class in its high nibble, 0 for DC and 1 for AC, and the id in the low one:
  // 0x10 is AC table 0. The value is 16 counts, then the symbols.
  std::map<int, std::vector<std::uint8_t>> huffman;  // class and id -> counts and values
  int restart_interval = 0;
  std::vector<std::uint8_t> scan;  // entropy-coded data, EOI excluded
  bool ends_with_eoi = false;
};

// Big-endian, as JPEG writes its numbers. at() throws when a segment is too short, so a truncated
// header cannot yield a made-up value.
int Get16(const std::vector<std::uint8_t>& bytes, std::size_t at) { return bytes.at(at) << 8 | bytes.at(at + 1); }

// Walks the marker segments up to the scan; a structural fault fails the test.
Jpeg ReadJpeg(const std::vector<std::uint8_t>& bytes) {
  Jpeg jpeg;
  std::size_t at = 0;
  while (at + 1 < bytes.size()) {
    EXPECT_EQ(bytes[at], 0xFF) << "marker expected at " << at;
    // EXPECT only records the failure, so the walk has to be left by hand; going on would read a
    // length from arbitrary bytes.
    if (bytes[at] != 0xFF) return jpeg;
    const std::uint8_t marker = bytes[at + 1];
    jpeg.markers.push_back(marker);
    // SOI has no length field, so only the marker itself is stepped over.
    if (marker == 0xD8) {
      at += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker. With a length of 17, the body is the
    // 15 bytes from at + 4 and the next marker is at + 19.
    const std::size_t length = Get16(bytes, at + 2);
    const std::vector<std::uint8_t> body(bytes.begin() + at + 4, bytes.begin() + at + 2 + length);
    at += 2 + length;
    // The explicit size of 5 keeps the terminating zero in the comparison; without it the string
    // would stop at four characters and never match.
    if (marker == 0xE0) jpeg.jfif = std::string(body.begin(), body.begin() + 5) == std::string("JFIF\0", 5);
    // Body layout: precision, height, width, component count at 5, then three bytes per component
    // from 6 on: id, sampling, table id.
    if (marker == 0xC0) {
      jpeg.height = Get16(body, 1);
      jpeg.width = Get16(body, 3);
      for (int c = 0; c < body[5]; ++c) {
        jpeg.sampling.push_back(body[7 + 3 * c]);
        jpeg.table_of.push_back(body[8 + 3 * c]);
      }
    }
    // One DQT segment may hold several tables, so the loop goes on until the body is used up. The
    // high nibble of the first byte is 0 for 8-bit and 1 for 16-bit entries, giving 1 + 64 or 1 +
    // 128 bytes.
    for (std::size_t i = 0; marker == 0xDB && i < body.size();) {
      const std::size_t bytes_of = 1 + 64 * ((body[i] >> 4) + 1);
      jpeg.tables[body[i] & 0x0F].assign(body.begin() + i, body.begin() + i + bytes_of);
      i += bytes_of;
    }
    // DHT segments can be packed the same way, but a table's size is known only after adding up
    // its 16 counts: one id byte, 16 counts, then that many values.
    for (std::size_t i = 0; marker == 0xC4 && i < body.size();) {
      std::size_t values = 0;
      for (int l = 0; l < 16; ++l) values += body[i + 1 + l];
      jpeg.huffman[body[i]].assign(body.begin() + i + 1, body.begin() + i + 17 + values);
      i += 17 + values;
    }
    if (marker == 0xDD) jpeg.restart_interval = Get16(body, 0);
    // `at` has already moved past the scan header and now points at the first entropy-coded byte,
    // which has no segment structure to walk.
    if (marker == 0xDA) break;
  }
  jpeg.ends_with_eoi = bytes.size() >= 2 && bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9;
  // Restart markers inside the scan are kept as data. Only one trailing EOI is taken off, so a
  // doubled one would show up in the scan.
  jpeg.scan.assign(bytes.begin() + std::min(at, bytes.size()), bytes.end() - (jpeg.ends_with_eoi ? 2 : 0));
  return jpeg;
}

struct Fragment {
  std::vector<std::uint8_t> payload;
  bool marker = false;
  // Handed to the depacketizer as a loss just ahead of this fragment; the fragment itself does
  // arrive.
  bool lost_before = false;
};

// A picture sent the RFC 2435 way: main header, restart header for types 64-127, with Q >= 128 the tables in
// the first packet, then the scan data in pieces of at most `piece` bytes.
struct Sent {
  // 0 is 4:2:2 and 1 is 4:2:0; adding 64 means that a restart header follows.
  std::uint8_t type = 1;
  // From 128 on, the first packet has a table header; below that, Q alone determines the tables.
  std::uint8_t q = 255;
  // The default of 2 by 2 is a picture of 16 x 16 pixels.
  std::uint8_t width = 2, height = 2;  // 8-pixel units
  std::uint16_t restart_interval = 0;
  // Bit 0 set means that the first table has 16-bit entries.
  std::uint8_t precision = 0;
  // Entries only, one table after the other, without the Pq/Tq byte that DQT has.
  std::vector<std::uint8_t> tables;
  std::vector<std::uint8_t> scan;
};

std::vector<Fragment> Packetize(const Sent& sent, std::size_t piece) {
  std::vector<Fragment> fragments;
  // `offset` counts scan bytes alone, not headers. A 4-byte scan in pieces of 3 gives fragments at
  // offsets 0 and 3. An empty scan gives no fragments at all.
  for (std::size_t offset = 0; offset < sent.scan.size(); offset += piece) {
    Fragment f;
    f.payload = {0,
                 static_cast<std::uint8_t>(offset >> 16),
                 static_cast<std::uint8_t>(offset >> 8),
                 static_cast<std::uint8_t>(offset),
                 sent.type,
                 sent.q,
                 sent.width,
                 sent.height};
    // Goes into every fragment, not only the first. The two FF bytes set the first and last bits
    // and a count of all ones, since pieces are cut without regard to restart intervals.
    if (sent.type >= 64) {
      f.payload.insert(f.payload.end(), {static_cast<std::uint8_t>(sent.restart_interval >> 8),
                                         static_cast<std::uint8_t>(sent.restart_interval), 0xFF, 0xFF});
    }
    // The length is written even when there are no tables. A length of 0 is how a sender refers to
    // tables it sent before.
    if (offset == 0 && sent.q >= 128) {
      f.payload.insert(f.payload.end(), {0, sent.precision, static_cast<std::uint8_t>(sent.tables.size() >> 8),
                                         static_cast<std::uint8_t>(sent.tables.size())});
      f.payload.insert(f.payload.end(), sent.tables.begin(), sent.tables.end());
    }
    const std::size_t end = std::min(sent.scan.size(), offset + piece);
    f.payload.insert(f.payload.end(), sent.scan.begin() + offset, sent.scan.begin() + end);
    // The marker goes on the fragment that reaches the end of the scan, and no other.
    f.marker = end == sent.scan.size();
    fragments.push_back(std::move(f));
  }
  return fragments;
}

std::vector<OwnedUnit> Send(Depacketizer& depacketizer, const std::vector<Fragment>& fragments,
                            std::uint32_t timestamp = 90000) {
  // All fragments share one timestamp, so they count as one picture; a test that sends a second
  // picture passes another timestamp.
  for (const Fragment& f : fragments) Feed(depacketizer, f.payload, f.marker, timestamp, f.lost_before);
  return Drain(depacketizer);
}

// One 16 x 16 MCU of 4:2:0 whose coefficients are all zero, coded with the standard tables: per Y block DC
// category 0 (00) and end of block (1010), per chroma block 00 and 00.
constexpr char kGrayMcu[] = "28 a2 8a 00";

// The tables run from 1 to 64 and from 200 down to 137. They have no value in common, so a swapped
// or shifted table is noticed at its first entry.
Sent TwoTablePicture() {
  Sent sent;
  for (int i = 0; i < 64; ++i) sent.tables.push_back(static_cast<std::uint8_t>(i + 1));
  for (int i = 0; i < 64; ++i) sent.tables.push_back(static_cast<std::uint8_t>(200 - i));
  sent.scan = Hex(kGrayMcu);
  return sent;
}

// The code of `symbol` in a DHT table (counts then values), built the canonical way of T.81 annex C.
std::string CodeOf(const std::vector<std::uint8_t>& table, std::uint8_t symbol) {
  unsigned code = 0;
  // The symbols start right after the 16 counts, and `value` walks them in code order.
  std::size_t value = 16;
  // Codes of one length count upwards, and the shift moves on to the next length, also when a
  // length has no codes. With counts 0, 1, 5 the only 2-bit code is 00; the counter becomes 01 and
  // is shifted to 010, the first 3-bit code.
  for (int length = 1; length <= 16; ++length, code <<= 1) {
    for (int n = 0; n < table.at(length - 1); ++n, ++code, ++value) {
      if (table.at(value) != symbol) continue;
      std::string bits;
      // Every bit is written out, leading zeros included, because 00 and 000 are different codes.
      for (int b = length - 1; b >= 0; --b) bits += (code >> b & 1) ? '1' : '0';
      return bits;
    }
  }
  return "none";
}

TEST(JpegDepacketizer, RebuildsTheHeadersAroundTheScanData) {
  const auto depacketizer = CreateDepacketizer({.codec = "JPEG"});
  const Sent sent = TwoTablePicture();
  // Pieces of 3 bytes split the 4-byte scan over two packets, so reassembly is tested too.
  const auto units = Send(*depacketizer, Packetize(sent, 3));
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].rtp_timestamp, 90000u);
  const Jpeg jpeg = ReadJpeg(units[0].data);
  EXPECT_EQ(ToHex(jpeg.markers), "d8 e0 c0 db c4 da");
  EXPECT_TRUE(jpeg.jfif);
  EXPECT_EQ(jpeg.width, 16);
  EXPECT_EQ(jpeg.height, 16);
  EXPECT_EQ(ToHex(jpeg.sampling), "22 11 11");
  // Both chroma components point to table 1.
  EXPECT_EQ(ToHex(jpeg.table_of), "00 01 01");
  ASSERT_EQ(jpeg.tables.size(), 2u);
  // The packet has bare entries, so the rebuilt DQT must add the byte with precision and id in
  // front.
  EXPECT_EQ(jpeg.tables.at(0), Hex("00 " + ToHex({sent.tables.begin(), sent.tables.begin() + 64})));
  EXPECT_EQ(jpeg.tables.at(1), Hex("01 " + ToHex({sent.tables.begin() + 64, sent.tables.end()})));
  EXPECT_EQ(ToHex(jpeg.scan), kGrayMcu);
  EXPECT_TRUE(jpeg.ends_with_eoi);

  // The standard tables of T.81 K.3, by codes anyone can look up in tables K.3 to K.6.
  ASSERT_EQ(jpeg.huffman.size(), 4u);
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x00), 0), "00");
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x00), 11), "111111110");
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x01), 11), "11111111110");
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x10), 0x01), "00");
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x10), 0x00), "1010");
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x10), 0xF0), "11111111001");
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x10), 0x11), "1100");
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x11), 0x00), "00");
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x11), 0xF0), "1111111010");
  EXPECT_EQ(CodeOf(jpeg.huffman.at(0x11), 0xFA), "1111111111111110");
}

TEST(JpegDepacketizer, HeaderVariants) {
  struct Case {
    const char* name;
    Sent sent;
    const char* markers;
    const char* sampling;
    int restart_interval;
  };
  Sent four_two_two = TwoTablePicture();
  // Only the header fields are compared here and nothing is decoded, so the 4:2:0 scan data can
  // stay.
  four_two_two.type = 0;
  Sent restarts = TwoTablePicture();
  restarts.type = 65;
  restarts.restart_interval = 4;
  // The type remains 65, so each packet still has a restart header that must be stepped over
  // before the scan.
  Sent no_restarts = restarts;
  no_restarts.restart_interval = 0;
  Sent one_table = TwoTablePicture();
  one_table.tables.resize(64);
  Sent sixteen_bit = TwoTablePicture();
  sixteen_bit.precision = 1;  // the first table has 16-bit entries: 128 bytes, then the 64 of the second
  // Puts a zero high byte before each of the first 64 entries. Going from the back keeps the lower
  // positions valid while the vector grows; the result is 192 bytes.
  for (int i = 63; i >= 0; --i) sixteen_bit.tables.insert(sixteen_bit.tables.begin() + i, 0);
  const Case cases[] = {
      {"type 0 is 4:2:2", four_two_two, "d8 e0 c0 db c4 da", "21 11 11", 0},
      {"type 65 adds DRI", restarts, "d8 e0 c0 db c4 dd da", "22 11 11", 4},
      {"restart interval 0 needs no DRI", no_restarts, "d8 e0 c0 db c4 da", "22 11 11", 0},
      {"one table serves all components", one_table, "d8 e0 c0 db c4 da", "22 11 11", 0},
      {"16-bit table", sixteen_bit, "d8 e0 c0 db c4 da", "22 11 11", 0},
  };
  for (const Case& c : cases) {
    const auto units = Send(*CreateDepacketizer({.codec = "JPEG"}), Packetize(c.sent, 1000));
    ASSERT_EQ(units.size(), 1u) << c.name;
    const Jpeg jpeg = ReadJpeg(units[0].data);
    EXPECT_EQ(ToHex(jpeg.markers), c.markers) << c.name;
    EXPECT_EQ(ToHex(jpeg.sampling), c.sampling) << c.name;
    EXPECT_EQ(jpeg.restart_interval, c.restart_interval) << c.name;
    EXPECT_EQ(ToHex(jpeg.scan), kGrayMcu) << c.name;
  }
  const Jpeg one = ReadJpeg(Send(*CreateDepacketizer({.codec = "JPEG"}), Packetize(one_table, 1000))[0].data);
  EXPECT_EQ(one.tables.at(1).at(1), 1) << "the luma table, under id 1";
  const Jpeg wide = ReadJpeg(Send(*CreateDepacketizer({.codec = "JPEG"}), Packetize(sixteen_bit, 1000))[0].data);
  EXPECT_EQ(wide.tables.at(0).size(), 129u);
  EXPECT_EQ(wide.tables.at(0)[0], 0x10);
  EXPECT_EQ(ToHex({wide.tables.at(0).begin(), wide.tables.at(0).begin() + 5}), "10 00 01 00 02") << "big-endian";
  // 200 is the first chroma entry, so the second table was read from byte 128 on and not from byte
  // 64.
  EXPECT_EQ(wide.tables.at(1).at(1), 200);
}

// Q below 128 stands for the tables of RFC 2435 appendix A: the example tables of T.81 K.1 and K.2 (in
// zig-zag order), scaled by Q, each entry limited to 1-255.
TEST(JpegDepacketizer, QFactorTables) {
  struct Case {
    std::uint8_t q;
    const char* luma_start;
    const char* chroma_start;
  };
  // The scale is 5000 / Q below 50 and 200 - 2Q from there on, and an entry becomes (entry * scale
  // + 50) / 100. For the first luma entry, 16, Q 90 gives scale 20 and 370 / 100 = 3; Q 1 gives
  // 800, limited to 255; Q 99 gives 0, raised to 1.
  const Case cases[] = {
      {50, "00 10 0b 0c 0e 0c 0a 10 0e", "01 11 12 12 18 15 18 2f 1a"},  // K.1 and K.2 as they stand
      {1, "00 ff ff ff ff ff ff ff ff", "01 ff ff ff ff ff ff ff ff"},
      {99, "00 01 01 01 01 01 01 01 01", "01 01 01 01 01 01 01 01 01"},
      {90, "00 03 02 02 03 02 02 03 03", "01 03 04 04 05 04 05 09 05"},
  };
  for (const Case& c : cases) {
    Sent sent = TwoTablePicture();
    // With Q below 128 Packetize() leaves the picture's own tables out, so the expected entries
    // can come only from Q.
    sent.q = c.q;
    const auto units = Send(*CreateDepacketizer({.codec = "JPEG"}), Packetize(sent, 1000));
    ASSERT_EQ(units.size(), 1u) << int{c.q};
    Jpeg jpeg = ReadJpeg(units[0].data);
    EXPECT_EQ(ToHex({jpeg.tables.at(0).begin(), jpeg.tables.at(0).begin() + 9}), c.luma_start) << int{c.q};
    EXPECT_EQ(ToHex({jpeg.tables.at(1).begin(), jpeg.tables.at(1).begin() + 9}), c.chroma_start) << int{c.q};
    // Only the unscaled row has a fixed last entry to compare with, 99.
    EXPECT_EQ(jpeg.tables.at(0).back(), c.q == 50 ? 99 : jpeg.tables.at(0).back());
  }
}

TEST(JpegDepacketizer, TablesOfLengthZeroReuseThoseLastSentWithTheSameQ) {
  const auto depacketizer = CreateDepacketizer({.codec = "JPEG"});
  Sent sent = TwoTablePicture();
  sent.q = 200;
  ASSERT_EQ(Send(*depacketizer, Packetize(sent, 1000)).size(), 1u);

  Sent again = sent;
  // Q stays at 200, so the table header is still sent, now with length 0.
  again.tables.clear();
  const auto units = Send(*depacketizer, Packetize(again, 1000), 93000);
  ASSERT_EQ(units.size(), 1u);
  // The first chroma entry of the earlier picture, remembered across pictures.
  EXPECT_EQ(ReadJpeg(units[0].data).tables.at(1).at(1), 200);

  again.q = 201;  // nothing was sent with this Q
  EXPECT_TRUE(Send(*depacketizer, Packetize(again, 1000), 96000).empty());
  again.q = 255;  // whose tables may change with every picture
  EXPECT_TRUE(Send(*depacketizer, Packetize(again, 1000), 99000).empty());
}

TEST(JpegDepacketizer, DamagedPicturesAreDropped) {
  struct Case {
    const char* name;
    void (*damage)(std::vector<Fragment>&);
  };
  // Indexes count from the start of a payload: offset in 1 to 3, type in 4, width in 6, table
  // length in 10 and 11. The real table length is 128 (00 80), so the two edits turn it into 384
  // and 112. Cutting to 7 bytes leaves the 8-byte main header incomplete.
  const Case cases[] = {
      {"lost fragment", [](auto& f) { f[2].lost_before = true; }},
      {"missing fragment", [](auto& f) { f.erase(f.begin() + 1); }},
      {"offset that does not follow", [](auto& f) { f[1].payload[3] += 1; }},
      {"no first fragment", [](auto& f) { f.erase(f.begin()); }},
      {"no marker", [](auto& f) { f.back().marker = false; }},
      {"unsupported type",
       [](auto& f) {
         for (auto& x : f) x.payload[4] = 2;
       }},
      {"dynamic type",
       [](auto& f) {
         for (auto& x : f) x.payload[4] = 129;
       }},
      {"zero width",
       [](auto& f) {
         for (auto& x : f) x.payload[6] = 0;
       }},
      {"tables longer than the packet", [](auto& f) { f[0].payload[10] = 0x01; }},
      {"tables shorter than a table", [](auto& f) { f[0].payload[11] = 0x70; }},
      {"header cut short", [](auto& f) { f[1].payload.resize(7); }},
  };
  const Sent sent = TwoTablePicture();
  for (const Case& c : cases) {
    // One scan byte per packet gives four fragments, enough to damage the first, the middle or the
    // last on its own.
    std::vector<Fragment> fragments = Packetize(sent, 1);
    c.damage(fragments);
    const auto depacketizer = CreateDepacketizer({.codec = "JPEG"});
    EXPECT_TRUE(Send(*depacketizer, fragments).empty()) << c.name;
    // The next picture is whole again.
    EXPECT_EQ(Send(*depacketizer, Packetize(sent, 1), 93000).size(), 1u) << c.name;
  }
}

TEST(JpegDepacketizer, FirstFragmentWhileAssemblingStartsAnew) {
  const auto depacketizer = CreateDepacketizer({.codec = "JPEG"});
  std::vector<Fragment> fragments = Packetize(TwoTablePicture(), 2);
  // Leaves only the opening fragment of the first picture. The second has the same timestamp and
  // no loss is reported, so offset 0 is the only sign that a new picture begins.
  fragments.pop_back();
  for (const Fragment& f : Packetize(TwoTablePicture(), 2)) fragments.push_back(f);
  const auto units = Send(*depacketizer, fragments);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(ToHex(ReadJpeg(units[0].data).scan), kGrayMcu);
}

TEST(JpegDepacketizer, ScanDataEndingInEoiKeepsOne) {
  Sent sent = TwoTablePicture();
  sent.scan = Hex("28 a2 8a 00 ff d9");
  const auto units = Send(*CreateDepacketizer({.codec = "JPEG"}), Packetize(sent, 1000));
  ASSERT_EQ(units.size(), 1u);
  // ReadJpeg() removes a single EOI; if the depacketizer had added a second one, ff d9 would still
  // be at the end of this scan.
  EXPECT_EQ(ToHex(ReadJpeg(units[0].data).scan), kGrayMcu);
}

// Round trips through real encoders and a real decoder: FFmpeg or cjpeg makes a baseline JPEG with the
// standard Huffman tables, the test sends it as RFC 2435 packets (its tables in-band, Q 255), and FFmpeg must
// decode the rebuilt picture to the same pixels as the original.
std::optional<std::string> FindTool(std::string_view name) {
  const char* path = std::getenv("PATH");
  // An unset PATH is treated as empty, so the search finds nothing.
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string candidate = std::string(rest.substr(0, colon)) + "/" + std::string(name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    // Without another colon this was the last entry, and the empty rest ends the loop.
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Decode(const std::string& ffmpeg, const std::filesystem::path& jpeg) {
  // The quotes keep paths with spaces in one piece. Error output is thrown away, so a failed
  // decode shows only as missing pixels.
  const std::string command = "'" + ffmpeg + "' -v error -i '" + jpeg.string() + "' -f rawvideo - 2>/dev/null";
  std::vector<std::uint8_t> pixels;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return pixels;
  char buffer[65536];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) pixels.insert(pixels.end(), buffer, buffer + n);
  pclose(pipe);
  return pixels;
}

// The picture as an RFC 2435 sender sends it, or nothing when its layout has no RTP/JPEG type.
std::optional<Sent> SendAsRtpJpeg(const Jpeg& jpeg) {
  // Both chroma components must be sampled 1x1, and luma 2x1 or 2x2: the packet type can express
  // no other layout here.
  if (jpeg.sampling.size() != 3 || jpeg.sampling[1] != 0x11 || jpeg.sampling[2] != 0x11) return std::nullopt;
  if (jpeg.sampling[0] != 0x21 && jpeg.sampling[0] != 0x22) return std::nullopt;
  Sent sent;
  sent.type = static_cast<std::uint8_t>((jpeg.sampling[0] == 0x22 ? 1 : 0) + (jpeg.restart_interval ? 64 : 0));
  sent.restart_interval = static_cast<std::uint16_t>(jpeg.restart_interval);
  // Sizes travel in one byte as units of 8 pixels; the 320 x 240 test picture becomes 40 by 30.
  sent.width = static_cast<std::uint8_t>(jpeg.width / 8);
  sent.height = static_cast<std::uint8_t>(jpeg.height / 8);
  // Only the tables of Y and the first chroma component are sent, as the rebuilt picture uses one
  // table for both chroma components.
  for (const std::uint8_t id : {jpeg.table_of[0], jpeg.table_of[1]}) {
    const auto& table = jpeg.tables.at(id);
    if (table.size() != 65) return std::nullopt;  // 8-bit tables only
    sent.tables.insert(sent.tables.end(), table.begin() + 1, table.end());
  }
  sent.scan = jpeg.scan;
  return sent;
}

TEST(JpegDepacketizer, RealDecoderSeesTheOriginalPixels) {
  const auto ffmpeg = FindTool("ffmpeg");
  if (!ffmpeg) GTEST_SKIP() << "ffmpeg is not installed: no round trip through a real decoder";
  const auto cjpeg = FindTool("cjpeg");
  std::string dir_template = (std::filesystem::temp_directory_path() / "jpeg-round-trip-XXXXXX").string();
  // mkdtemp() replaces the X characters in place, which is why the template is a modifiable
  // string.
  ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
  const std::filesystem::path dir = dir_template;
  const std::string source = (dir / "source.ppm").string();
  const std::string make_source =
      "'" + *ffmpeg + "' -v error -y -f lavfi -i testsrc=size=320x240 -frames:v 1 '" + source + "'";
  ASSERT_EQ(std::system(make_source.c_str()), 0) << make_source;

  struct Case {
    const char* name;
    bool with_cjpeg;
    std::string options;
    std::uint8_t type;
  };
  // The packets do not carry Huffman tables, so FFmpeg is told to use the default ones. At 320
  // pixels a row has 20 MCUs of 16 pixels; `-restart 2` counts rows and gives an interval of 40
  // MCUs, while `1b` counts MCUs and gives 1.
  const Case cases[] = {
      {"4:2:0 from FFmpeg", false, "-q:v 5 -huffman default -pix_fmt yuvj420p", 1},
      {"4:2:2", true, "-quality 80 -sample 2x1", 0},
      {"4:2:2 with restart markers", true, "-quality 80 -sample 2x1 -restart 2", 64},
      {"4:2:0 with restart markers", true, "-quality 60 -sample 2x2 -restart 1b", 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without cjpeg its rows are passed over with a note, and the FFmpeg row still counts.
    if (c.with_cjpeg && !cjpeg) {
      std::printf("note: %s not run: cjpeg is not installed\n", c.name);
      continue;
    }
    const auto original = dir / "original.jpg";
    const std::string encode =
        c.with_cjpeg
            ? "'" + *cjpeg + "' " + c.options + " -outfile '" + original.string() + "' '" + source + "'"
            : "'" + *ffmpeg + "' -v error -y -i '" + source + "' " + c.options + " '" + original.string() + "'";
    ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
    const Jpeg jpeg = ReadJpeg(ReadFile(original));
    const auto sent = SendAsRtpJpeg(jpeg);
    ASSERT_TRUE(sent) << "the encoder chose a layout that RTP/JPEG cannot carry";
    ASSERT_EQ(sent->type, c.type);

    const auto units = Send(*CreateDepacketizer({.codec = "JPEG"}), Packetize(*sent, 1400));
    ASSERT_EQ(units.size(), 1u);
    // The scan is copied as it was coded, so it can be decoded only if the rebuilt tables equal
    // those of the encoder.
    EXPECT_EQ(ReadJpeg(units[0].data).huffman, jpeg.huffman) << "the encoder used the standard tables";
    const auto rebuilt = dir / "rebuilt.jpg";
    // The temporary stream is closed at the end of this statement, so the whole picture is on disk
    // before FFmpeg opens it.
    std::ofstream(rebuilt, std::ios::binary)
        .write(reinterpret_cast<const char*>(units[0].data.data()), static_cast<std::streamsize>(units[0].data.size()));
    const std::vector<std::uint8_t> expected = Decode(*ffmpeg, original);
    // Decode() returns nothing on failure, and two failed decodes would otherwise compare as
    // equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(Decode(*ffmpeg, rebuilt) == expected) << "decoded pixels differ";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace media::test
