#include "framework/host/cipher.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/descriptor/plugin_instance.h"
#include "framework/host/host_interface.h"

namespace {

// Leads every plaintext the plug-in encrypts. Not a secret: it only marks the values that are ours.
constexpr std::string_view kCheckPrefix = "CVN01";
static_assert(kCheckPrefix.size() == 5);

// The smallest work buffer; a longer input gets twice its length.
constexpr std::size_t kMinimumCapacity = 512;
// The host may ask for a larger buffer once; a second such reply ends the request.
constexpr int kMaxRequests = 2;

constexpr std::size_t kMessageBufferSize = 2048;

// What differs between the two directions: the format word and the log texts.
struct Direction {
  std::uint64_t format;
  const char* resizing;
  const char* too_many_requests;
  const char* error;
};

constexpr Direction kEncrypt{kFormatEncrypt, "Resizing encryption buffer: ", "Encryption Failure, reached max attempts",
                             "encryption error: "};
constexpr Direction kDecrypt{kFormatDecrypt, "Resizing decryption buffer: ", "Decryption Failure, reached max attempts",
                             "decyrption error: "};

std::uint64_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

void Tell(CipherLogFunction log, const std::string& text) {
  if (log != nullptr) log(text.c_str());
}

HostRecord CipherRequest(const Direction& direction, std::vector<char>& buffer, std::size_t input_length,
                         std::uint32_t plugin_id) {
  HostRecord record = NewHostRecord(kHostRecordCipher, direction.format);
  record.length = static_cast<std::uint32_t>(buffer.size());
  record.data = Address(buffer.data());
  record.source = plugin_id;
  SetInnerBlock(record);
  record.value = input_length;
  return record;
}

// Has the host transform the input in a work buffer of ours: the output bytes, or absent after telling why.
CipherResult RunCipherRequest(const Direction& direction, std::string_view input, std::uint32_t plugin_id,
                              HostCallback callback, CipherLogFunction log) {
  if (callback == nullptr) {
    Tell(log, std::string(direction.error) + "no host");
    return std::nullopt;
  }
  std::vector<char> buffer(input.size() < kMinimumCapacity ? kMinimumCapacity : 2 * input.size());
  std::copy(input.begin(), input.end(), buffer.begin());

  for (int request = 1;; ++request) {
    HostRecord record = CipherRequest(direction, buffer, input.size(), plugin_id);
    const std::int32_t reply = callback(&record, 0);
    if (reply == 0) {
      // The host's length is a claim about our buffer: one beyond it means the output cannot be trusted.
      if (record.value > buffer.size()) {
        Tell(log, std::string(direction.error) + "result length " + std::to_string(record.value) +
                      " exceeds the buffer of " + std::to_string(buffer.size()) + " bytes");
        return std::nullopt;
      }
      return std::string(buffer.data(), record.value);
    }
    if (reply < 0) {
      Tell(log, direction.error + std::to_string(reply));
      return std::nullopt;
    }
    Tell(log, direction.resizing + std::to_string(reply));
    if (request == kMaxRequests) {
      Tell(log, direction.too_many_requests);
      return std::nullopt;
    }
    // Never shrink: the input must stay whole in the buffer that the next request hands over.
    buffer.resize(std::max(buffer.size(), static_cast<std::size_t>(reply)));
  }
}

}  // namespace

CipherResult EncryptThroughHost(std::string_view plaintext) {
  return EncryptPassword(plaintext, GetPluginInstance().GetPluginId(), GetHostCallback(), &LogErrorV);
}

CipherResult DecryptThroughHost(std::string_view cipher_text) {
  return DecryptPassword(cipher_text, GetPluginInstance().GetPluginId(), GetHostCallback(), &LogErrorV);
}

CipherResult EncryptPassword(std::string_view plaintext, std::uint32_t plugin_id, HostCallback callback,
                             CipherLogFunction log) {
  std::string input(kCheckPrefix);
  input.append(plaintext);
  return RunCipherRequest(kEncrypt, input, plugin_id, callback, log);
}

CipherResult DecryptPassword(std::string_view cipher_text, std::uint32_t plugin_id, HostCallback callback,
                             CipherLogFunction log) {
  CipherResult output = RunCipherRequest(kDecrypt, cipher_text, plugin_id, callback, log);
  if (!output) return std::nullopt;
  // Only the bytes the host reports count: an output shorter than the check text cannot hold it.
  if (!output->starts_with(kCheckPrefix)) {
    Tell(log, "decryption failure");
    return std::nullopt;
  }
  return output->substr(kCheckPrefix.size());
}

std::int32_t HostMessagef(std::uint32_t plugin_id, HostCallback callback, std::uint32_t level, const char* format,
                          va_list args) {
  if (callback == nullptr) return 0;

  HostRecord query = NewHostRecord(kHostRecordLog, kFormatLogQuery);
  query.source = plugin_id;
  const std::int32_t threshold = callback(&query, 0);
  if (static_cast<std::int64_t>(level) < threshold) return 0;

  va_list again;
  va_copy(again, args);
  char cut[kMessageBufferSize];
  const int length = std::vsnprintf(cut, sizeof(cut), format, args);
  std::string whole;
  // Information lines go whole, however long; any other level stays cut.
  if (length >= static_cast<int>(sizeof(cut)) && level == kLogInfo) {
    whole.resize(static_cast<std::size_t>(length));
    std::vsnprintf(whole.data(), whole.size() + 1, format, again);
  }
  va_end(again);
  if (length <= 0) return 0;
  const char* text = whole.empty() ? cut : whole.data();
  const std::size_t text_length =
      whole.empty() ? std::min(static_cast<std::size_t>(length), sizeof(cut) - 1) : whole.size();

  HostRecord record = NewHostRecord(kHostRecordLog, kFormatLogText);
  record.length = static_cast<std::uint32_t>(text_length);
  record.data = Address(text);
  record.source = plugin_id;
  SetInnerBlock(record);
  record.value = level;
  return callback(&record, 0);
}

std::int32_t HostMessage(std::uint32_t plugin_id, HostCallback callback, std::uint32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::int32_t result = HostMessagef(plugin_id, callback, level, format, args);
  va_end(args);
  return result;
}
