// Bounds-checked reading of bytes that a peer sent. Every media parser reads through these two classes.
//
// A ByteReader walks a span front to back, big-endian. A read past the end returns zero (or an empty span or
// text), moves the reader to the end and marks it failed. The mark sticks, so a parser reads a whole header
// and checks ok() once:
//
//   ByteReader reader(bytes);
//   const std::uint16_t sequence = reader.ReadU16BE();
//   const std::uint32_t timestamp = reader.ReadU32BE();
//   if (!reader.ok()) return std::nullopt;
//
// A BitReader does the same bit by bit, most significant bit first. Neither owns the bytes: they must
// outlive the reader and every span or text it handed out. A reader is a small value; copy it to look ahead.
#ifndef CORVANE_PLATFORM_MEDIA_BYTE_READER_H_
#define CORVANE_PLATFORM_MEDIA_BYTE_READER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace media {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t ReadU8() { return static_cast<std::uint8_t>(ReadBigEndian(1)); }
  std::uint16_t ReadU16BE() { return static_cast<std::uint16_t>(ReadBigEndian(2)); }
  std::uint32_t ReadU24BE() { return static_cast<std::uint32_t>(ReadBigEndian(3)); }
  std::uint32_t ReadU32BE() { return static_cast<std::uint32_t>(ReadBigEndian(4)); }
  std::uint64_t ReadU64BE() { return ReadBigEndian(8); }

  // The next count bytes; empty, and failed, when fewer remain.
  std::span<const std::uint8_t> ReadBytes(std::size_t count) {
    if (!Has(count)) return {};
    const auto taken = bytes_.subspan(position_, count);
    position_ += count;
    return taken;
  }
  // The next count bytes as text (no terminator, no check of the characters).
  std::string_view ReadText(std::size_t count) {
    const auto taken = ReadBytes(count);
    return {reinterpret_cast<const char*>(taken.data()), taken.size()};
  }
  // Steps over count bytes; false, and failed, when fewer remain.
  bool Skip(std::size_t count) {
    if (!Has(count)) return false;
    position_ += count;
    return true;
  }

  std::size_t Remaining() const { return bytes_.size() - position_; }
  // Bytes read or skipped so far.
  std::size_t Consumed() const { return position_; }
  std::span<const std::uint8_t> Rest() const { return bytes_.subspan(position_); }
  bool ok() const { return ok_; }

 private:
  bool Has(std::size_t count) {
    if (ok_ && count <= Remaining()) return true;
    ok_ = false;
    position_ = bytes_.size();
    return false;
  }
  std::uint64_t ReadBigEndian(std::size_t count) {
    if (!Has(count)) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes_[position_ + i];
    position_ += count;
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // The next count bits (at most 32) as an unsigned number; zero, and failed, when fewer remain.
  std::uint32_t ReadBits(unsigned count) {
    if (count > 32 || !Has(count)) return 0;
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++position_) {
      value = value << 1 | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u);
    }
    return value;
  }
  bool ReadBit() { return ReadBits(1) != 0; }
  bool SkipBits(std::size_t count) {
    if (!Has(count)) return false;
    position_ += count;
    return true;
  }
  // An unsigned Exp-Golomb code, ue(v) of H.264 section 9.1; failed when longer than 32 bits of value.
  std::uint32_t ReadExpGolomb() {
    unsigned leading_zeros = 0;
    while (ok_ && !ReadBit()) {
      if (++leading_zeros > 31) return Fail();
    }
    const std::uint32_t suffix = ReadBits(leading_zeros);
    if (!ok_) return 0;
    return static_cast<std::uint32_t>((std::uint64_t{1} << leading_zeros) - 1 + suffix);
  }

  std::size_t BitsRemaining() const { return bytes_.size() * 8 - position_; }
  bool ok() const { return ok_; }

 private:
  bool Has(std::size_t count) {
    if (ok_ && count <= BitsRemaining()) return true;
    Fail();
    return false;
  }
  std::uint32_t Fail() {
    ok_ = false;
    position_ = bytes_.size() * 8;
    return 0;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;  // in bits
  bool ok_ = true;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_BYTE_READER_H_
