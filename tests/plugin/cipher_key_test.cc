#include "host/cipher_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin_test_support.h"

namespace corvane::test {
namespace {

using host::CipherKey;

constexpr char kGuard = '\x5a';

// A cipher request as the plug-in builds one: the input at the start of a zeroed buffer of the capacity,
// followed here by guard bytes that the host must never touch.
struct Request {
  Request(std::string_view input, std::uint32_t capacity, std::uint64_t format) : buffer(capacity + 64, kGuard) {
    std::fill(buffer.begin(), buffer.begin() + capacity, '\0');
    std::memcpy(buffer.data(), input.data(), input.size());
    record.size = sizeof(HostRecord);
    record.version = 1;
    record.length = capacity;
    record.data = reinterpret_cast<std::uint64_t>(buffer.data());
    record.source = 0x190000;
    record.kind = kHostRecordCipher;
    record.format = format;
    record.inner_size = 168;
    record.inner_version = 1;
    record.value = input.size();
  }
  std::string Output() const { return std::string(buffer.data(), record.value); }
  bool GuardsIntact() const {
    return std::all_of(buffer.begin() + record.length, buffer.end(), [](char c) { return c == kGuard; });
  }

  std::vector<char> buffer;
  HostRecord record{};
};

std::optional<CipherKey> LoadKey(const std::filesystem::path& path) {
  std::string error;
  std::optional<CipherKey> key = CipherKey::LoadOrCreate(path.string(), &error);
  EXPECT_EQ(key.has_value(), error.empty()) << error;
  return key;
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat status;
  EXPECT_EQ(stat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

TEST(CipherKey, NewKeyFileIsOwnerOnlyAndDecryptsWhatItEncrypted) {
  ScratchDir dir;
  const std::filesystem::path path = dir.path() / "host.key";
  // Even a umask that takes the owner's read bit away leaves a key its owner can read back.
  const mode_t previous_umask = umask(0277);
  std::optional<CipherKey> writer = LoadKey(path);
  umask(previous_umask);
  ASSERT_TRUE(writer);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(std::filesystem::file_size(path), CipherKey::kKeySize);

  // The plug-in's 20-character password behind its 5-character prefix, in a 512-byte buffer.
  const std::string password = "check" + std::string("s3cret-camera-pass!!");
  Request encrypt(password, 512, kFormatEncrypt);
  ASSERT_EQ(writer->Answer(encrypt.record), 0);
  EXPECT_EQ(encrypt.record.value, password.size() + CipherKey::kOverhead);
  EXPECT_EQ(encrypt.Output().find("s3cret"), std::string::npos);
  EXPECT_TRUE(encrypt.GuardsIntact());

  // Another run of the host reads the same file and opens what the first one sealed.
  std::optional<CipherKey> reader = LoadKey(path);
  ASSERT_TRUE(reader);
  Request decrypt(encrypt.Output(), 512, kFormatDecrypt);
  ASSERT_EQ(reader->Answer(decrypt.record), 0);
  EXPECT_EQ(decrypt.Output(), password);
  EXPECT_TRUE(decrypt.GuardsIntact());

  // A fresh nonce each time: the same plaintext never seals to the same bytes.
  Request again(password, 512, kFormatEncrypt);
  ASSERT_EQ(writer->Answer(again.record), 0);
  EXPECT_NE(again.Output(), encrypt.Output());
}

TEST(CipherKey, RefusesAKeyFileThatIsNotTheOwnersAlone) {
  struct Case {
    const char* name;
    mode_t mode;
    std::size_t size;
  };
  const Case cases[] = {
      {"group may read", 0640, 32}, {"others may read", 0604, 32}, {"group may write", 0620, 32},
      {"short key", 0600, 31},      {"long key", 0600, 33},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path path = dir.Write(std::string(c.name) + ".key", std::string(c.size, 'k'));
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    std::string error;
    EXPECT_FALSE(CipherKey::LoadOrCreate(path.string(), &error));
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path), c.size) << "a refused key file must be left alone";
  }

  // A link is not followed, even to a good key.
  const std::filesystem::path good = dir.path() / "good.key";
  ASSERT_TRUE(LoadKey(good));
  std::filesystem::create_symlink(good, dir.path() / "link.key");
  std::string error;
  EXPECT_FALSE(CipherKey::LoadOrCreate((dir.path() / "link.key").string(), &error));
}

TEST(CipherKey, RepliesFollowTheRequestProtocol) {
  ScratchDir dir;
  std::optional<CipherKey> key = LoadKey(dir.path() / "host.key");
  ASSERT_TRUE(key);
  const std::string input(100, 'p');

  // Too small for nonce and tag: the reply is the capacity needed, and the buffer is left as it was.
  Request tight(input, 110, kFormatEncrypt);
  EXPECT_EQ(key->Answer(tight.record), static_cast<std::int32_t>(input.size() + CipherKey::kOverhead));
  EXPECT_EQ(tight.Output(), input);
  EXPECT_TRUE(tight.GuardsIntact());

  // Exactly large enough.
  Request exact(input, input.size() + CipherKey::kOverhead, kFormatEncrypt);
  ASSERT_EQ(key->Answer(exact.record), 0);
  EXPECT_TRUE(exact.GuardsIntact());
  const std::string sealed = exact.Output();

  struct Failure {
    const char* name;
    std::string input;
    std::uint32_t capacity;
    std::uint64_t format;
  };
  std::string tampered = sealed;
  tampered[CipherKey::kNonceSize + 3] ^= 1;
  const Failure failures[] = {
      {"cipher text altered", tampered, 512, kFormatDecrypt},
      {"shorter than nonce and tag", sealed.substr(0, CipherKey::kOverhead - 1), 512, kFormatDecrypt},
      {"tag cut off", sealed.substr(0, sealed.size() - 1), 512, kFormatDecrypt},
      {"unknown direction", sealed, 512, kFormatXml},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    Request request(f.input, f.capacity, f.format);
    EXPECT_LT(key->Answer(request.record), 0);
    EXPECT_TRUE(request.GuardsIntact());
  }

  // An input length beyond the capacity is not read.
  Request overlong(input, 512, kFormatEncrypt);
  overlong.record.value = 513;
  EXPECT_LT(key->Answer(overlong.record), 0);

  // A key made elsewhere does not open this one's values.
  std::optional<CipherKey> other = LoadKey(dir.path() / "other.key");
  ASSERT_TRUE(other);
  Request foreign(sealed, 512, kFormatDecrypt);
  EXPECT_LT(other->Answer(foreign.record), 0);
}

}  // namespace
}  // namespace corvane::test
