// A camera device for framework tests: records every call the manager makes and answers as the test says.
//
// FakeDeviceFactory installs itself as the test descriptor's device factory and keeps track of the devices
// it made, so a test can reach them by number while the manager owns them and see when they are deleted.
// All of it runs on the thread of the loop under test; a test reads it once the loop has stopped.
#ifndef CORVANE_TESTS_SUPPORT_FAKE_DEVICE_H_
#define CORVANE_TESTS_SUPPORT_FAKE_DEVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/descriptor/device.h"

namespace corvane::test {

class FakeDeviceFactory;

class FakeDevice : public ipDevice {
 public:
  FakeDevice(std::uint32_t number, FakeDeviceFactory* factory);
  ~FakeDevice() override;

  int AddDescriptors(fd_set* read, fd_set* write, fd_set* except) override;
  bool HandleDescriptors(fd_set* read, fd_set* write, fd_set* except) override;
  void Tick(std::int64_t seconds, std::uint16_t milliseconds) override;
  // Appends <Device Number="n" Address="..."/>, the address being the last ipAddress applied.
  TiXmlElement* WriteDevice(TiXmlElement& devices) override;
  bool Apply(const TiXmlElement& device, bool full, ipManager& manager) override;
  void Command(const TiXmlElement& device) override;
  void HandleWebServices(const TiXmlElement& device) override;
  // Appends <Device Number="n"/> to the Analytics element.
  void WriteAnalytics(TiXmlElement& analytics) override;
  bool ApplyAnalytics(const TiXmlElement& device, bool flag, ipManager& manager) override;
  void HandleDeviceData(const void* data, std::uint32_t length, std::uint8_t stream) override;
  void TimeServerChanged() override { ++time_server_changes; }
  // Adds Stored="1", what only the plug-in's own file should carry.
  void AfterSend(TiXmlElement& device) override;

  const std::uint32_t number;

  // Answers.
  std::vector<int> read_descriptors;  // added to the read set by AddDescriptors
  bool handle_result = false;
  bool apply_result = true;
  bool analytics_result = true;
  std::function<void()> on_tick;
  std::function<void()> on_apply;  // runs first in Apply; may throw

  // Calls seen.
  struct Applied {
    std::string element;  // the element as TinyXML prints it
    bool full;
  };
  std::vector<Applied> applied;
  std::vector<Applied> analytics_applied;
  std::vector<std::string> commands;
  std::vector<std::string> web_services;
  std::vector<std::pair<std::string, std::uint8_t>> device_data;
  std::vector<int> readable;  // descriptors of read_descriptors that HandleDescriptors found ready
  // Whether AddDescriptors ever found one of its descriptors already set, left over from an earlier pass.
  bool found_stale_bit = false;
  int ticks = 0;
  std::int64_t last_tick_seconds = 0;
  std::uint16_t last_tick_milliseconds = 0;
  int time_server_changes = 0;
  int after_sends = 0;

 private:
  friend class FakeDeviceFactory;
  FakeDeviceFactory* factory_;
  std::string address_;
};

class FakeDeviceFactory {
 public:
  FakeDeviceFactory();
  ~FakeDeviceFactory();
  FakeDeviceFactory(const FakeDeviceFactory&) = delete;
  FakeDeviceFactory& operator=(const FakeDeviceFactory&) = delete;

  // The live device with this number, or null.
  FakeDevice* device(std::uint32_t number) const;

  // Runs on every new device before the manager gets it.
  std::function<void(FakeDevice&)> configure;
  // When set, CreateDevice gives none.
  bool refuse = false;

  std::vector<std::pair<std::uint32_t, std::uint32_t>> created;  // (device number, slot index)
  std::vector<std::uint32_t> destroyed;

 private:
  friend class FakeDevice;
  std::map<std::uint32_t, FakeDevice*> live_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_FAKE_DEVICE_H_
