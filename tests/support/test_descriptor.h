// The descriptor of the framework test program: the identity, names and defaults of the camera plug-in's
// descriptor, with a device factory, a select call and optional features that a test can set.
//
// GetPluginInstance() returns the one TestDescriptor of the program. It is process-wide: a test that changes
// it calls Reset() when it ends (the fixtures do).
#ifndef CORVANE_TESTS_SUPPORT_TEST_DESCRIPTOR_H_
#define CORVANE_TESTS_SUPPORT_TEST_DESCRIPTOR_H_

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/descriptor/plugin_instance.h"

namespace corvane::test {

class TestDescriptor final : public ipPluginInstance {
 public:
  static constexpr std::uint32_t kPluginId = 0x190000;

  std::uint32_t GetPluginId() const override { return kPluginId; }
  const char* GetModuleName() const override { return "Corvane"; }
  const char* GetManufacturer() const override { return "Vivotek"; }
  const char* GetConfigFileName() const override { return config_file.c_str(); }
  std::uint32_t GetVersionWord1() const override { return 0x1000068; }
  std::uint32_t GetVersionWord2() const override { return 0x1000080; }
  std::uint32_t GetVersionWord4() const override { return version_word4; }
  ipDevice* CreateDevice(std::uint32_t device_number, std::uint32_t slot_index) override;
  std::uint16_t GetDefaultPort() const override { return default_port; }
  const char* GetDefaultUsername() const override { return "root"; }
  const char* GetDefaultPassword() const override { return ""; }
  std::int32_t GetPreferredHttpOption() const override { return preferred_http_option; }
  int Select(int descriptor_count, fd_set* read, fd_set* write, fd_set* except) override;
  bool SupportsAnalytics() const override { return supports_analytics; }
  bool SupportsMetadata() const override { return supports_metadata; }
  unsigned GetOemCount() const override { return oem_count; }
  bool HasSecondsPerConnect() const override { return has_seconds_per_connect; }
  bool SupportsCertValidation() const override { return supports_cert_validation; }
  int AddDescriptors(fd_set* read, fd_set* write, fd_set* except) override;
  bool HandleDescriptors(fd_set* read, fd_set* write, fd_set* except) override;
  void OnOpen() override {
    ++open_calls;
    if (on_open) on_open();
  }
  void OnClose() override { ++close_calls; }
  void OnUnload() override { ++unload_calls; }
  void OnDeviceRemoved(std::uint32_t device_number, std::uint32_t slot_index) override {
    removed.emplace_back(device_number, slot_index);
  }

  // Back to the camera descriptor's values, with no factory, no hooks counted and the settings at their start.
  void Reset();

  // Settable: a factory of none creates no device.
  std::function<ipDevice*(std::uint32_t device_number, std::uint32_t slot_index)> device_factory;
  // Settable: none means select() with a 1 s time-out, as the camera descriptor does.
  std::function<int(int, fd_set*, fd_set*, fd_set*)> select_function;
  std::function<int(fd_set*, fd_set*, fd_set*)> add_descriptors;
  std::function<bool(fd_set*, fd_set*, fd_set*)> handle_descriptors;
  std::function<void()> on_open;  // runs in OnOpen; may throw
  std::string config_file = "corvane.xml";
  std::uint32_t version_word4 = 0x2000010;
  std::uint16_t default_port = 80;
  std::int32_t preferred_http_option = -1;
  bool supports_analytics = true;
  bool supports_metadata = false;
  unsigned oem_count = 0;
  bool has_seconds_per_connect = false;
  bool supports_cert_validation = false;

  // Recorded.
  int open_calls = 0;
  int close_calls = 0;
  int unload_calls = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> removed;
};

// The descriptor that GetPluginInstance() returns.
TestDescriptor& Descriptor();

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_TEST_DESCRIPTOR_H_
