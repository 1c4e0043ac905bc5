// Password encryption and decryption, done by the host on the plug-in's behalf.
//
// The plug-in never encrypts anything itself: it hands the host a work buffer holding the input in a
// cipher request (a kind-0x8000 HostRecord) and the host answers in the same buffer. The host may ask once
// for a larger buffer. Before encryption the plaintext is led by a fixed check text, which every decrypted
// value must start with, so that a value the plug-in did not encrypt is recognised and refused.
//
// Results are bytes, not necessarily printable: cipher text is stored Base64-encoded by the caller. Failures
// are told to the log function in a level-75 line that never holds the password or the cipher text.
// Called from the processing-loop thread; each request uses its own buffer and record.
#ifndef CORVANE_FRAMEWORK_HOST_CIPHER_H_
#define CORVANE_FRAMEWORK_HOST_CIPHER_H_

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/host_records.h"

// The plaintext or cipher text; absent when the host could not or would not do it.
using CipherResult = std::optional<std::string>;

// Receives ready-made texts (never taken as a format).
using CipherLogFunction = void (*)(const char* text);

// Through the stored host callback, with the descriptor's plug-in id, logging at level 75.
CipherResult EncryptThroughHost(std::string_view plaintext);
CipherResult DecryptThroughHost(std::string_view cipher_text);

CipherResult EncryptPassword(std::string_view plaintext, std::uint32_t plugin_id, HostCallback callback,
                             CipherLogFunction log);
CipherResult DecryptPassword(std::string_view cipher_text, std::uint32_t plugin_id, HostCallback callback,
                             CipherLogFunction log);

// A log line through the given callback that the host may refuse by level: asks the host for its threshold
// first and sends nothing (returning 0) when the level is below it. The text is cut at 2047 characters,
// except at level 0, where it goes whole. Returns the callback's reply to the text.
std::int32_t HostMessagef(std::uint32_t plugin_id, HostCallback callback, std::uint32_t level, const char* format,
                          va_list args) __attribute__((format(printf, 4, 0)));
std::int32_t HostMessage(std::uint32_t plugin_id, HostCallback callback, std::uint32_t level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#endif  // CORVANE_FRAMEWORK_HOST_CIPHER_H_
