/*
 * Rebuilds the JPEG headers that RTP/JPEG does not send, from SOI up to the start of the scan
 * data. QuantizationTablesForQ derives the tables for a picture whose Q value stands for them, and
 * AppendJpegHeaders writes the segments with those or any other tables in the picture. A segment's
 * length goes out before its content, so each size passed to PutSegment must equal the bytes
 * pushed after it.
 */
#include "platform/media/payload/jpeg_headers.h"

#include <algorithm>

namespace media {
namespace {

enum Marker : std::uint8_t {
  kSof0 = 0xC0,
  kDht = 0xC4,
  kSoi = 0xD8,
  kSos = 0xDA,
  kDqt = 0xDB,
  kDri = 0xDD,
  kApp0 = 0xE0,
};

// Tables K.1 and K.2 of the JPEG standard (ITU-T T.81), in natural (row by row) order.
constexpr std::uint8_t kLumaQuantizer[kJpegTableEntries] = {
    16, 11, 10, 16, 24,  40,  51,  61,   //
    12, 12, 14, 19, 26,  58,  60,  55,   //
    14, 13, 16, 24, 40,  57,  69,  56,   //
    14, 17, 22, 29, 51,  87,  80,  62,   //
    18, 22, 37, 56, 68,  109, 103, 77,   //
    24, 35, 55, 64, 81,  104, 113, 92,   //
    49, 64, 78, 87, 103, 121, 120, 101,  //
    72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr std::uint8_t kChromaQuantizer[kJpegTableEntries] = {
    17, 18, 24, 47, 99, 99, 99, 99,  //
    18, 21, 26, 66, 99, 99, 99, 99,  //
    24, 26, 56, 99, 99, 99, 99, 99,  //
    47, 66, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,
};

// The natural position of each coefficient in zig-zag order.
constexpr std::uint8_t kZigZag[kJpegTableEntries] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,   //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The typical Huffman tables of T.81 section K.3: code counts for lengths 1 to 16, then the values.
struct HuffmanTable {
  std::uint8_t class_and_id;  // class (0 DC, 1 AC) in the upper four bits, destination in the lower four
  // counts[i] is the number of codes that are i + 1 bits long.
  std::array<std::uint8_t, 16> counts;
  std::span<const std::uint8_t> values;
};

// Shared by both DC tables: their code lengths differ, their values do not.
constexpr std::uint8_t kDcValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

constexpr std::uint8_t kLumaAcValues[] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

constexpr std::uint8_t kChromaAcValues[] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa,
};

// The destinations 0 and 1 given here are the ones that the scan header selects with 0x00 and
// 0x11, so the two must change together.
constexpr HuffmanTable kHuffmanTables[] = {
    {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcValues},           // luminance DC
    {0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kLumaAcValues},    // luminance AC
    {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcValues},           // chrominance DC
    {0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kChromaAcValues},  // chrominance AC
};

// A decoder adds up the counts to know how many values follow, so a wrong sum would make it
// misread the rest of the segment. For luminance DC, 1 + 5 + 6 * 1 = 12, the size of kDcValues.
// The check runs at compile time and cannot notice a wrong value, only a wrong number of them.
constexpr bool CountsMatchValues() {
  for (const HuffmanTable& table : kHuffmanTables) {
    std::size_t codes = 0;
    for (const std::uint8_t count : table.counts) codes += count;
    if (codes != table.values.size()) return false;
  }
  return true;
}
static_assert(CountsMatchValues());

// High byte first, as JPEG stores its 16-bit fields: 640 (0x0280) becomes 02 80. Bits above the
// lower 16 are lost.
void Put16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// A marker segment: FF, the marker, and the length that counts itself and the bytes after it.
void PutSegment(std::vector<std::uint8_t>& out, Marker marker, std::size_t content_bytes) {
  out.push_back(0xFF);
  out.push_back(marker);
  Put16(out, content_bytes + 2);
}

// Writes the precision and the destination id in one byte, then the entries in the order held,
// which must already be zig-zag. An 8-bit table writes only the low byte of each entry, so its
// entries must not exceed 255.
void PutQuantization(std::vector<std::uint8_t>& out, const QuantizationTable& table, std::uint8_t id) {
  out.push_back(static_cast<std::uint8_t>((table.sixteen_bit ? 0x10 : 0x00) | id));
  for (const std::uint16_t entry : table.entries) {
    if (table.sixteen_bit) out.push_back(static_cast<std::uint8_t>(entry >> 8));
    out.push_back(static_cast<std::uint8_t>(entry));
  }
}

// Must agree with what PutQuantization writes: 65 bytes for an 8-bit table, 129 for a 16-bit one.
std::size_t QuantizationBytes(const QuantizationTable& table) {
  return 1 + kJpegTableEntries * (table.sixteen_bit ? 2 : 1);
}

}  // namespace

std::array<QuantizationTable, 2> QuantizationTablesForQ(int q) {
  // The clamp keeps a Q of 0 from dividing by zero, and treats values above 99 as 99.
  const int factor = std::clamp(q, 1, 99);
  // Q 50 gives 100 percent, the base tables unchanged. Lower values coarsen them (Q 25 gives 200,
  // so 16 becomes 32) and higher ones refine them (Q 75 gives 50, so 16 becomes 8).
  const int scale = factor < 50 ? 5000 / factor : 200 - factor * 2;
  std::array<QuantizationTable, 2> tables;
  for (std::size_t i = 0; i < kJpegTableEntries; ++i) {
    // Entries are stored in zig-zag order, as DQT sends them: entry 2 comes from natural position
    // 8, which is 12 for luma. Adding 50 rounds to the nearest; the clamp avoids a zero quantiser
    // and keeps the entry within one byte.
    tables[0].entries[i] =
        static_cast<std::uint16_t>(std::clamp((kLumaQuantizer[kZigZag[i]] * scale + 50) / 100, 1, 255));
    tables[1].entries[i] =
        static_cast<std::uint16_t>(std::clamp((kChromaQuantizer[kZigZag[i]] * scale + 50) / 100, 1, 255));
  }
  return tables;
}

// Appends without clearing, so the caller must pass an empty vector to get a picture that starts
// with SOI.
void AppendJpegHeaders(const JpegPicture& picture, std::vector<std::uint8_t>& out) {
  out.insert(out.end(), {0xFF, kSoi});

  // JFIF 1.02, no units, aspect ratio 1:1, no thumbnail.
  PutSegment(out, kApp0, 14);
  out.insert(out.end(), {'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0});

  // Baseline frame: 8-bit samples, three components (Y, Cb, Cr), Y subsampled by the RTP/JPEG type.
  PutSegment(out, kSof0, 15);
  out.push_back(8);
  // The frame header takes the height before the width.
  Put16(out, picture.height);
  Put16(out, picture.width);
  // Each component is an id, its sampling factors and its quantisation table. Against 0x11 for Cb
  // and Cr, 0x22 gives Y twice the samples both ways (4:2:0) and 0x21 only horizontally (4:2:2).
  out.insert(out.end(),
             {3, 1, static_cast<std::uint8_t>(picture.four_two_zero ? 0x22 : 0x21), 0, 2, 0x11, 1, 3, 0x11, 1});

  PutSegment(out, kDqt, QuantizationBytes(picture.luma) + QuantizationBytes(picture.chroma));
  PutQuantization(out, picture.luma, 0);
  PutQuantization(out, picture.chroma, 1);

  std::size_t huffman_bytes = 0;
  // Per table, one byte for class and destination, 16 counts and the values: 29 for each DC table
  // and 179 for each AC table, 416 in all.
  for (const HuffmanTable& table : kHuffmanTables) huffman_bytes += 1 + table.counts.size() + table.values.size();
  PutSegment(out, kDht, huffman_bytes);
  for (const HuffmanTable& table : kHuffmanTables) {
    out.push_back(table.class_and_id);
    out.insert(out.end(), table.counts.begin(), table.counts.end());
    out.insert(out.end(), table.values.begin(), table.values.end());
  }

  // An interval of 0 means no restart markers, so the segment is left out.
  if (picture.restart_interval != 0) {
    PutSegment(out, kDri, 2);
    Put16(out, picture.restart_interval);
  }

  // One scan of all three components: Y with tables 0, Cb and Cr with tables 1; spectral selection 0-63.
  PutSegment(out, kSos, 10);
  // The scan data must follow directly after these bytes.
  out.insert(out.end(), {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
}

}  // namespace media
