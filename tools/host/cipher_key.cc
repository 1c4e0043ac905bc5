/*
 * Loads or makes a 32-byte key file and uses the key to seal, open and answer cipher requests with
 * AES-256-GCM. LoadOrCreate obtains its CipherKey through ReadKey alone, even for a key it has
 * just written. Answer validates a request, passes its input to Seal or Open, and copies the
 * result back over that input in the shared work buffer. Key bytes are wiped from the temporary
 * arrays after use and from a CipherKey when it is destroyed.
 */
#include "host/cipher_key.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/unique_fd.h"

namespace corvane::host {
namespace {

// Negative replies to a cipher request; the plug-in logs the number.
enum CipherReply : std::int32_t {
  kDone = 0,
  kMalformedRequest = -1,
  kUnknownDirection = -2,
  kNotAuthentic = -3,
  kCryptoFailure = -4,
};

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

std::string Describe(const std::string& path, const char* what) { return "key file " + path + ": " + what; }

std::string DescribeErrno(const std::string& path, const char* what) {
  return "key file " + path + ": " + what + ": " + std::strerror(errno);
}

std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::optional<CipherKey> ReadKey(const std::string& path, int fd, std::string* error) {
  struct stat status;
  // Inspecting the open descriptor rather than the path ties these checks to the very file that is
  // read below, even if the path is renamed meanwhile.
  if (fstat(fd, &status) != 0) {
    *error = DescribeErrno(path, "cannot inspect it");
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = Describe(path, "not a regular file");
    return std::nullopt;
  }
  if (status.st_uid != geteuid()) {
    *error = Describe(path, "owned by another user");
    return std::nullopt;
  }
  // Mode 0640 leaves 040 under this mask and is refused; 0600 and 0400 leave 0 and pass.
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    *error = Describe(path, ("group or others may access it (mode " + OctalMode(status.st_mode) +
                             "); allow its owner only (chmod 600)")
                                .c_str());
    return std::nullopt;
  }
  // An exact match is needed, so a 32-byte key followed by a newline, 33 bytes, is refused too.
  if (status.st_size != static_cast<off_t>(CipherKey::kKeySize)) {
    *error = Describe(path, "does not hold a key of 32 bytes");
    return std::nullopt;
  }

  std::array<std::uint8_t, CipherKey::kKeySize> key;
  std::size_t got = 0;
  while (got < key.size()) {
    const ssize_t n = read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      OPENSSL_cleanse(key.data(), key.size());
      *error = n < 0 ? DescribeErrno(path, "cannot read it") : Describe(path, "does not hold a key of 32 bytes");
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  CipherKey result(key);
  // The constructor copied the array, so this local copy needs its own wipe.
  OPENSSL_cleanse(key.data(), key.size());
  return result;
}

// Writes a new key into a file that did not exist; false with *error set when it could not.
bool CreateKeyFile(const std::string& path, int fd, std::string* error) {
  std::array<std::uint8_t, CipherKey::kKeySize> key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    *error = Describe(path, "no random key could be made");
    return false;
  }
  // The umask may have narrowed the mode; the owner must still be able to read the key back.
  bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  std::size_t written = 0;
  while (ok && written < key.size()) {
    const ssize_t n = write(fd, key.data() + written, key.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  OPENSSL_cleanse(key.data(), key.size());
  ok = ok && fsync(fd) == 0;
  if (!ok) *error = DescribeErrno(path, "cannot write it");
  return ok;
}

}  // namespace

std::optional<CipherKey> CipherKey::LoadOrCreate(const std::string& path, std::string* error) {
  // O_NOFOLLOW makes a symbolic link at the last path component fail with ELOOP, which is reported
  // below and does not lead to creating a key.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() >= 0) return ReadKey(path, fd.get(), error);
  if (errno != ENOENT) {
    *error = DescribeErrno(path, "cannot open it");
    return std::nullopt;
  }

  UniqueFd created(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (created.get() >= 0) {
    bool written = CreateKeyFile(path, created.get(), error);
    if (written && !created.Close()) {
      *error = DescribeErrno(path, "cannot write it");
      written = false;
    }
    if (!written) {
      // A partial key file left behind would fail the size check at the next start instead of
      // being created anew.
      unlink(path.c_str());
      return std::nullopt;
    }
  } else if (errno != EEXIST) {  // EEXIST: another process created it meanwhile, so read theirs
    *error = DescribeErrno(path, "cannot create it");
    return std::nullopt;
  }

  // Read back through the same checks as any existing file.
  UniqueFd reopened(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (reopened.get() < 0) {
    *error = DescribeErrno(path, "cannot open it");
    return std::nullopt;
  }
  return ReadKey(path, reopened.get(), error);
}

CipherKey::~CipherKey() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::optional<std::string> CipherKey::Seal(std::string_view plaintext) const {
  // Keeps the sealed size within INT_MAX, the limit Open accepts, and makes the int cast of the
  // plaintext size below exact.
  if (plaintext.size() > static_cast<std::size_t>(INT_MAX) - kOverhead) return std::nullopt;
  std::string sealed(kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  // The nonce goes straight into the first 12 bytes, where EncryptInit reads it as the IV. GCM
  // loses its protection when a nonce repeats under one key, so a failed RAND_bytes must end the
  // call.
  if (RAND_bytes(out, kNonceSize) != 1) return std::nullopt;

  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  // 12 bytes is OpenSSL's default IV length for GCM, so none is set. The tag exists only after
  // Final, and goes behind the cipher text: 10 bytes of plaintext put it at offset 22 of 38.
  if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key_.data(), out) != 1 ||
      EVP_EncryptUpdate(context.get(), out + kNonceSize, &length,
                        reinterpret_cast<const unsigned char*>(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), out + kNonceSize + length, &final_length) != 1 ||
      static_cast<std::size_t>(length) + static_cast<std::size_t>(final_length) != plaintext.size() ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, out + kNonceSize + plaintext.size()) != 1) {
    return std::nullopt;
  }
  return sealed;
}

std::optional<std::string> CipherKey::Open(std::string_view sealed) const {
  // An empty plaintext seals to exactly 28 bytes, so that is the shortest accepted value and gives
  // text_size 0.
  if (sealed.size() < kOverhead || sealed.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  const std::size_t text_size = sealed.size() - kOverhead;
  // The tag is only an input, but OpenSSL's control call takes a non-const pointer.
  std::array<unsigned char, kTagSize> tag;
  std::memcpy(tag.data(), in + kNonceSize + text_size, kTagSize);

  std::string plaintext(text_size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plaintext.data());
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  // The && chain fixes the order: the expected tag must be set before Final, which is the step
  // that compares it. Until then the decrypted bytes are unauthenticated, hence the wipe when a
  // step fails.
  const bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key_.data(), in) == 1 &&
                  EVP_DecryptUpdate(context.get(), out, &length, in + kNonceSize, static_cast<int>(text_size)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(context.get(), out + length, &final_length) == 1;
  if (!ok) {
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return std::nullopt;
  }
  return plaintext;
}

std::int32_t CipherKey::Answer(HostRecord& request) const {
  const std::uint64_t capacity = request.length;
  const std::uint64_t input_length = request.value;
  if (request.data == 0 || input_length > capacity) return kMalformedRequest;
  auto* buffer = reinterpret_cast<char*>(request.data);
  const std::string_view input(buffer, input_length);

  const bool encrypt = request.format == kFormatEncrypt;
  if (!encrypt && request.format != kFormatDecrypt) return kUnknownDirection;
  if (encrypt) {
    const std::uint64_t needed = input_length + kOverhead;
    // The needed capacity is returned as a positive int32, so it must fit one. With 10 bytes of
    // input, a capacity of 20 gets the reply 38 and the buffer stays as it was; a capacity of 38
    // is sealed in place.
    if (needed > static_cast<std::uint64_t>(INT32_MAX)) return kMalformedRequest;
    if (needed > capacity) return static_cast<std::int32_t>(needed);
  }
  std::optional<std::string> output = encrypt ? Seal(input) : Open(input);
  if (!output) return encrypt ? kCryptoFailure : kNotAuthentic;

  // The output fits: sealing was checked above, and a plaintext is shorter than its sealed input.
  std::string& bytes = *output;
  std::copy(bytes.begin(), bytes.end(), buffer);
  // The field changes meaning here, from input length to output length; DataOf in host_core.cc
  // relies on that for a reply of 0.
  request.value = bytes.size();
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return kDone;
}

}  // namespace corvane::host
