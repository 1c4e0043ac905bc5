/*
 * Passes the plug-in's calls on to the functions a test has set, and answers with a fixed fallback
 * where none is set. The calls act on the one object that Descriptor() returns, so settings and
 * counts carry over from test to test until Reset().
 */
#include "support/test_descriptor.h"

namespace corvane::test {

ipDevice* TestDescriptor::CreateDevice(std::uint32_t device_number, std::uint32_t slot_index) {
  return device_factory ? device_factory(device_number, slot_index) : nullptr;
}

int TestDescriptor::Select(int descriptor_count, fd_set* read, fd_set* write, fd_set* except) {
  if (select_function) return select_function(descriptor_count, read, write, except);
  return SelectForOneSecond(descriptor_count, read, write, except);
}

int TestDescriptor::AddDescriptors(fd_set* read, fd_set* write, fd_set* except) {
  return add_descriptors ? add_descriptors(read, write, except) : -1;
}

bool TestDescriptor::HandleDescriptors(fd_set* read, fd_set* write, fd_set* except) {
  return handle_descriptors ? handle_descriptors(read, write, except) : false;
}

// These values repeat the member initializers in the class. Change both together, or the first
// test starts from other defaults than the tests after a Reset().
void TestDescriptor::Reset() {
  device_factory = nullptr;
  select_function = nullptr;
  add_descriptors = nullptr;
  handle_descriptors = nullptr;
  on_open = nullptr;
  config_file = "corvane.xml";
  version_word4 = 0x2000010;
  default_port = 80;
  preferred_http_option = -1;
  supports_analytics = true;
  supports_metadata = false;
  oem_count = 0;
  has_seconds_per_connect = false;
  supports_cert_validation = false;
  open_calls = close_calls = unload_calls = 0;
  removed.clear();
  time_server.clear();
  seconds_per_connect = kDefaultSecondsPerConnect;
}

TestDescriptor& Descriptor() {
  // Constructed at the first call, so code that runs before main can use it too.
  static TestDescriptor descriptor;
  return descriptor;
}

}  // namespace corvane::test

ipPluginInstance& GetPluginInstance() { return corvane::test::Descriptor(); }
