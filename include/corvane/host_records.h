// The records that the host and the plug-in exchange.
//
// The host loads the plug-in, calls its seven exported functions with the records below, and receives
// everything that the plug-in produces through one callback that takes a HostRecord. Every layout here is
// fixed by the host interface: offsets are bytes, integers are little-endian, and nothing may be reordered.
// A record passed to the callback lives only for the duration of the call.
#ifndef CORVANE_HOST_RECORDS_H_
#define CORVANE_HOST_RECORDS_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct HostRecord;

// The host's callback. The second argument is always 0. The result means something only for cipher
// requests and for the log-level query; every other sender ignores it.
typedef int32_t (*HostCallback)(struct HostRecord* record, uint64_t reserved);

// HostRecord.kind
enum HostRecordKind {
  kHostRecordVideo = 1,
  kHostRecordAudio = 2,
  kHostRecordEvent = 4,
  kHostRecordLog = 64,
  kHostRecordDocument = 256,
  kHostRecordRelease = 512,
  kHostRecordCipher = 0x8000,
};

// HostRecord.format for the records that are not media: media records carry kMediaFormatBase or'ed with
// the codec's format bits.
enum HostRecordFormat {
  kMediaFormatBase = 0x1000000,
  kFormatLogQuery = 0x1000001,
  kFormatLogText = 0x1000002,
  kFormatEncrypt = 0x1000002,
  kFormatXml = 0x1000010,
  kFormatDecrypt = 0x1000400,
};

// The one record that the plug-in hands to the host callback, for logs, XML, buffer releases, frames and
// cipher requests.
struct HostRecord {
  uint32_t size;     // always 224
  uint32_t version;  // always 1
  uint32_t length;   // data length, or the work buffer's capacity for a cipher request
  uint32_t reserved0;
  uint64_t data;    // text, XML, frame, the host's own buffer, or the cipher work buffer
  uint64_t source;  // the plug-in id, or the address word of the stream for video and audio
  uint64_t reserved1;
  uint64_t kind;           // HostRecordKind
  uint64_t format;         // HostRecordFormat or media format word
  uint32_t inner_size;     // 168 for video, audio and cipher records, else 0
  uint32_t inner_version;  // 1 for video, audio and cipher records, else 0
  uint64_t value;          // log: level; cipher: input length in, output length out
  uint64_t seconds;        // video and audio: time stamp, whole seconds since 1970
  uint16_t milliseconds;
  uint8_t frame_type;  // video only
  uint8_t flags;       // video only
  uint8_t reserved2[4];
  uint64_t extra_length;  // video only, 0 to 128
  uint8_t extra[128];     // video only: codec configuration
};

// First argument of Load. The plug-in reads only the callback.
struct HostLoadRecord {
  uint8_t reserved[16];
  HostCallback callback;
};

// Second argument of Load. The plug-in writes only these fields.
struct PluginInfoRecord {
  uint64_t reserved0;
  uint64_t plugin_id;
  uint64_t version_word1;
  uint64_t version_word2;
  uint64_t version_word3;
  uint64_t version_word4;
  uint8_t reserved1[50];
  uint8_t capability_bytes[2];  // 1 and 1
};

// Arguments of Write (commands).
struct HostWriteRecord {
  uint8_t reserved0[16];
  uint32_t length;
  uint32_t reserved1;
  uint64_t data;
  uint64_t address;  // a HostAddressWord, zero-extended
};
struct HostWriteResult {
  uint8_t reserved[28];
  uint32_t accepted;  // 1 when the plug-in queued the record
};

// Arguments of IOCTL (configuration).
struct HostIoctlRecord {
  uint8_t reserved0[8];
  uint32_t request_type;  // only 2 is accepted
  uint8_t reserved1[12];
  uint32_t length;
  uint32_t reserved2;
  uint64_t data;
};
struct HostIoctlResult {
  uint8_t reserved[16];
  uint32_t accepted;
};

// The seven exports. Each returns 0 and reports through the host's result records.
typedef int (*PluginLoadFunction)(struct HostLoadRecord*, struct PluginInfoRecord*);
typedef int (*PluginVoidFunction)(void);
typedef int (*PluginWriteFunction)(struct HostWriteRecord*, struct HostWriteResult*);
typedef int (*PluginIoctlFunction)(struct HostIoctlRecord*, struct HostIoctlResult*);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(HostRecord) == 224);
static_assert(offsetof(HostRecord, length) == 8);
static_assert(offsetof(HostRecord, data) == 16);
static_assert(offsetof(HostRecord, source) == 24);
static_assert(offsetof(HostRecord, kind) == 40);
static_assert(offsetof(HostRecord, format) == 48);
static_assert(offsetof(HostRecord, reserved1) == 32);
static_assert(offsetof(HostRecord, inner_size) == 56);
static_assert(offsetof(HostRecord, inner_version) == 60);
static_assert(offsetof(HostRecord, value) == 64);
static_assert(offsetof(HostRecord, seconds) == 72);
static_assert(offsetof(HostRecord, milliseconds) == 80);
static_assert(offsetof(HostRecord, frame_type) == 82);
static_assert(offsetof(HostRecord, flags) == 83);
static_assert(offsetof(HostRecord, extra_length) == 88);
static_assert(offsetof(HostRecord, extra) == 96);
static_assert(offsetof(HostLoadRecord, callback) == 16);
static_assert(offsetof(PluginInfoRecord, plugin_id) == 8);
static_assert(offsetof(PluginInfoRecord, version_word1) == 16);
static_assert(offsetof(PluginInfoRecord, version_word2) == 24);
static_assert(offsetof(PluginInfoRecord, version_word3) == 32);
static_assert(offsetof(PluginInfoRecord, version_word4) == 40);
static_assert(offsetof(PluginInfoRecord, capability_bytes) == 98);
static_assert(offsetof(HostWriteRecord, length) == 16);
static_assert(offsetof(HostWriteRecord, data) == 24);
static_assert(offsetof(HostWriteRecord, address) == 32);
static_assert(offsetof(HostWriteResult, accepted) == 28);
static_assert(offsetof(HostIoctlRecord, request_type) == 8);
static_assert(offsetof(HostIoctlRecord, length) == 24);
static_assert(offsetof(HostIoctlRecord, data) == 32);
static_assert(offsetof(HostIoctlResult, accepted) == 16);
#endif

#endif  // CORVANE_HOST_RECORDS_H_
