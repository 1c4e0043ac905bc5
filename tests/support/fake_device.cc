/*
 * Stands in for real devices: each fake stores the calls it gets in public members and answers
 * from others that a test sets. The factory hooks itself into the shared descriptor and builds a
 * fake for each request it does not refuse. Device and factory point at each other: a device
 * enters itself in live_ and leaves it on destruction, while a dying factory clears the pointer in
 * the devices left, so either may go first.
 */
#include "support/fake_device.h"

#include <tinyxml.h>

#include <algorithm>

#include "platform/select/select_sets.h"
#include "support/test_descriptor.h"

namespace corvane::test {
namespace {

std::string Printed(const TiXmlElement& element) {
  TiXmlPrinter printer;
  // Stream printing leaves out indentation and line breaks, so a recorded element is a single line
  // that is easy to compare.
  printer.SetStreamPrinting();
  element.Accept(&printer);
  return printer.Str();
}

}  // namespace

FakeDevice::FakeDevice(std::uint32_t number, FakeDeviceFactory* factory) : number(number), factory_(factory) {
  if (factory_) factory_->live_[number] = this;
}

FakeDevice::~FakeDevice() {
  if (factory_) {
    factory_->live_.erase(number);
    factory_->destroyed.push_back(number);
  }
}

int FakeDevice::AddDescriptors(fd_set* read, fd_set*, fd_set*) {
  int highest = -1;
  for (int fd : read_descriptors) {
    // Tested before the bit is set, or it would always be found. A descriptor listed twice in
    // read_descriptors would also raise the flag.
    if (FdIsSet(fd, read)) found_stale_bit = true;
    FdAdd(fd, read);
    highest = std::max(highest, fd);
  }
  return highest;
}

bool FakeDevice::HandleDescriptors(fd_set* read, fd_set*, fd_set*) {
  for (int fd : read_descriptors)
    if (FdIsSet(fd, read)) readable.push_back(fd);
  return handle_result;
}

void FakeDevice::Tick(std::int64_t seconds, std::uint16_t milliseconds) {
  ++ticks;
  last_tick_seconds = seconds;
  last_tick_milliseconds = milliseconds;
  if (on_tick) on_tick();
}

TiXmlElement* FakeDevice::WriteDevice(TiXmlElement& devices) {
  auto* element = new TiXmlElement("Device");
  element->SetAttribute("Number", static_cast<int>(number));
  element->SetAttribute("Address", address_);
  // The parent element takes ownership here, so the returned pointer lives only as long as the
  // parent keeps it.
  devices.LinkEndChild(element);
  return element;
}

bool FakeDevice::Apply(const TiXmlElement& device, bool full, ipManager&) {
  // If this throws, the call is not recorded and the address stays as it was.
  if (on_apply) on_apply();
  applied.push_back({Printed(device), full});
  // An element without ipAddress keeps the earlier address; one that has it changes the address
  // even when apply_result is false.
  if (const char* address = device.Attribute("ipAddress")) address_ = address;
  return apply_result;
}

void FakeDevice::Command(const TiXmlElement& device) { commands.push_back(Printed(device)); }

void FakeDevice::HandleWebServices(const TiXmlElement& device) { web_services.push_back(Printed(device)); }

void FakeDevice::WriteAnalytics(TiXmlElement& analytics) {
  auto* element = new TiXmlElement("Device");
  element->SetAttribute("Number", static_cast<int>(number));
  analytics.LinkEndChild(element);
}

bool FakeDevice::ApplyAnalytics(const TiXmlElement& device, bool flag, ipManager&) {
  analytics_applied.push_back({Printed(device), flag});
  return analytics_result;
}

void FakeDevice::HandleDeviceData(const void* data, std::uint32_t length, std::uint8_t stream) {
  device_data.emplace_back(std::string(static_cast<const char*>(data), length), stream);
}

void FakeDevice::AfterSend(TiXmlElement& device) {
  ++after_sends;
  device.SetAttribute("Stored", 1);
}

FakeDeviceFactory::FakeDeviceFactory() {
  Descriptor().device_factory = [this](std::uint32_t number, std::uint32_t slot) -> ipDevice* {
    // Recorded before the refusal check, so refused requests appear in created too.
    created.emplace_back(number, slot);
    if (refuse) return nullptr;
    auto* device = new FakeDevice(number, this);
    if (configure) configure(*device);
    return device;
  };
}

FakeDeviceFactory::~FakeDeviceFactory() {
  // The hook captures this factory, so it must not outlive it.
  Descriptor().device_factory = nullptr;
  for (auto& [number, device] : live_) device->factory_ = nullptr;
}

FakeDevice* FakeDeviceFactory::device(std::uint32_t number) const {
  auto found = live_.find(number);
  return found != live_.end() ? found->second : nullptr;
}

}  // namespace corvane::test
