// What the seven exports do. The plug-in layer's exports call these and nothing else.
//
// Expected order: Load, Open, Read on a host thread of its own (it returns only after Close), Write and
// Ioctl at any time on any host thread, Close, and Unload after Read has returned. Before Load and after
// Unload every call but Load does nothing. Each returns 0; Write and Ioctl report acceptance through the
// host's result record. No standard exception leaves any of them.
#ifndef CORVANE_FRAMEWORK_MANAGER_ENTRY_POINTS_H_
#define CORVANE_FRAMEWORK_MANAGER_ENTRY_POINTS_H_

#include "corvane/host_records.h"

namespace corvane::entry {

// Stores the host callback, fills the plug-in record from the descriptor and creates the manager.
int Load(HostLoadRecord* host, PluginInfoRecord* plugin);
// Destroys the manager, then calls the descriptor's unload hook.
int Unload();
int Open();
int Close();
// Runs the processing loop until Close.
int Read();
// Queue a command (Write) or a configuration (Ioctl, request type 2 only) for the loop. The host's buffer
// stays in use until the loop sends its release record.
int Write(HostWriteRecord* record, HostWriteResult* result);
int Ioctl(HostIoctlRecord* record, HostIoctlResult* result);

}  // namespace corvane::entry

#endif  // CORVANE_FRAMEWORK_MANAGER_ENTRY_POINTS_H_
