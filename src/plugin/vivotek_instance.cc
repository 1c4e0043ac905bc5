#include "plugin/vivotek_instance.h"

#include "camera/device/device.h"

ipDevice* VivotekInstance::CreateDevice(std::uint32_t device_number, std::uint32_t /*slot_index*/) {
  return new CDevice(device_number);
}

int VivotekInstance::Select(int descriptor_count, fd_set* read, fd_set* write, fd_set* except) {
  return SelectForOneSecond(descriptor_count, read, write, except);
}

ipPluginInstance& GetPluginInstance() {
  static VivotekInstance instance;
  return instance;
}
