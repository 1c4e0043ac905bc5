#include "plugin/vivotek_instance.h"

#include <sys/time.h>

ipDevice* VivotekInstance::CreateDevice(std::uint32_t /*device_number*/, std::uint32_t /*slot_index*/) {
  // Camera devices are created here once camera control exists; until then no configured camera gets a
  // device, and its Device element is skipped.
  return nullptr;
}

int VivotekInstance::Select(int descriptor_count, fd_set* read, fd_set* write, fd_set* except) {
  timeval timeout{1, 0};
  return select(descriptor_count, read, write, except, &timeout);
}

ipPluginInstance& GetPluginInstance() {
  static VivotekInstance instance;
  return instance;
}
