// The camera's frame header, as far as both stream paths read it: four big-endian readers for its fields, and
// the reader of the extension words that follow it, which carry the camera's motion-window triggers, a
// video-loss bit and, optionally, tagged items with window records and the PIR event.
//
// The legacy framed streams find the header in front of every frame; the RTSP input finds the same header in
// the RTP header extension of every video frame. Both hand the extension words to ParseFrameExtension. Pure
// functions, no state; any thread.
//
// Extension words (4N bytes), drawn from the first byte:
//
//   bit block, most significant bit first:
//     3 x { present:1 [ triggered:1 unread:47 ] }   a window entry; its 48 bits only when present is 1
//     videoLoss:1
//     padding to the next byte                      k present entries: the block takes 1 + 6k bytes
//   tagged items, only when flags2 bit 3 is set, up to the end of the words:
//     0x00                                          padding, one byte
//     0x10 0x13 0x17 0x18  L(u8)  L bytes           skipped
//     0x16                 L(s8)  L bytes           skipped
//     0x15                 D ...                    skipped; its size depends on the length descriptor D
//     0x11  L(u8)  one byte  10-byte records        window records up to the item's end
//     0x14  L(s8)  C(u8)  C 18-byte records         window records; the item takes 2 + L bytes
//     0xE0 / 0xE1                                   PIR event off / on, one byte
//     0xE2                                          nothing, one byte
//     anything else                                 ends the scan
//   A window record is triggered when bit 7 of its byte 1 is set.
#ifndef CORVANE_CAMERA_INPUT_FRAME_EXTENSION_H_
#define CORVANE_CAMERA_INPUT_FRAME_EXTENSION_H_

#include <cstdint>

// Unaligned big-endian reads of the value at p. They check no bounds: the caller has made sure the bytes are
// there.
inline std::uint8_t ReadU8(const std::uint8_t* p) { return p[0]; }
inline std::uint16_t ReadU16BE(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
inline std::uint32_t ReadU24BE(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}
inline std::uint32_t ReadU32BE(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

namespace corvane {

// Reads the `length` bytes of extension words at `words` (length = 4N; `words` may be null when length is 0).
// `tagged` is bit 3 of the header's flags2: only then are the tagged items read.
//
// motion (0 or 1) comes from the window items when the words hold any, else from the bit block; event is the
// last PIR item's value, else 0. Both are always written. videoLoss is written only when the bit block is
// complete, so a caller that wants a default sets it first. Nothing is read outside the words: an item whose
// length field lies past their end ends the scan, and a window record that does not fit wholly inside them is
// not read.
void ParseFrameExtension(const std::uint8_t* words, bool tagged, std::uint64_t length, std::uint8_t& motion,
                         std::uint8_t& event, std::uint8_t& videoLoss);

}  // namespace corvane

#endif  // CORVANE_CAMERA_INPUT_FRAME_EXTENSION_H_
