// The seven entry points as the host drives them: the plug-in record, the documents of Open, the loop on
// the host's Read thread, what Write and IOCTL accept, and many host threads posting while the loop runs.
#include "framework/manager/entry_points.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/executor/curl_request_executor.h"
#include "framework/host/host_interface.h"
#include "platform/clock.h"
#include "support/fake_device.h"
#include "support/host_capture.h"
#include "support/manager_fixture.h"
#include "support/test_descriptor.h"

namespace corvane::test {
namespace {

constexpr const char* kCommand = R"(<Tolm><Devices ID="1638400"><Device Number="1"/></Devices></Tolm>)";

std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

class EntryTest : public ::testing::Test {
 protected:
  EntryTest() { Descriptor().config_file = (dir_.path() / "corvane.xml").string(); }
  ~EntryTest() override { entry::Unload(); }

  void Load() {
    HostLoadRecord host{};
    host.callback = GetHostCallback();
    entry::Load(&host, &plugin_);
  }
  // Write and IOCTL with the host's records; the result field starts at 7 so that "left alone" shows.
  std::uint32_t Write(const std::string& text, std::uint64_t address) {
    HostWriteRecord record{};
    record.length = static_cast<std::uint32_t>(text.size());
    record.data = reinterpret_cast<std::uintptr_t>(text.data());
    record.address = address;
    HostWriteResult result{};
    result.accepted = 7;
    entry::Write(&record, &result);
    return result.accepted;
  }
  std::uint32_t Ioctl(const std::string& text, std::uint32_t request_type) {
    HostIoctlRecord record{};
    record.request_type = request_type;
    record.length = static_cast<std::uint32_t>(text.size());
    record.data = reinterpret_cast<std::uintptr_t>(text.data());
    HostIoctlResult result{};
    result.accepted = 7;
    entry::Ioctl(&record, &result);
    return result.accepted;
  }
  std::map<std::uint64_t, int> ReleaseCounts() const {
    std::map<std::uint64_t, int> counts;
    for (const CapturedRecord& r : host_.Records(kHostRecordRelease)) ++counts[r.record.data];
    return counts;
  }
  bool Logged(const std::string& line, std::uint64_t level) const {
    for (const CapturedRecord& r : host_.Records(kHostRecordLog))
      if (r.data == line + '\0' && r.record.value == level) return true;
    return false;
  }

  struct DescriptorReset {
    DescriptorReset() { Descriptor().Reset(); }
    ~DescriptorReset() { Descriptor().Reset(); }
  } descriptor_reset_;
  HostCapture host_;
  TempDir dir_;
  FakeDeviceFactory devices_;
  PluginInfoRecord plugin_;
};

TEST_F(EntryTest, ALoadedPluginRunsItsLoopOnTheHostsThreadOnly) {
  const std::size_t threads = ThreadCount();
  std::memset(&plugin_, 0xAB, sizeof(plugin_));
  Load();
  EXPECT_EQ(plugin_.plugin_id, 0x190000u);
  EXPECT_EQ(plugin_.version_word1, 0x1000068u);
  EXPECT_EQ(plugin_.version_word2, 0x1000080u);
  EXPECT_EQ(plugin_.version_word3, 0x2000010u);
  EXPECT_EQ(plugin_.version_word4, 0x2000010u);
  EXPECT_EQ(plugin_.capability_bytes[0], 1);
  EXPECT_EQ(plugin_.capability_bytes[1], 1);
  EXPECT_EQ(plugin_.reserved0, 0xABABABABABABABABu);
  EXPECT_NO_THROW(dynamic_cast<ipcam::CCurlHttpRequestExe&>(GetRequestExecutor()));

  entry::Open();
  const auto documents = host_.Documents(kHostRecordDocument);
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_NE(documents[0].find("<Modules><Module Name=\"Corvane\""), std::string::npos);
  EXPECT_NE(documents[1].find("<Devices ID=\"1638400\""), std::string::npos);
  EXPECT_EQ(Descriptor().open_calls, 1);
  EXPECT_TRUE(std::filesystem::exists(Descriptor().config_file));

  const std::string config = DevicesDocument(R"(<Device Number="1" ipAddress="cam"/>)");
  EXPECT_EQ(Ioctl(config, 2), 1u);
  EXPECT_EQ(ThreadCount(), threads);  // Load and Open made none
  std::thread reader([] { EXPECT_EQ(entry::Read(), 0); });
  while (host_.Records(kHostRecordRelease).empty()) std::this_thread::yield();
  const std::size_t while_reading = ThreadCount();
  entry::Close();
  reader.join();
  // Only the host's Read thread went away (a sanitizer may have added a thread of its own meanwhile).
  const std::size_t after_reading = ThreadCount();
  EXPECT_EQ(while_reading, after_reading + 1);

  EXPECT_EQ(ReleaseCounts(), (std::map<std::uint64_t, int>{{reinterpret_cast<std::uintptr_t>(config.data()), 1}}));
  EXPECT_TRUE(Logged("Plug-in Read thread exiting.", kLogInfo));
  EXPECT_EQ(Descriptor().close_calls, 1);

  entry::Unload();
  EXPECT_EQ(devices_.destroyed, std::vector<std::uint32_t>{1});
  EXPECT_EQ(Descriptor().unload_calls, 1);
  EXPECT_THROW(GetRequestExecutor(), std::logic_error);
  EXPECT_EQ(ThreadCount(), after_reading);

  // Unloaded: nothing happens but the unload hook.
  host_.Clear();
  EXPECT_EQ(entry::Open(), 0);
  EXPECT_EQ(entry::Read(), 0);
  EXPECT_EQ(entry::Close(), 0);
  EXPECT_EQ(Write(kCommand, 0), 7u);
  EXPECT_EQ(Ioctl(config, 2), 7u);
  EXPECT_EQ(entry::Unload(), 0);
  EXPECT_TRUE(host_.Records().empty());
  EXPECT_EQ(Descriptor().unload_calls, 2);
}

TEST_F(EntryTest, WriteAndIoctlAcceptOnlyWhatIsOurs) {
  struct Case {
    const char* name;
    bool write;
    std::uint64_t address_or_type;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"the module itself", true, 0x190000, kCommand, false},
      {"a device of ours", true, 0x190102, kCommand, true},
      {"another module's device", true, 0x1A0100, kCommand, false},
      {"address 0", true, 0, kCommand, true},
      {"another module, no device", true, 0x1A0000, kCommand, true},
      {"empty", true, 0, "", false},
      {"configuration", false, 2, kCommand, true},
      {"request type 1", false, 1, kCommand, false},
      {"request type 3", false, 3, kCommand, false},
      {"empty configuration", false, 2, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.write ? Write(c.text, c.address_or_type) : Ioctl(c.text, c.address_or_type), 7u);  // not loaded
  }
  Load();
  std::map<std::uint64_t, int> expected_releases;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t accepted = c.write ? Write(c.text, c.address_or_type) : Ioctl(c.text, c.address_or_type);
    EXPECT_EQ(accepted, c.accepted ? 1u : 7u);
    if (c.accepted) ++expected_releases[reinterpret_cast<std::uintptr_t>(c.text.data())];
  }
  // What was accepted is in the queue: a loop after Close still handles it, and returns every buffer.
  entry::Close();
  entry::Read();
  EXPECT_EQ(ReleaseCounts(), expected_releases);
}

TEST_F(EntryTest, AStalledLoopIsReportedOnce) {
  Load();
  const std::string command = kCommand;
  for (int i = 0; i < 4000; ++i) Write(command, 0);
  EXPECT_TRUE(host_.Logs().empty());
  Write(command, 0);
  for (int i = 0; i < 50; ++i) Write(command, 0);
  const auto records = host_.Records(kHostRecordLog);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].data, std::string("The plug-in appears to have stalled.") + '\0');
  EXPECT_EQ(records[0].record.value, kLogSevere);

  // Messages still queued at Unload are dropped without a release.
  entry::Unload();
  EXPECT_TRUE(host_.Records(kHostRecordRelease).empty());
}

TEST_F(EntryTest, AnExceptionNeverReachesTheHost) {
  Load();
  Descriptor().on_open = [] { throw std::runtime_error("hook failed"); };
  EXPECT_EQ(entry::Open(), 0);
  EXPECT_TRUE(Logged("Error 'hook failed' in Open. The call was abandoned.", kLogSevere));
}

TEST_F(EntryTest, HostThreadsPostWhileTheLoopRuns) {
  constexpr int kThreads = 4;
  constexpr int kEach = 150;
  devices_.configure = [](FakeDevice& d) { d.apply_result = false; };  // no description (and no file) per config
  Load();
  entry::Open();
  const std::string first = DevicesDocument(R"(<Device Number="1" ipAddress="cam"/>)");
  Ioctl(first, 2);
  std::thread reader([] { entry::Read(); });

  // Each thread keeps its own buffers alive until the loop is done with them.
  std::vector<std::vector<std::string>> buffers(kThreads);
  std::vector<std::thread> hosts;
  for (int t = 0; t < kThreads; ++t) {
    buffers[t].reserve(kEach);
    hosts.emplace_back([this, t, &buffers] {
      for (int i = 0; i < kEach; ++i) {
        switch (i % 3) {
          case 0: EXPECT_EQ(Write(buffers[t].emplace_back(kCommand), 0), 1u); break;
          case 1:
            EXPECT_EQ(Write(buffers[t].emplace_back(std::to_string(t) + ":" + std::to_string(i)), 0x190103), 1u);
            break;
          case 2: {
            const std::string config = DevicesDocument(R"(<Device Number="1" Pass=")" + std::to_string(i) + "\"/>");
            EXPECT_EQ(Ioctl(buffers[t].emplace_back(config), 2), 1u);
            break;
          }
        }
      }
    });
  }
  for (std::thread& host : hosts) host.join();
  entry::Close();
  reader.join();

  std::map<std::uint64_t, int> expected{{reinterpret_cast<std::uintptr_t>(first.data()), 1}};
  for (const auto& own : buffers)
    for (const std::string& text : own) expected[reinterpret_cast<std::uintptr_t>(text.data())] = 1;
  EXPECT_EQ(ReleaseCounts(), expected);
  FakeDevice* device = devices_.device(1);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->commands.size(), std::size_t{kThreads * kEach / 3});
  EXPECT_EQ(device->device_data.size(), std::size_t{kThreads * kEach / 3});
  EXPECT_EQ(device->applied.size(), std::size_t{1 + kThreads * kEach / 3});
  EXPECT_TRUE(host_.Logs().size() == 1 && Logged("Plug-in Read thread exiting.", kLogInfo));
}

}  // namespace
}  // namespace corvane::test
