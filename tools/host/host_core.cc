/*
 * Drives one plug-in instance through its lifecycle and receives the records it sends back. The
 * plug-in calls the static Callback, which finds the host through active_host and passes the
 * record to Receive; that answers it, shows it to a sink, then updates the counters under mutex_
 * and wakes WaitUntil. Documents travel the other way through HandOver, which keeps an accepted
 * buffer in held_ until a release record brings its address to TakeBack. Flags make Open,
 * StartReading, Close and Unload do nothing when called out of turn.
 */
#include "host/host_core.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <utility>

namespace corvane::host {
namespace {

// The host callback is a plain function, so it finds its host here. Set by Load, cleared after Unload.
std::atomic<PluginHost*> active_host{nullptr};

// The same number as kMalformedRequest in cipher_key.cc, so the reply alone does not tell the two
// apart.
constexpr std::int32_t kCipherUnavailable = -1;
// Reply to the log-level query: the threshold below which the plug-in need not send; 0 takes everything.
constexpr std::int32_t kLogThreshold = 0;

std::string_view DataOf(const HostRecord& record, std::int32_t reply) {
  if (record.data == 0) return {};
  const char* data = reinterpret_cast<const char*>(record.data);
  switch (record.kind) {
    case kHostRecordRelease: return {};
    case kHostRecordCipher:
      // Only a reply of 0 makes value the output length; otherwise it still counts the input,
      // which must not reach sinks or kept records.
      if (reply != 0 || record.value > record.length) return {};
      return {data, static_cast<std::size_t>(record.value)};
    // The text may fill its length without a NUL, so the search is bounded.
    case kHostRecordLog: return {data, strnlen(data, record.length)};
    default: return {data, record.length};
  }
}

}  // namespace

PluginHost::PluginHost(std::unique_ptr<PluginLibrary> library, Options options)
    : library_(std::move(library)), exports_(library_->exports()), options_(options) {}

PluginHost::~PluginHost() { Shutdown(); }

void PluginHost::SetSink(std::uint64_t kind, RecordSink sink) { sinks_[kind] = std::move(sink); }

void PluginHost::SetCipher(CipherHandler cipher) { cipher_ = std::move(cipher); }

std::optional<PluginInfoRecord> PluginHost::Load(std::string* error) {
  if (loaded_) {
    *error = "the plug-in is already loaded";
    return std::nullopt;
  }
  PluginHost* none = nullptr;
  // Claims the process-wide slot before calling the plug-in, so a record sent from within load
  // already finds this host.
  if (!active_host.compare_exchange_strong(none, this)) {
    *error = "another host of this process has the plug-in loaded";
    return std::nullopt;
  }
  HostLoadRecord host{};
  host.callback = &PluginHost::Callback;
  PluginInfoRecord info{};
  exports_.load(&host, &info);
  loaded_ = true;
  return info;
}

void PluginHost::Open() {
  if (!loaded_ || opened_) return;
  opened_ = true;
  exports_.open();
}

void PluginHost::StartReading() {
  if (!opened_ || closed_ || reader_.joinable()) return;
  reader_ = std::thread([read = exports_.read] { read(); });
}

bool PluginHost::SendConfiguration(std::string_view xml) {
  return HandOver(xml, [this](char* data, std::uint32_t length) {
    HostIoctlRecord record{};
    record.request_type = 2;
    record.length = length;
    record.data = reinterpret_cast<std::uint64_t>(data);
    HostIoctlResult result{};
    exports_.ioctl(&record, &result);
    return result.accepted == 1;
  });
}

bool PluginHost::SendCommand(std::string_view xml, std::uint32_t address) {
  return HandOver(xml, [this, address](char* data, std::uint32_t length) {
    HostWriteRecord record{};
    record.length = length;
    record.data = reinterpret_cast<std::uint64_t>(data);
    record.address = address;
    HostWriteResult result{};
    exports_.write(&record, &result);
    return result.accepted == 1;
  });
}

void PluginHost::Close() {
  if (!loaded_ || closed_) return;
  closed_ = true;
  exports_.close();
}

void PluginHost::StopReading() {
  if (reader_.joinable()) reader_.join();
}

void PluginHost::Unload() {
  // Unload must not overlap Read: the plug-in guards nothing against it.
  if (!loaded_ || reader_.joinable()) return;
  exports_.unload();
  loaded_ = false;
  // Cleared after unload returns, so a record sent during it still arrives.
  active_host.store(nullptr);
  // Messages still queued inside the plug-in died with it; their buffers come back to nobody.
  std::lock_guard lock(mutex_);
  buffers_.abandoned += held_.size();
  held_.clear();
}

void PluginHost::Shutdown() {
  // Close comes before the join, which blocks until Read returns; Unload comes last because it
  // refuses to run while the reader is joinable.
  Close();
  StopReading();
  Unload();
}

bool PluginHost::HandOver(std::string_view xml, const std::function<bool(char* data, std::uint32_t length)>& post) {
  if (!loaded_ || xml.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  // Exactly the document's bytes and no terminating NUL: the plug-in must keep to the length.
  auto buffer = std::make_unique<char[]>(xml.empty() ? 1 : xml.size());
  std::memcpy(buffer.get(), xml.data(), xml.size());
  char* data = buffer.get();
  const auto key = reinterpret_cast<std::uint64_t>(data);
  {
    // Held before the call: the processing loop may release it before Write or IOCTL returns.
    std::lock_guard lock(mutex_);
    held_.emplace(key, std::move(buffer));
  }
  // Called without the lock: a release arriving on this thread takes mutex_, which is not
  // recursive. The release may also be counted before handed_over goes up, so released can briefly
  // be the larger number.
  const bool accepted = post(data, static_cast<std::uint32_t>(xml.size()));
  std::lock_guard lock(mutex_);
  if (accepted) {
    ++buffers_.handed_over;
  } else {
    held_.erase(key);  // never queued, so never released
  }
  return accepted;
}

std::int32_t PluginHost::Callback(HostRecord* record, std::uint64_t) {
  PluginHost* host = active_host.load();
  if (host == nullptr || record == nullptr) return kCipherUnavailable;
  return host->Receive(*record);
}

std::int32_t PluginHost::Receive(HostRecord& record) {
  std::int32_t reply = 0;
  switch (record.kind) {
    case kHostRecordRelease: TakeBack(record.data); break;
    case kHostRecordCipher: reply = cipher_ ? cipher_(record) : kCipherUnavailable; break;
    case kHostRecordLog:
      if (record.format == kFormatLogQuery) reply = kLogThreshold;
      break;
    default: break;
  }

  const std::string_view data = DataOf(record, reply);
  // The sink runs before the lock is taken, so it may call the observers, and WaitUntil is woken
  // for the record only once its sink has returned.
  if (auto sink = sinks_.find(record.kind); sink != sinks_.end() && sink->second) sink->second(record, data);

  std::lock_guard lock(mutex_);
  if (record.kind == kHostRecordVideo || record.kind == kHostRecordAudio) {
    // Counts are kept under the low 32 bits of source, so video and audio with the same address
    // word share one entry.
    StreamFrames& stream = frames_[static_cast<std::uint32_t>(record.source)];
    ++(record.kind == kHostRecordVideo ? stream.video : stream.audio);
    stream.bytes += record.length;
  }
  // The bytes are copied because the record's memory is only good during this call.
  if (options_.keep_records) records_.push_back({record, std::string(data), reply});
  ++generation_;
  changed_.notify_all();
  return reply;
}

void PluginHost::TakeBack(std::uint64_t data) {
  // Declaration order does this: locals are destroyed in reverse, so the lock goes first.
  std::unique_ptr<char[]> buffer;  // freed outside the lock
  std::lock_guard lock(mutex_);
  auto held = held_.find(data);
  if (held == held_.end()) {
    ++buffers_.unexpected;
    return;
  }
  buffer = std::move(held->second);
  held_.erase(held);
  ++buffers_.released;
}

BufferCounts PluginHost::Buffers() const {
  std::lock_guard lock(mutex_);
  BufferCounts counts = buffers_;
  // Includes a buffer whose Write or IOCTL has not returned yet.
  counts.outstanding = held_.size();
  return counts;
}

std::map<std::uint32_t, StreamFrames> PluginHost::Frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<ReceivedRecord> PluginHost::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<ReceivedRecord> PluginHost::Records(std::uint64_t kind) const {
  std::vector<ReceivedRecord> out;
  // Records() returns a copy, so moving out of it leaves records_ untouched.
  for (ReceivedRecord& received : Records()) {
    if (received.record.kind == kind) out.push_back(std::move(received));
  }
  return out;
}

std::vector<std::string> PluginHost::Logs() const { return Documents(kHostRecordLog); }

std::vector<std::string> PluginHost::Documents(std::uint64_t kind) const {
  std::vector<std::string> out;
  for (ReceivedRecord& received : Records(kind)) out.push_back(std::move(received.data));
  return out;
}

bool PluginHost::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mutex_);
  for (;;) {
    // Noting the generation before the check loses no record: if seen is 7 and a record arrives
    // while the condition runs, generation_ is 8 and the wait returns at once. The lock is dropped
    // for the condition because the observers take it.
    const std::uint64_t seen = generation_;
    lock.unlock();
    if (condition()) return true;
    lock.lock();
    if (!changed_.wait_until(lock, deadline, [&] { return generation_ != seen; })) {
      lock.unlock();
      // One last check catches a condition that came true without a record.
      return condition();
    }
  }
}

}  // namespace corvane::host
