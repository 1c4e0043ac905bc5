// What the packet-handler tests share: the driver's buffers as it makes them, payloads written as hex text
// and loaded where a source would leave them.
#ifndef CORVANE_TESTS_RTSP_HANDLERS_HANDLER_TEST_UTIL_H_
#define CORVANE_TESTS_RTSP_HANDLERS_HANDLER_TEST_UTIL_H_

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtsp/media/media_buffer.h"

namespace corvane::test {

using Bytes = std::vector<std::uint8_t>;

inline std::unique_ptr<MediaBuffer> MakeVideoBuffer() {
  return std::make_unique<MediaBuffer>("   Video Buffer", 0x40000u, 0x400000u, 1.05f);
}
inline std::unique_ptr<MediaBuffer> MakeAudioBuffer() {
  return std::make_unique<MediaBuffer>("   Audio Buffer", 1024u, 0x10000u, 1.05f);
}
inline std::unique_ptr<MediaBuffer> MakeUserDataBuffer() {
  return std::make_unique<MediaBuffer>("Userdata Buffer", 256u, 0x10000u, 256u);
}

// "00 00 01 b6" -> {0x00, 0x00, 0x01, 0xb6}; blanks are ignored.
inline Bytes Hex(std::string_view text) {
  Bytes bytes;
  std::string digits;
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string ToHex(const std::uint8_t* data, std::size_t size) {
  std::string text;
  char digits[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, i == 0 ? "%02x" : " %02x", data[i]);
    text += digits;
  }
  return text;
}
inline std::string ToHex(const Bytes& bytes) { return ToHex(bytes.data(), bytes.size()); }

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Writes the payload at the start of the buffer, as the source does, and returns its length.
inline std::uint32_t Load(MediaBuffer& buffer, const Bytes& payload) {
  std::uint32_t granted = 0;
  std::uint8_t* data = buffer.GetBuffer(static_cast<std::uint32_t>(payload.size()), &granted);
  if (data != nullptr && granted > 0) std::memcpy(data, payload.data(), granted);
  return granted;
}

// The first n bytes of the buffer.
inline Bytes Head(MediaBuffer& buffer, std::uint32_t n) {
  const std::uint8_t* data = buffer.GetData();
  return data == nullptr ? Bytes{} : Bytes(data, data + n);
}

}  // namespace corvane::test

#endif  // CORVANE_TESTS_RTSP_HANDLERS_HANDLER_TEST_UTIL_H_
