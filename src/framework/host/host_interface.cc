#include "framework/host/host_interface.h"

#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "framework/descriptor/plugin_instance.h"
#include "framework/util/utf8.h"

namespace {

constexpr std::uint32_t kRecordVersion = 1;
// The bytes from the inner block header to the end of a HostRecord.
constexpr std::uint32_t kInnerBlockSize = sizeof(HostRecord) - offsetof(HostRecord, inner_size);
constexpr std::size_t kLogBufferSize = 512;
constexpr std::uint32_t kMaxExtraData = sizeof(HostRecord::extra);

std::atomic<HostCallback> host_callback{nullptr};

std::uint64_t PluginId() { return GetPluginInstance().GetPluginId(); }

std::uint64_t Address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

void SetHostCallback(HostCallback callback) { host_callback.store(callback); }

HostCallback GetHostCallback() { return host_callback.load(); }

std::int32_t CallHost(HostRecord* record) {
  HostCallback callback = host_callback.load();
  return callback ? callback(record, 0) : 0;
}

HostRecord NewHostRecord(std::uint64_t kind, std::uint64_t format) {
  HostRecord record{};
  record.size = sizeof(HostRecord);
  record.version = kRecordVersion;
  record.kind = kind;
  record.format = format;
  return record;
}

void SetInnerBlock(HostRecord& record) {
  record.inner_size = kInnerBlockSize;
  record.inner_version = kRecordVersion;
}

void Log(std::uint32_t level, const char* format, ...) {
  char text[kLogBufferSize];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (n < 0) text[0] = '\0';
  HostRecord record = NewHostRecord(kHostRecordLog, kFormatLogText);
  record.length = static_cast<std::uint32_t>(std::strlen(text) + 1);
  record.data = Address(text);
  record.source = PluginId();
  record.value = level;
  CallHost(&record);
}

void LogErrorV(const char* text) { Log(kLogError, "%s", text); }

void SendMediaRecord(std::uint32_t kind, const void* data, std::uint32_t length, std::uint32_t address,
                     std::uint64_t seconds, std::uint16_t milliseconds, std::uint32_t format_bits,
                     std::uint8_t frame_type, std::uint8_t flags, std::uint32_t extra_length, const void* extra) {
  HostRecord record = NewHostRecord(kind, kMediaFormatBase | format_bits);
  record.length = length;
  record.data = Address(data);
  record.source = address;
  SetInnerBlock(record);
  record.seconds = seconds;
  record.milliseconds = milliseconds;
  if (kind == kHostRecordVideo) {
    record.frame_type = frame_type;
    record.flags = flags;
    if (extra_length != 0 && extra != nullptr) {
      const std::uint32_t copied = std::min(extra_length, kMaxExtraData);
      std::memcpy(record.extra, extra, copied);
      record.extra_length = copied;
    }
  }
  CallHost(&record);
}

void SendVideoRecord(const void* data, std::uint32_t length, std::uint32_t address, std::uint64_t seconds,
                     std::uint16_t milliseconds, std::uint32_t format_bits, std::uint8_t frame_type, std::uint8_t flags,
                     std::uint32_t extra_length, const void* extra) {
  SendMediaRecord(kHostRecordVideo, data, length, address, seconds, milliseconds, format_bits, frame_type, flags,
                  extra_length, extra);
}

void SendAudioRecord(const void* data, std::uint32_t length, std::uint32_t address, std::uint64_t seconds,
                     std::uint16_t milliseconds, std::uint32_t format_bits) {
  SendMediaRecord(kHostRecordAudio, data, length, address, seconds, milliseconds, format_bits, 0, 0, 0, nullptr);
}

void SendXmlDocument(const TiXmlDocument& document, std::uint32_t kind) {
  TiXmlPrinter printer;
  printer.SetStreamPrinting();
  document.Accept(&printer);
  const std::string text = ValidUtf8(std::string_view(printer.CStr(), printer.Size()));
  HostRecord record = NewHostRecord(kind, kFormatXml);
  record.length = static_cast<std::uint32_t>(text.size());
  record.data = Address(text.c_str());
  record.source = PluginId();
  CallHost(&record);
}

void ReleaseHostBuffer(const void* host_data) {
  HostRecord record = NewHostRecord(kHostRecordRelease, 0);
  record.data = Address(host_data);
  record.source = PluginId();
  CallHost(&record);
}
