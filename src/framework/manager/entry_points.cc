#include "framework/manager/entry_points.h"

#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>

#include "framework/descriptor/plugin_instance.h"
#include "framework/host/host_interface.h"
#include "framework/manager/manager.h"
#include "framework/manager/msg.h"

namespace corvane::entry {
namespace {

constexpr std::uint32_t kVersionWord3 = 0x2000010;
constexpr std::uint32_t kConfigurationRequest = 2;
// More waiting messages than this mean the loop is not keeping up.
constexpr std::size_t kStallCount = 4000;

std::atomic<ipManager*> current_manager{nullptr};
// Armed until the stall warning has been given; it is given once per library lifetime.
std::atomic<bool> stall_warning_armed{true};

// The host has no way to take an exception: it is logged and the call returns 0.
template <typename Body>
int Guarded(const char* call, Body body) {
  try {
    body();
  } catch (const std::exception& e) {
    Log(kLogSevere, "Error '%s' in %s. The call was abandoned.", e.what(), call);
  }
  return 0;
}

void Post(ipManager& manager, int id, std::uint64_t data, std::uint32_t length, std::uint32_t address) {
  manager.post(new Msg(id, reinterpret_cast<const void*>(data), length, address));
  if (manager.get_count() > kStallCount && stall_warning_armed.exchange(false))
    Log(kLogSevere, "The plug-in appears to have stalled.");
}

}  // namespace

int Load(HostLoadRecord* host, PluginInfoRecord* plugin) {
  return Guarded("Load", [&] {
    SetHostCallback(host->callback);
    const ipPluginInstance& descriptor = GetPluginInstance();
    plugin->plugin_id = descriptor.GetPluginId();
    plugin->version_word1 = descriptor.GetVersionWord1();
    plugin->version_word2 = descriptor.GetVersionWord2();
    plugin->version_word3 = kVersionWord3;
    plugin->version_word4 = descriptor.GetVersionWord4();
    plugin->capability_bytes[0] = 1;
    plugin->capability_bytes[1] = 1;
    current_manager.store(new ipManager());
  });
}

int Unload() {
  return Guarded("Unload", [] {
    // The pointer stays set while the manager is destroyed: its devices reach the request executor
    // through it until they are gone.
    delete current_manager.load();
    current_manager.store(nullptr);
    GetPluginInstance().OnUnload();
  });
}

int Open() {
  return Guarded("Open", [] {
    if (ipManager* manager = current_manager.load()) manager->Open();
  });
}

int Close() {
  return Guarded("Close", [] {
    if (ipManager* manager = current_manager.load()) manager->Close();
  });
}

int Read() {
  ipManager* manager = current_manager.load();
  if (manager == nullptr) return 0;
  try {
    manager->Run();
    Log(kLogInfo, "Plug-in Read thread exiting.");
  } catch (const std::exception& e) {
    Log(kLogSevere, "Plug-in Read thread exiting due to %s", e.what());
  }
  return 0;
}

int Write(HostWriteRecord* record, HostWriteResult* result) {
  return Guarded("Write", [&] {
    const std::uint64_t address = record->address;
    const std::uint32_t plugin_id = GetPluginInstance().GetPluginId();
    // The module itself, and another module's devices, are not ours to command.
    if (address == plugin_id) return;
    if (AddressDevice(address) != 0 && (address & kAddressModuleMask) != plugin_id) return;
    ipManager* manager = current_manager.load();
    if (record->length == 0 || manager == nullptr) return;
    Post(*manager, kCommandMsg, record->data, record->length, static_cast<std::uint32_t>(address));
    result->accepted = 1;
  });
}

int Ioctl(HostIoctlRecord* record, HostIoctlResult* result) {
  return Guarded("IOCTL", [&] {
    ipManager* manager = current_manager.load();
    if (manager == nullptr || record->length == 0 || record->request_type != kConfigurationRequest) return;
    Post(*manager, kConfigurationMsg, record->data, record->length, 0);
    result->accepted = 1;
  });
}

}  // namespace corvane::entry

ipcam::IHttpRequestExecutor& GetRequestExecutor() {
  ipManager* manager = corvane::entry::current_manager.load();
  if (manager == nullptr) throw std::logic_error("the request executor exists only between Load and Unload");
  return manager->executor();
}
