#include "plugin/vivotek_instance.h"

ipDevice* VivotekInstance::CreateDevice(std::uint32_t /*device_number*/, std::uint32_t /*slot_index*/) {
  // No camera device is built into this library: a configured camera gets none, and its Device element is
  // skipped.
  return nullptr;
}

int VivotekInstance::Select(int descriptor_count, fd_set* read, fd_set* write, fd_set* except) {
  return SelectForOneSecond(descriptor_count, read, write, except);
}

ipPluginInstance& GetPluginInstance() {
  static VivotekInstance instance;
  return instance;
}
