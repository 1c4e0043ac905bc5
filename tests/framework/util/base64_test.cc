#include "framework/util/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct CodecCase {
  const char* name;
  std::string bytes;
  std::string text;
};

// The vectors of RFC 4648, section 10, and bytes that use the last two letters of the alphabet.
const CodecCase kCodecCases[] = {
    {"empty", "", ""},
    {"one byte, two pads", "f", "Zg=="},
    {"two bytes, one pad", "fo", "Zm8="},
    {"three bytes, no pad", "foo", "Zm9v"},
    {"four bytes", "foob", "Zm9vYg=="},
    {"five bytes", "fooba", "Zm9vYmE="},
    {"six bytes", "foobar", "Zm9vYmFy"},
    {"plus, slash and NUL", "\xfb\xff\x00"s, "+/8A"},
    {"high single byte", "\xff", "/w=="},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  for (const CodecCase& c : kCodecCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Base64EncodeString(c.bytes), c.text);
    EXPECT_EQ(Base64EncodeBytes(c.bytes.data(), c.bytes.size()), c.text);

    std::vector<std::uint8_t> decoded(c.text.size() + 3);
    const std::size_t n = Base64Decode(c.text.data(), c.text.size(), decoded.data(), decoded.size());
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(n)), c.bytes);
  }
}

TEST(Base64, EncodeRefusesABufferOneByteShort) {
  char out[8] = {};
  EXPECT_EQ(Base64Encode("foobar", 6, nullptr, 0), 8u);
  EXPECT_EQ(Base64Encode("foobar", 6, out, 7), 0u);
  EXPECT_EQ(out[0], '\0') << "nothing is written";

  Base64Result result = Base64Result::kOk;
  EXPECT_EQ(Base64EncodeCore("foobar", 6, out, 7, 0, &result), 0u);
  EXPECT_EQ(result, Base64Result::kBufferTooSmall);
  EXPECT_EQ(Base64EncodeCore("foobar", 6, out, 8, 0, &result), 8u);
  EXPECT_EQ(result, Base64Result::kOk);
  EXPECT_EQ(std::string(out, 8), "Zm9vYmFy");
}

// Encodes with Base64EncodeMode and checks the size-only answer against what is written.
std::string EncodeInMode(const std::string& bytes, std::uint32_t mode, int line_length) {
  const std::size_t size = Base64EncodeMode(bytes.data(), bytes.size(), nullptr, 0, mode, line_length, nullptr);
  std::string text(size, '?');
  Base64Result result = Base64Result::kInvalidData;
  EXPECT_EQ(Base64EncodeMode(bytes.data(), bytes.size(), text.data(), text.size(), mode, line_length, &result), size);
  EXPECT_EQ(result, Base64Result::kOk);
  return text;
}

TEST(Base64, LineBreaksFallBetweenLinesOnly) {
  const std::string exactly_one_line(48, 'x');
  const std::string one_line = EncodeInMode(exactly_one_line, 0, 64);
  EXPECT_EQ(one_line.size(), 64u);
  EXPECT_EQ(one_line, Base64EncodeString(exactly_one_line)) << "no CR LF after the last line";
  const std::string text = EncodeInMode(exactly_one_line + "y", 0, 64);
  ASSERT_EQ(text.size(), 70u);
  EXPECT_EQ(text.substr(64, 2), "\r\n");
  EXPECT_EQ(text.substr(0, 64) + text.substr(66), Base64EncodeString(exactly_one_line + "y"));
}

TEST(Base64, ModeChoosesTheLineLength) {
  struct Case {
    const char* name;
    std::uint32_t mode;
    int line_length;
    std::vector<std::size_t> breaks;  // offsets of each CR
  };
  // 100 bytes are 136 characters.
  const Case cases[] = {
      {"mode 0, given length", 0, 40, {40, 82, 124}},
      {"mode 0, negative means 64", 0, -1, {64, 130}},
      {"mode 0, zero means none", 0, 0, {}},
      {"mode 2", 2, 40, {64, 130}},
      {"mode 3", 3, 40, {76}},
      {"mode 1: no lines", 1, 40, {}},
      {"only the low four bits count", 0x13, 40, {76}},
  };
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 7);
  const std::string plain = Base64EncodeString(bytes);
  ASSERT_EQ(plain.size(), 136u);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = EncodeInMode(bytes, c.mode, c.line_length);
    std::vector<std::size_t> breaks;
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        breaks.push_back(i);
        EXPECT_EQ(text.substr(i, 2), "\r\n");
        ++i;
        continue;
      }
      joined += text[i];
    }
    EXPECT_EQ(breaks, c.breaks);
    EXPECT_EQ(joined, plain);
    EXPECT_EQ(Base64DecodeString(text), bytes) << "the decoder skips the line breaks";
  }
}

TEST(Base64, DecoderSkipsWhatItDoesNotKnowAndStopsAtPadding) {
  const CodecCase cases[] = {
      {"space between groups", "foofoo", "Zm9v Zm9v"},
      {"tab, vertical tab and backspace", "foofoo", "Zm\t9v\vZm\b9v"},
      {"CR LF", "foobar", "Zm9v\r\nYmFy"},
      {"foreign bytes", "foob", "Zm*9v\x01Y\x80g=="},
      {"padded group ends the input", "f", "Zg==Zm9v"},
      {"one pad ends the input", "fo", "Zm8=Zm9v"},
      {"an early = only holds its place", "d\x0fo", "Z=9v"},
      {"unpadded partial group is dropped", "foo", "Zm9vYm"},
      {"partial group with a pad is dropped", "foo", "Zm9vYm="},
      {"all padding", "", "===="},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out(64);
    Base64Result result = Base64Result::kInvalidData;
    const std::size_t n = Base64DecodeCore(c.text.data(), c.text.size(), out.data(), 0, nullptr, &result);
    EXPECT_EQ(result, Base64Result::kOk);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), c.bytes);
  }
}

TEST(Base64, FlagsTurnSkippedBytesIntoErrors) {
  struct Case {
    const char* name;
    std::string text;
    std::uint32_t flags;
    std::size_t bytes;        // decoded when no error
    std::ptrdiff_t error_at;  // -1: no error
  };
  const Case cases[] = {
      {"space rejected by 0x200", "Zm9v Zm9v", kBase64RejectBlanks, 0, 4},
      {"tab rejected by 0x200", "Zm9vZm\t9v", kBase64RejectBlanks, 0, 6},
      {"space still skipped under 0x100", "Zm9v Zm9v", kBase64RejectForeign, 6, -1},
      {"foreign byte rejected by 0x100", "Zm9v*Zm9v", kBase64RejectForeign, 0, 4},
      {"foreign byte still skipped under 0x200", "Zm9v*Zm9v", kBase64RejectBlanks, 6, -1},
      {"CR LF always skipped", "Zm9v\r\nZm9v", kBase64RejectBlanks | kBase64RejectForeign, 6, -1},
      {"nothing read after the padding", "Zg==*", kBase64RejectForeign, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t out[16] = {};
    std::size_t position = 999;
    Base64Result result = Base64Result::kOk;
    const std::size_t n = Base64DecodeEx(c.text.data(), c.text.size(), out, sizeof(out), c.flags, &position, &result);
    if (c.error_at < 0) {
      EXPECT_EQ(result, Base64Result::kOk);
      EXPECT_EQ(n, c.bytes);
      EXPECT_EQ(position, 999u);
    } else {
      EXPECT_EQ(result, Base64Result::kInvalidData);
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(position, static_cast<std::size_t>(c.error_at));
    }
  }
}

TEST(Base64, DecodeWantsThreeBytesPerStartedGroup) {
  std::uint8_t out[16] = {};
  EXPECT_EQ(Base64Decode("Zm9vYmFyZg", 10, nullptr, 0), 9u);
  EXPECT_EQ(Base64Decode("Zm9vYmFyZg", 10, out, 8), 0u);
  EXPECT_EQ(Base64Decode("Zm9vYmFyZg", 10, out, 9), 6u);

  Base64Result result = Base64Result::kOk;
  EXPECT_EQ(Base64DecodeEx("Zm9vYmFy", 8, out, 5, 0, nullptr, &result), 0u);
  EXPECT_EQ(result, Base64Result::kBufferTooSmall);
}

TEST(Base64, TextDecodeUsesAWorkBufferAsLongAsTheInput) {
  const CodecCase cases[] = {
      {"one character", "", "Z"},
      {"two characters", "", "Zg"},
      {"five characters: room for one group only", "", "Zm9vY"},
      {"six characters", "foo", "Zm9vYm"},
      {"binary with NUL", "a\0b\xff"s, "YQBi/w=="},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Base64DecodeString(c.text), c.bytes);
    EXPECT_EQ(Base64DecodeBytes(c.text.data(), c.text.size()), c.bytes);
  }
}

TEST(Base64, ResultTexts) {
  struct Case {
    std::uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0, "Operation was successful"},
      {1, "The given translation buffer was not of sufficient size"},
      {2, "The input did not represent a fully formed stream of octet couplings"},
      {3, "Invalid data"},
      {4, ""},
      {0xFFFFFFFF, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::size_t length = 999;
    EXPECT_STREQ(Base64ResultLookup(c.code, &length), c.text);
    EXPECT_EQ(length, std::char_traits<char>::length(c.text));
    EXPECT_STREQ(Base64ResultText(c.code), c.text);
    EXPECT_EQ(Base64ResultTextLength(c.code), length);
  }
}

}  // namespace
