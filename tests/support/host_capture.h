// A host callback for tests: keeps a copy of every record that the plug-in sends, with its data.
#ifndef CORVANE_TESTS_SUPPORT_HOST_CAPTURE_H_
#define CORVANE_TESTS_SUPPORT_HOST_CAPTURE_H_

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "corvane/host_records.h"

namespace corvane::test {

struct CapturedRecord {
  HostRecord record;
  std::string data;  // the bytes that record.data pointed to (record.length of them; none for a release)
};

// Installs itself as the host callback for its lifetime (one at a time).
class HostCapture {
 public:
  HostCapture();
  ~HostCapture();
  HostCapture(const HostCapture&) = delete;
  HostCapture& operator=(const HostCapture&) = delete;

  std::vector<CapturedRecord> Records() const;
  std::vector<CapturedRecord> Records(std::uint64_t kind) const;
  // Log texts without their terminating NUL.
  std::vector<std::string> Logs() const;
  // XML documents of the given kind (256 for descriptions, 4 for events).
  std::vector<std::string> Documents(std::uint64_t kind) const;
  void Clear();

  // Answers cipher requests (kind 0x8000); returns the host's reply. Unset: every request fails with -1.
  std::function<std::int32_t(HostRecord*)> cipher;

 private:
  static std::int32_t Callback(HostRecord* record, std::uint64_t reserved);
  std::int32_t Receive(HostRecord* record);

  mutable std::mutex mutex_;
  std::vector<CapturedRecord> records_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_HOST_CAPTURE_H_
