// The descriptor of this plug-in: its identity, names and defaults for the host, its camera-device factory
// and its select call. The one instance is reached through GetPluginInstance().
#ifndef CORVANE_PLUGIN_VIVOTEK_INSTANCE_H_
#define CORVANE_PLUGIN_VIVOTEK_INSTANCE_H_

#include "framework/descriptor/plugin_instance.h"

class VivotekInstance final : public ipPluginInstance {
 public:
  static constexpr std::uint32_t kPluginId = 0x190000;

  std::uint32_t GetPluginId() const override { return kPluginId; }
  const char* GetModuleName() const override { return "Corvane"; }
  const char* GetManufacturer() const override { return "Vivotek"; }
  const char* GetConfigFileName() const override { return "corvane.xml"; }
  // 0x1000000 with the format bits 8, 32 and 64.
  std::uint32_t GetVersionWord1() const override { return 0x1000068; }
  std::uint32_t GetVersionWord2() const override { return 0x1000080; }
  // Non-zero: PTZ command elements are applied.
  std::uint32_t GetVersionWord4() const override { return 0x2000010; }
  ipDevice* CreateDevice(std::uint32_t device_number, std::uint32_t slot_index) override;
  std::uint16_t GetDefaultPort() const override { return 80; }
  const char* GetDefaultUsername() const override { return "root"; }
  const char* GetDefaultPassword() const override { return ""; }
  // select() with a 1 s time-out and no pause before it.
  int Select(int descriptor_count, fd_set* read, fd_set* write, fd_set* except) override;
  bool SupportsAnalytics() const override { return true; }
};

#endif  // CORVANE_PLUGIN_VIVOTEK_INSTANCE_H_
