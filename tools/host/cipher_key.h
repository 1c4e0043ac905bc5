// The host's password cipher: AES-256-GCM under a key kept in a file that only its owner may read.
//
// The plug-in never encrypts anything itself; it hands the host a work buffer holding the input and asks for
// encryption or decryption (a kHostRecordCipher record). A sealed value is laid out as
//
//   +-----------+---------------------+----------+
//   | nonce, 12 | cipher text, n      | tag, 16  |
//   +-----------+---------------------+----------+
//
// with a fresh random nonce for every encryption, so sealing adds 28 bytes to the plaintext.
#ifndef CORVANE_TOOLS_HOST_CIPHER_KEY_H_
#define CORVANE_TOOLS_HOST_CIPHER_KEY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/host_records.h"

namespace corvane::host {

class CipherKey {
 public:
  static constexpr std::size_t kKeySize = 32;
  static constexpr std::size_t kNonceSize = 12;
  static constexpr std::size_t kTagSize = 16;
  static constexpr std::size_t kOverhead = kNonceSize + kTagSize;

  // Reads the key from path, or, when no file is there, creates one with a new random key and mode 0600.
  // Refuses a file that is not a regular file of the caller's, that group or others may access, or that
  // does not hold exactly kKeySize bytes. On failure returns nothing and sets *error to one line.
  static std::optional<CipherKey> LoadOrCreate(const std::string& path, std::string* error);

  explicit CipherKey(const std::array<std::uint8_t, kKeySize>& key) : key_(key) {}
  ~CipherKey();
  CipherKey(const CipherKey&) = default;
  CipherKey& operator=(const CipherKey&) = default;

  // nonce | cipher text | tag; nothing when libcrypto fails.
  std::optional<std::string> Seal(std::string_view plaintext) const;
  // The plaintext; nothing when the value is too short or does not authenticate under this key.
  std::optional<std::string> Open(std::string_view sealed) const;

  // Answers a cipher request in place. The reply is the callback's result: 0 when done, with the output in
  // the work buffer and its length at offset 64; a positive value when the buffer is too small (the
  // capacity needed); a negative value on failure. Nothing is ever written past the buffer's capacity.
  std::int32_t Answer(HostRecord& request) const;

 private:
  std::array<std::uint8_t, kKeySize> key_;
};

}  // namespace corvane::host

#endif  // CORVANE_TOOLS_HOST_CIPHER_KEY_H_
