/*
 * Collects the records sent to the host callback. The callback is a static function, so it finds
 * the live HostCapture through a global pointer. Receive stores each record with its bytes under a
 * mutex, and the readers filter a copy taken under the same mutex.
 */
#include "support/host_capture.h"

#include "framework/host/host_interface.h"

namespace corvane::test {
namespace {
HostCapture* current = nullptr;
}

HostCapture::HostCapture() {
  current = this;
  SetHostCallback(&HostCapture::Callback);
}

HostCapture::~HostCapture() {
  SetHostCallback(nullptr);
  current = nullptr;
}

std::int32_t HostCapture::Callback(HostRecord* record, std::uint64_t) { return current ? current->Receive(record) : 0; }

std::int32_t HostCapture::Receive(HostRecord* record) {
  CapturedRecord copy{*record, {}};
  if (record->kind != kHostRecordRelease && record->data != 0) {
    std::size_t length = record->length;
    // A cipher request gives its byte count in value, not in length.
    if (record->kind == kHostRecordCipher) length = record->value;
    copy.data.assign(reinterpret_cast<const char*>(record->data), length);
  }
  {
    // The lock ends before cipher runs, so that function may call Records() without deadlocking on
    // this non-recursive mutex.
    std::lock_guard lock(mutex_);
    records_.push_back(copy);
  }
  if (record->kind == kHostRecordCipher) return cipher ? cipher(record) : -1;
  return 0;
}

std::vector<CapturedRecord> HostCapture::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<CapturedRecord> HostCapture::Records(std::uint64_t kind) const {
  std::vector<CapturedRecord> out;
  for (const CapturedRecord& r : Records())
    if (r.record.kind == kind) out.push_back(r);
  return out;
}

std::vector<std::string> HostCapture::Logs() const {
  std::vector<std::string> out;
  for (const CapturedRecord& r : Records(kHostRecordLog)) {
    std::string text = r.data;
    // Removes one NUL at most, and an empty text stays empty.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    out.push_back(text);
  }
  return out;
}

std::vector<std::string> HostCapture::Documents(std::uint64_t kind) const {
  std::vector<std::string> out;
  for (const CapturedRecord& r : Records(kind)) out.push_back(r.data);
  return out;
}

void HostCapture::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace corvane::test
