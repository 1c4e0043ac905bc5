// The core of the small host: drives a loaded plug-in through its seven exports in the order a recording
// server does, and takes every record that the plug-in hands back.
//
//   Load -> Open -> StartReading (Read on a thread of the host's) -> SendConfiguration / SendCommand ...
//        -> Close -> StopReading (joins Read) -> Unload
//
// Ownership: the host owns every buffer it hands over through Write or IOCTL and keeps it alive until the
// plug-in releases it with a kHostRecordRelease record; then it frees it. A release of a buffer the host
// does not hold (a second release, or a pointer it never gave) is counted, not freed. Buffers the plug-in
// never released are freed after Unload and counted as abandoned.
//
// Threads: the lifecycle calls belong to one controlling thread. Records arrive on whichever thread the
// plug-in calls from (Open's, Read's, or any thread for logs); the observers below may be called from any
// thread. The plug-in library allows one instance per process, so only one PluginHost may have it loaded.
#ifndef CORVANE_TOOLS_HOST_HOST_CORE_H_
#define CORVANE_TOOLS_HOST_HOST_CORE_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "corvane/host_records.h"
#include "host/plugin_library.h"

namespace corvane::host {

// A record as the plug-in handed it over, with a copy of what it pointed to.
struct ReceivedRecord {
  HostRecord record;
  // Log: the text without its NUL. XML and frames: their bytes. Cipher: the host's output when the reply
  // was 0. Release and the log-level query: empty.
  std::string data;
  std::int32_t reply = 0;  // what the host returned to the plug-in
};

struct StreamFrames {
  std::uint64_t video = 0;
  std::uint64_t audio = 0;
  std::uint64_t bytes = 0;
};

struct BufferCounts {
  std::uint64_t handed_over = 0;  // accepted by Write or IOCTL
  std::uint64_t released = 0;     // given back once, and freed
  std::uint64_t unexpected = 0;   // releases of a buffer the host did not hold: a second release, or unknown
  std::uint64_t abandoned = 0;    // still held at Unload; freed then
  std::uint64_t outstanding = 0;  // held for the plug-in now
};

class PluginHost {
 public:
  // Sees every record of its kind, on the plug-in's calling thread, while the record is valid. The data is
  // as in ReceivedRecord. A frame sink (kinds 1 and 2) gets the frame bytes; it must copy what it keeps.
  using RecordSink = std::function<void(const HostRecord& record, std::string_view data)>;
  // Answers a cipher request in place and returns the reply (see CipherKey::Answer).
  using CipherHandler = std::function<std::int32_t(HostRecord& request)>;

  struct Options {
    bool keep_records = false;  // keep a copy of every record, for Records(); frames are counted in any case
  };

  // The library must be open; the host closes it when it goes.
  PluginHost(std::unique_ptr<PluginLibrary> library, Options options);
  ~PluginHost();  // Shutdown, then the library is closed
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Set these before Load; they are read without a lock afterwards.
  void SetSink(std::uint64_t kind, RecordSink sink);
  // Without a handler every cipher request fails with -1.
  void SetCipher(CipherHandler cipher);

  // Calls Load with a callback that reaches this host and returns what the plug-in wrote about itself.
  // Fails, with *error set, when another PluginHost of this process has the plug-in loaded.
  std::optional<PluginInfoRecord> Load(std::string* error);
  void Open();
  void StartReading();
  // Hand a document to the plug-in through IOCTL (request type 2) or Write (with its address word).
  // The result is whether the plug-in accepted it; a refused buffer is freed at once.
  bool SendConfiguration(std::string_view xml);
  bool SendCommand(std::string_view xml, std::uint32_t address);
  void Close();
  void StopReading();
  // Ignored while Read still runs: the plug-in guards nothing against an overlap.
  void Unload();
  // Close, join Read and Unload, as far as the host got; safe to call twice.
  void Shutdown();

  BufferCounts Buffers() const;
  std::map<std::uint32_t, StreamFrames> Frames() const;  // by the stream's address word
  std::vector<ReceivedRecord> Records() const;
  std::vector<ReceivedRecord> Records(std::uint64_t kind) const;
  std::vector<std::string> Logs() const;
  std::vector<std::string> Documents(std::uint64_t kind) const;
  // Re-checks the condition after every record until it holds (true) or the time-out passes (false). The
  // condition may call the observers above.
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;

 private:
  static std::int32_t Callback(HostRecord* record, std::uint64_t reserved);
  std::int32_t Receive(HostRecord& record);
  void TakeBack(std::uint64_t data);
  bool HandOver(std::string_view xml, const std::function<bool(char* data, std::uint32_t length)>& post);

  std::unique_ptr<PluginLibrary> library_;
  const PluginExports& exports_;
  const Options options_;
  std::map<std::uint64_t, RecordSink> sinks_;
  CipherHandler cipher_;

  // Lifecycle, on the controlling thread only.
  bool loaded_ = false;
  bool opened_ = false;
  bool closed_ = false;
  std::thread reader_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t generation_ = 0;  // counts records, for WaitUntil
  std::unordered_map<std::uint64_t, std::unique_ptr<char[]>> held_;
  BufferCounts buffers_;
  std::map<std::uint32_t, StreamFrames> frames_;
  std::vector<ReceivedRecord> records_;
};

}  // namespace corvane::host

#endif  // CORVANE_TOOLS_HOST_HOST_CORE_H_
