// The plug-in's one road to the host: the stored callback and the senders built on HostRecord.
//
// Every sender builds its record zeroed on its own stack and calls the host synchronously; the host may use
// the record and its data only during the call. Log may be called from any thread, every other sender only
// from the thread that runs the processing loop (or from Open, before the loop starts).
#ifndef CORVANE_FRAMEWORK_HOST_HOST_INTERFACE_H_
#define CORVANE_FRAMEWORK_HOST_HOST_INTERFACE_H_

#include <cstdint>

#include "corvane/host_records.h"

class TiXmlDocument;

namespace ipcam {
class IHttpRequestExecutor;
}

// Log levels as the host reads them.
enum LogLevel : std::uint32_t {
  kLogInfo = 0,
  kLogStatus = 25,
  kLogWarning = 50,
  kLogError = 75,
  kLogSevere = 100,
};

// Stores the host's callback; Load calls it once. A null callback silences every sender.
void SetHostCallback(HostCallback callback);
HostCallback GetHostCallback();

// Calls the host with (record, 0) and returns its result; 0 without a callback.
std::int32_t CallHost(HostRecord* record);

// A zeroed record of the given kind and format, its size and version filled in.
HostRecord NewHostRecord(std::uint64_t kind, std::uint64_t format);
// Fills in the inner block header that video, audio and cipher records carry.
void SetInnerBlock(HostRecord& record);

// printf-style text of at most 511 characters (longer text is cut), sent as one log record.
void Log(std::uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Logs a ready-made text at level 75; the text is never taken as a format.
void LogErrorV(const char* text);

// A video (kind 1) or audio (kind 2) frame. At most 128 bytes of extra data are copied.
void SendMediaRecord(std::uint32_t kind, const void* data, std::uint32_t length, std::uint32_t address,
                     std::uint64_t seconds, std::uint16_t milliseconds, std::uint32_t format_bits,
                     std::uint8_t frame_type, std::uint8_t flags, std::uint32_t extra_length, const void* extra);
void SendVideoRecord(const void* data, std::uint32_t length, std::uint32_t address, std::uint64_t seconds,
                     std::uint16_t milliseconds, std::uint32_t format_bits, std::uint8_t frame_type, std::uint8_t flags,
                     std::uint32_t extra_length, const void* extra);
void SendAudioRecord(const void* data, std::uint32_t length, std::uint32_t address, std::uint64_t seconds,
                     std::uint16_t milliseconds, std::uint32_t format_bits);

// Prints the document compactly and sends it as a kHostRecordDocument or kHostRecordEvent record.
void SendXmlDocument(const TiXmlDocument& document, std::uint32_t kind);

// Gives a buffer of the host's back to it.
void ReleaseHostBuffer(const void* host_data);

// The manager's request executor; valid only between Load and Unload.
ipcam::IHttpRequestExecutor& GetRequestExecutor();

#endif  // CORVANE_FRAMEWORK_HOST_HOST_INTERFACE_H_
