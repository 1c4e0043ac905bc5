#include "framework/util/base64.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<std::uint8_t, 256> kReverse = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::uint8_t value = 0; value < 64; ++value) table[static_cast<unsigned char>(kAlphabet[value])] = value;
  return table;
}();

struct ResultEntry {
  const char* text;
  std::size_t length;
};

constexpr ResultEntry Entry(const char* text) { return {text, std::char_traits<char>::length(text)}; }

constexpr ResultEntry kResultTexts[] = {
    Entry("Operation was successful"),
    Entry("The given translation buffer was not of sufficient size"),
    Entry("The input did not represent a fully formed stream of octet couplings"),
    Entry("Invalid data"),
};

void SetResult(Base64Result* result, Base64Result value) {
  if (result != nullptr) *result = value;
}

std::size_t EncodedSize(std::size_t length, int line_length) {
  std::size_t size = (length + 2) / 3 * 4;
  if (line_length > 0 && size != 0) {
    const auto line = static_cast<std::size_t>(line_length);
    size += 2 * ((size + line - 1) / line - 1);
  }
  return size;
}

// Writes characters and breaks the lines between them, never after the last one.
class LineWriter {
 public:
  LineWriter(char* out, int line_length) : out_(out), line_length_(line_length > 0 ? line_length : 0) {}

  void Put(char c) {
    if (line_length_ != 0 && in_line_ == line_length_) {
      *out_++ = '\r';
      *out_++ = '\n';
      in_line_ = 0;
    }
    *out_++ = c;
    ++in_line_;
  }

 private:
  char* out_;
  const int line_length_;
  int in_line_ = 0;
};

// Room Base64Decode demands: 3 bytes for every started group of 4 characters.
std::size_t DecodeCapacity(std::size_t length) { return (length + 3) / 4 * 3; }

// The decoder flag that turns a byte outside the alphabet into an error; none for CR and LF, which line
// breaks leave in any encoded text.
std::uint32_t RejectingFlag(unsigned char c) {
  if (c == '\r' || c == '\n') return 0;
  const bool blank = c == '\b' || c == '\t' || c == '\v' || c == ' ';
  return blank ? kBase64RejectBlanks : kBase64RejectForeign;
}

}  // namespace

const char* Base64ResultLookup(std::uint32_t code, std::size_t* length) {
  const bool known = code < std::size(kResultTexts);
  if (length != nullptr) *length = known ? kResultTexts[code].length : 0;
  return known ? kResultTexts[code].text : "";
}

const char* Base64ResultText(std::uint32_t code) { return Base64ResultLookup(code); }

std::size_t Base64ResultTextLength(std::uint32_t code) {
  std::size_t length = 0;
  Base64ResultLookup(code, &length);
  return length;
}

std::size_t Base64EncodeCore(const void* input, std::size_t length, char* output, std::size_t capacity, int line_length,
                             Base64Result* result) {
  SetResult(result, Base64Result::kOk);
  const std::size_t size = EncodedSize(length, line_length);
  if (output == nullptr) return size;
  if (size > capacity) {
    SetResult(result, Base64Result::kBufferTooSmall);
    return 0;
  }
  const auto* in = static_cast<const std::uint8_t*>(input);
  LineWriter writer(output, line_length);
  std::size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const std::uint32_t bits = in[i] << 16 | in[i + 1] << 8 | in[i + 2];
    writer.Put(kAlphabet[bits >> 18 & 63]);
    writer.Put(kAlphabet[bits >> 12 & 63]);
    writer.Put(kAlphabet[bits >> 6 & 63]);
    writer.Put(kAlphabet[bits & 63]);
  }
  if (const std::size_t rest = length - i; rest != 0) {
    const std::uint32_t bits = in[i] << 16 | (rest == 2 ? in[i + 1] << 8 : 0);
    writer.Put(kAlphabet[bits >> 18 & 63]);
    writer.Put(kAlphabet[bits >> 12 & 63]);
    writer.Put(rest == 2 ? kAlphabet[bits >> 6 & 63] : '=');
    writer.Put('=');
  }
  return size;
}

std::size_t Base64Encode(const void* input, std::size_t length, char* output, std::size_t capacity) {
  return Base64EncodeCore(input, length, output, capacity, 0, nullptr);
}

std::size_t Base64EncodeMode(const void* input, std::size_t length, char* output, std::size_t capacity,
                             std::uint32_t mode, int line_length, Base64Result* result) {
  int lines = 0;
  switch (mode & 15) {
    case 0: lines = line_length < 0 ? 64 : line_length; break;
    case 2: lines = 64; break;
    case 3: lines = 76; break;
    default: break;
  }
  return Base64EncodeCore(input, length, output, capacity, lines, result);
}

std::size_t Base64DecodeCore(const char* input, std::size_t length, void* output, std::uint32_t flags,
                             std::size_t* error_position, Base64Result* result) {
  SetResult(result, Base64Result::kOk);
  auto* out = static_cast<std::uint8_t*>(output);
  std::size_t written = 0;
  std::uint32_t group = 0;
  int filled = 0;
  int padding = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(input[i]);
    if (const std::uint8_t value = kReverse[c]; value != kNotInAlphabet) {
      group = group << 6 | value;
    } else if (c == '=') {
      group <<= 6;
      ++padding;
    } else if ((flags & RejectingFlag(c)) != 0) {
      SetResult(result, Base64Result::kInvalidData);
      if (error_position != nullptr) *error_position = i;
      return 0;
    } else {
      continue;
    }
    if (++filled < 4) continue;

    // Padding that completes a group ends the stream; one "=" before the fourth place only holds it.
    const bool ends = c == '=';
    const int bytes = ends ? std::max(0, 3 - padding) : 3;
    for (int b = 0; b < bytes; ++b) out[written++] = static_cast<std::uint8_t>(group >> (16 - 8 * b));
    if (ends) break;
    group = 0;
    filled = 0;
    padding = 0;
  }
  return written;
}

std::size_t Base64Decode(const char* input, std::size_t length, void* output, std::size_t capacity) {
  return Base64DecodeEx(input, length, output, capacity, 0, nullptr, nullptr);
}

std::size_t Base64DecodeEx(const char* input, std::size_t length, void* output, std::size_t capacity,
                           std::uint32_t flags, std::size_t* error_position, Base64Result* result) {
  SetResult(result, Base64Result::kOk);
  const std::size_t needed = DecodeCapacity(length);
  if (output == nullptr) return needed;
  if (capacity < needed) {
    SetResult(result, Base64Result::kBufferTooSmall);
    return 0;
  }
  return Base64DecodeCore(input, length, output, flags, error_position, result);
}

std::string Base64EncodeBytes(const void* data, std::size_t length) {
  std::string text(Base64EncodeCore(data, length, nullptr, 0, 0, nullptr), '\0');
  Base64Encode(data, length, text.data(), text.size());
  return text;
}

std::string Base64EncodeString(const std::string& text) { return Base64EncodeBytes(text.data(), text.size()); }

std::string Base64DecodeBytes(const char* data, std::size_t length) {
  std::string bytes(length, '\0');
  bytes.resize(Base64Decode(data, length, bytes.data(), bytes.size()));
  return bytes;
}

std::string Base64DecodeString(const std::string& text) { return Base64DecodeBytes(text.data(), text.size()); }
