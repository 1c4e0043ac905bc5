// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4).
//
// The codec works in the caller's buffers and allocates nothing; the text wrappers at the end allocate one
// string each. Used for HTTP Basic credentials, the RTSP-over-HTTP session cookie and stored passwords.
// Every function is reentrant.
#ifndef CORVANE_FRAMEWORK_UTIL_BASE64_H_
#define CORVANE_FRAMEWORK_UTIL_BASE64_H_

#include <cstddef>
#include <cstdint>
#include <string>

enum class Base64Result : std::uint32_t {
  kOk = 0,
  kBufferTooSmall = 1,
  kIncompleteStream = 2,  // has a text, but the codec never reports it
  kInvalidData = 3,
};

// Decoder flags.
inline constexpr std::uint32_t kBase64RejectForeign = 0x100;  // a byte outside the alphabet is an error
inline constexpr std::uint32_t kBase64RejectBlanks = 0x200;   // backspace, tab, vertical tab or space is an error

// The text of a result code, with its length in `length` when given; "" and 0 for an unknown code.
const char* Base64ResultLookup(std::uint32_t code, std::size_t* length = nullptr);
const char* Base64ResultText(std::uint32_t code);
std::size_t Base64ResultTextLength(std::uint32_t code);

// Encodes `length` bytes. With `line_length` > 0 (a multiple of 4), CR LF follows every `line_length`
// characters except the last line. Returns the encoded size; with a null `output` only computes it. When the
// size exceeds `capacity`, sets kBufferTooSmall and returns 0. No NUL is written.
std::size_t Base64EncodeCore(const void* input, std::size_t length, char* output, std::size_t capacity, int line_length,
                             Base64Result* result);

// Base64EncodeCore without line breaks; 0 when `capacity` is too small.
std::size_t Base64Encode(const void* input, std::size_t length, char* output, std::size_t capacity);

// `mode & 15` chooses the lines: 0 `line_length` (64 when negative), 2 lines of 64, 3 lines of 76, any
// other value none.
std::size_t Base64EncodeMode(const void* input, std::size_t length, char* output, std::size_t capacity,
                             std::uint32_t mode, int line_length, Base64Result* result);

// Decodes into `output`, which must hold 3 bytes for every started group of 4 input characters. CR and LF are
// skipped; blanks and other foreign bytes are skipped unless `flags` rejects them, in which case decoding
// stops with kInvalidData, the offset of the byte in `error_position` and a return of 0. A group completed
// by "=" ends the input; an unpadded partial group at the end is dropped. Returns the bytes written.
std::size_t Base64DecodeCore(const char* input, std::size_t length, void* output, std::uint32_t flags,
                             std::size_t* error_position, Base64Result* result);

// Needs a `capacity` of 3 bytes per started group of 4 input characters, else returns 0. With a null
// `output` returns that capacity.
std::size_t Base64Decode(const char* input, std::size_t length, void* output, std::size_t capacity);

// Base64Decode with the decoder's flags and reports; kBufferTooSmall when `capacity` is short.
std::size_t Base64DecodeEx(const char* input, std::size_t length, void* output, std::size_t capacity,
                           std::uint32_t flags, std::size_t* error_position, Base64Result* result);

// The complete encoded form, without line breaks.
std::string Base64EncodeBytes(const void* data, std::size_t length);
std::string Base64EncodeString(const std::string& text);

// The decoded bytes. The work buffer is as long as the input, so an input of 1, 2 or 5 characters, for which
// the decoder wants more room, gives "".
std::string Base64DecodeBytes(const char* data, std::size_t length);
std::string Base64DecodeString(const std::string& text);

#endif  // CORVANE_FRAMEWORK_UTIL_BASE64_H_
