// The seven functions the host calls. Only these leave the library (exports.map).
#include "corvane/host_records.h"
#include "framework/manager/entry_points.h"

#define CORVANE_EXPORT __attribute__((visibility("default")))

extern "C" {

CORVANE_EXPORT int Load(HostLoadRecord* host, PluginInfoRecord* plugin) { return corvane::entry::Load(host, plugin); }
CORVANE_EXPORT int Unload() { return corvane::entry::Unload(); }
CORVANE_EXPORT int Open() { return corvane::entry::Open(); }
CORVANE_EXPORT int Close() { return corvane::entry::Close(); }
CORVANE_EXPORT int Read() { return corvane::entry::Read(); }
CORVANE_EXPORT int Write(HostWriteRecord* record, HostWriteResult* result) {
  return corvane::entry::Write(record, result);
}
CORVANE_EXPORT int IOCTL(HostIoctlRecord* record, HostIoctlResult* result) {
  return corvane::entry::Ioctl(record, result);
}

}  // extern "C"
