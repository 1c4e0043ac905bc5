#include "framework/host/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/host_capture.h"

namespace {

using corvane::test::CapturedRecord;
using corvane::test::HostCapture;

constexpr std::uint64_t kPluginId = 0x190000;
constexpr std::uint32_t kInnerBlockSize = 168;

// On entry value holds the input length, while length is the buffer's capacity. Building the
// string from an explicit length keeps zero bytes inside the input.
std::string InBuffer(const HostRecord* record) {
  return std::string(reinterpret_cast<const char*>(record->data), record->value);
}

// Overwrites the input in place and turns value into the output length. The caller must make sure
// that the output fits into record->length.
void Answer(HostRecord* record, const std::string& output) {
  std::memcpy(reinterpret_cast<char*>(record->data), output.data(), output.size());
  record->value = output.size();
}

// A host cipher for tests: reversible, and never showing the input in the clear.
std::string Scramble(std::string text) {
  // Applying this twice gives the input back, so one function serves both directions: "ab" is
  // reversed to "ba" and becomes "8;", which is reversed to ";8" and becomes "ab". The length
  // never changes.
  std::reverse(text.begin(), text.end());
  for (char& c : text) c = static_cast<char>(c ^ 0x5A);
  return text;
}

std::int32_t ScramblingHost(HostRecord* record) {
  const std::string output = Scramble(InBuffer(record));
  // A positive return asks for a buffer of that size and leaves the record untouched, so the
  // caller can try again with the same input.
  if (output.size() > record->length) return static_cast<std::int32_t>(output.size());
  Answer(record, output);
  return 0;
}

class CipherTest : public testing::Test {
 protected:
  std::vector<CapturedRecord> Requests() const { return host_.Records(kHostRecordCipher); }

  // Every log line is an error line, and none shows the secret.
  void ExpectLogsHide(const std::string& secret) const {
    for (const CapturedRecord& r : host_.Records(kHostRecordLog)) {
      EXPECT_EQ(r.record.value, 75u);
      // An empty string is found in any text, so the search makes sense only for a secret that has
      // characters.
      if (!secret.empty()) {
        EXPECT_EQ(r.data.find(secret), std::string::npos) << r.data;
      }
    }
  }

  HostCapture host_;
};

TEST_F(CipherTest, RequestCarriesTheInputInABufferOfTheRightSize) {
  struct Case {
    std::size_t plaintext_length;
    std::uint32_t capacity;
  };
  // The check text adds 5 bytes; up to 511 bytes fit the smallest buffer, longer inputs get twice their size.
  const Case cases[] = {{0, 512}, {20, 512}, {506, 512}, {507, 1024}, {600, 1210}};
  // With the 5 bytes of check text, 506 becomes 511 and still fits 512; 507 becomes 512, which is
  // doubled to 1024; 600 becomes 605 and gives 1210.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plaintext_length);
    host_.Clear();
    host_.cipher = ScramblingHost;
    const std::string plaintext(c.plaintext_length, 'p');

    const CipherResult cipher_text = EncryptThroughHost(plaintext);

    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    const HostRecord& record = requests[0].record;
    EXPECT_EQ(record.size, 224u);
    EXPECT_EQ(record.version, 1u);
    EXPECT_EQ(record.length, c.capacity);
    EXPECT_EQ(record.source, kPluginId);
    EXPECT_EQ(record.kind, kHostRecordCipher);
    EXPECT_EQ(record.format, kFormatEncrypt);
    EXPECT_EQ(record.inner_size, kInnerBlockSize);
    EXPECT_EQ(record.inner_version, 1u);
    EXPECT_EQ(requests[0].data.size(), c.plaintext_length + 5);  // the captured input, offset 64 bytes of it
    EXPECT_TRUE(requests[0].data.ends_with(plaintext));
    ASSERT_TRUE(cipher_text.has_value());
    EXPECT_EQ(*cipher_text, Scramble(requests[0].data));
  }
}

TEST_F(CipherTest, WhatIsEncryptedDecryptsToThePlaintext) {
  host_.cipher = ScramblingHost;
  // The explicit length of 8 is needed because a string built from the literal alone would end at
  // its zero byte, after "bin". The 1000 characters go beyond the smallest buffer.
  const std::string passwords[] = {"", "secret", std::string("bin\0ary\xff", 8), std::string(1000, 'x')};
  for (const std::string& password : passwords) {
    SCOPED_TRACE(password.size());
    const CipherResult cipher_text = EncryptThroughHost(password);
    ASSERT_TRUE(cipher_text.has_value());
    if (!password.empty()) {
      EXPECT_EQ(cipher_text->find(password), std::string::npos);
    }

    // Drops the encryption request, so that the one request counted below is the decryption.
    host_.Clear();
    EXPECT_EQ(DecryptThroughHost(*cipher_text), password);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].record.format, kFormatDecrypt);
    EXPECT_EQ(Requests()[0].data, *cipher_text);  // handed over as given
  }
  EXPECT_TRUE(host_.Logs().empty());
}

TEST_F(CipherTest, TheHostMayAskOnceForALargerBuffer) {
  struct Case {
    const char* name;
    std::int32_t first_reply;
    std::uint32_t second_capacity;
  };
  const Case cases[] = {
      {"larger", 2048, 2048},
      {"smaller than it has: the buffer never shrinks below the input", 3, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Clear();
    int calls = 0;
    // The first call gives the case's reply without touching the buffer, the second does the real
    // work. A reply of 3 is less than the buffer already has, so the retry keeps 512 bytes.
    host_.cipher = [&](HostRecord* record) { return ++calls == 1 ? c.first_reply : ScramblingHost(record); };

    const CipherResult cipher_text = EncryptThroughHost("secret");

    ASSERT_TRUE(cipher_text.has_value());
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].record.length, c.second_capacity);
    // Still 11 bytes, 5 of check text and 6 of "secret": the input has to be complete again for
    // the second call.
    EXPECT_EQ(requests[1].record.value, 11u);
    EXPECT_EQ(requests[1].data, requests[0].data);
    // The log line shows the size the host asked for, even where the buffer did not change to it.
    EXPECT_EQ(host_.Logs(), std::vector<std::string>{"Resizing encryption buffer: " + std::to_string(c.first_reply)});
  }
}

TEST_F(CipherTest, FailuresGiveNoResultAndSayWhy) {
  enum Direction { kEncrypt, kDecrypt };
  struct Case {
    const char* name;
    Direction direction;
    std::function<std::int32_t(HostRecord*)> host;
    std::vector<std::string> logs;
    std::size_t requests;
  };
  const Case cases[] = {
      {"host asks twice for more, encrypting",
       kEncrypt,
       [calls = 0](HostRecord*) mutable { return ++calls == 1 ? 700 : 900; },
       {"Resizing encryption buffer: 700", "Resizing encryption buffer: 900",
        "Encryption Failure, reached max attempts"},
       2},
      {"host asks twice for more, decrypting",
       kDecrypt,
       [calls = 0](HostRecord*) mutable { return ++calls == 1 ? 700 : 900; },
       {"Resizing decryption buffer: 700", "Resizing decryption buffer: 900",
        "Decryption Failure, reached max attempts"},
       2},
      {"host fails to encrypt", kEncrypt, [](HostRecord*) { return -3; }, {"encryption error: -3"}, 1},
      {"host fails to decrypt", kDecrypt, [](HostRecord*) { return -3; }, {"decyrption error: -3"}, 1},
      {"decrypted value is not one of ours",
       kDecrypt,
       [](HostRecord* record) {
         // Of the right length for check text plus "secret", but the first five bytes differ, so
         // the content has to be compared and not just the size.
         Answer(record, "XXXXXsecret");
         return 0;
       },
       {"decryption failure"},
       1},
      {"decrypted value shorter than the check text",
       kDecrypt,
       [](HostRecord* record) {
         // Three bytes cannot hold the five of the check text, so the length matters before
         // anything is cut off the front.
         Answer(record, "abc");
         return 0;
       },
       {"decryption failure"},
       1},
      {"result length beyond the buffer, encrypting",
       kEncrypt,
       [](HostRecord* record) {
         // The host reports success and yet claims 513 bytes in a buffer of 512. Believing it
         // would mean reading past the end.
         record->value = record->length + 1;
         return 0;
       },
       {"encryption error: result length 513 exceeds the buffer of 512 bytes"},
       1},
      {"result length beyond the buffer, decrypting",
       kDecrypt,
       [](HostRecord* record) {
         // The largest 64-bit value: adding anything to it would wrap around to a small number,
         // and it does not fit a 32-bit length.
         record->value = ~std::uint64_t{0};
         return 0;
       },
       {"decyrption error: result length 18446744073709551615 exceeds the buffer of 512 bytes"},
       1},
  };
  const std::string secret = "secret";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Clear();
    // Copies the case's function together with its call counter, so the counting hosts start from
    // zero.
    host_.cipher = c.host;

    const CipherResult result = c.direction == kEncrypt ? EncryptThroughHost(secret) : DecryptThroughHost(secret);

    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(Requests().size(), c.requests);
    EXPECT_EQ(host_.Logs(), c.logs);
    ExpectLogsHide(secret);
  }
}

TEST_F(CipherTest, ADecryptedCheckTextAloneIsAnEmptyPassword) {
  host_.cipher = ScramblingHost;
  const CipherResult empty = EncryptThroughHost("");
  ASSERT_TRUE(empty.has_value());
  // The ciphertext is as long as the check text, as the scrambling host keeps the length.
  // Decrypting it must give an empty string, which differs from having no result.
  EXPECT_EQ(empty->size(), 5u);
  EXPECT_EQ(DecryptThroughHost(*empty), std::string());
}

TEST_F(CipherTest, AValueEncryptedWithAnotherCheckTextIsRefused) {
  host_.cipher = ScramblingHost;
  const CipherResult ours = EncryptThroughHost("secret");
  ASSERT_TRUE(ours.has_value());
  std::string theirs = Scramble(Scramble(*ours));  // the plaintext as the host saw it: check text, then password
  theirs[0] = static_cast<char>(theirs[0] ^ 1);

  EXPECT_EQ(DecryptThroughHost(Scramble(theirs)), std::nullopt);
  EXPECT_EQ(host_.Logs(), std::vector<std::string>{"decryption failure"});
}

// A host of our own for HostMessagef: answers the level query with a threshold and the text with a reply.
struct MessageHost {
  std::int32_t threshold = 0;
  std::int32_t reply = 0;
  std::vector<HostRecord> records;
  std::vector<std::string> texts;

  // A plain function pointer carries no object, so the host is found through current. Queries are
  // recorded as well as texts. The characters are copied during the call because the record holds
  // just their address, and by length, so a terminator counted by mistake would show up.
  static std::int32_t Callback(HostRecord* record, std::uint64_t) {
    current->records.push_back(*record);
    if (record->format == kFormatLogQuery) return current->threshold;
    current->texts.emplace_back(reinterpret_cast<const char*>(record->data), record->length);
    return current->reply;
  }
  static MessageHost* current;
};
MessageHost* MessageHost::current = nullptr;

class HostMessageTest : public testing::Test {
 protected:
  // Must be set before a test sends its first message, as Callback uses the pointer without
  // checking it.
  HostMessageTest() { MessageHost::current = &host_; }
  ~HostMessageTest() override { MessageHost::current = nullptr; }
  MessageHost host_;
};

TEST_F(HostMessageTest, AsksForTheThresholdAndSendsTheTextWithoutItsTerminator) {
  host_.threshold = 25;
  host_.reply = 7;

  // Level 50 reaches the threshold of 25, so the text is sent and the host's reply to it, 7,
  // becomes the return value.
  EXPECT_EQ(HostMessage(kPluginId, &MessageHost::Callback, 50, "camera %d: %s", 3, "gone"), 7);

  ASSERT_EQ(host_.records.size(), 2u);
  const HostRecord& query = host_.records[0];
  EXPECT_EQ(query.size, 224u);
  EXPECT_EQ(query.kind, kHostRecordLog);
  EXPECT_EQ(query.format, kFormatLogQuery);
  EXPECT_EQ(query.source, kPluginId);
  EXPECT_EQ(query.length, 0u);
  EXPECT_EQ(query.data, 0u);
  const HostRecord& text = host_.records[1];
  EXPECT_EQ(text.kind, kHostRecordLog);
  EXPECT_EQ(text.format, kFormatLogText);
  EXPECT_EQ(text.source, kPluginId);
  EXPECT_EQ(text.inner_size, kInnerBlockSize);
  EXPECT_EQ(text.inner_version, 1u);
  EXPECT_EQ(text.value, 50u);
  EXPECT_EQ(host_.texts, std::vector<std::string>{"camera 3: gone"});
  EXPECT_EQ(text.length, 14u);
}

TEST_F(HostMessageTest, ALevelBelowTheThresholdOrAnEmptyTextSendsNothing) {
  host_.threshold = 50;
  // A reply other than 0 makes the difference visible: the zeros below cannot have come from the
  // host answering a text.
  host_.reply = 7;
  EXPECT_EQ(HostMessage(kPluginId, &MessageHost::Callback, 49, "%s", "quiet"), 0);
  EXPECT_EQ(HostMessage(kPluginId, &MessageHost::Callback, 50, "%s", ""), 0);
  EXPECT_EQ(host_.records.size(), 2u);  // the two queries
  EXPECT_TRUE(host_.texts.empty());
}

TEST_F(HostMessageTest, LongTextGoesWholeOnlyAtLevelZero) {
  const std::string long_text(3000, 'a');
  // The threshold is left at 0, so level 0 just equals it and is still sent, whole. At level 25
  // the same text is cut to 2047 characters.
  HostMessage(kPluginId, &MessageHost::Callback, 0, "%s", long_text.c_str());
  HostMessage(kPluginId, &MessageHost::Callback, 25, "%s", long_text.c_str());
  EXPECT_EQ(host_.texts, (std::vector<std::string>{long_text, long_text.substr(0, 2047)}));
}

}  // namespace
