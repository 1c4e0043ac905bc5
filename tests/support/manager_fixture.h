// A manager under test, with a scheduler and a request executor that answer as the test says, fake devices,
// a host that records every record, and the plug-in's own file in a directory of its own.
#ifndef CORVANE_TESTS_SUPPORT_MANAGER_FIXTURE_H_
#define CORVANE_TESTS_SUPPORT_MANAGER_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/executor/http_request_executor.h"
#include "framework/manager/manager.h"
#include "framework/scheduler/delayed_execution.h"
#include "support/fake_device.h"
#include "support/host_capture.h"
#include "support/test_descriptor.h"

namespace corvane::test {

// A directory made with mkdtemp, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class FakeExecutor : public ipcam::IHttpRequestExecutor {
 public:
  bool Perform() override;
  int FdSet(fd_set*, fd_set*, fd_set*) override { return -1; }
  void SetLimits(std::uint64_t initial_size, std::uint64_t limit) override { limits = {initial_size, limit}; }
  ipcam::ExecutorStatistics GetStatistics() override { return statistics; }

  bool perform_result = false;
  std::function<void()> on_perform;
  ipcam::ExecutorStatistics statistics{};
  int performs = 0;
  std::vector<std::uint64_t> limits;
};

class FakeScheduler : public ipcam::IDelayedExecution {
 public:
  void SetLimit(std::uint64_t hint, std::uint32_t limit) override { limits = {hint, limit}; }
  ipcam::JobId ScheduleAfterMs(std::uint32_t, ipcam::Job) override { return ipcam::kRefusedJob; }
  ipcam::JobId ScheduleNow(ipcam::Job) override { return ipcam::kRefusedJob; }
  ipcam::JobId ScheduleAfter(std::int64_t, ipcam::Job) override { return ipcam::kRefusedJob; }
  ipcam::JobId ScheduleAt(std::int64_t, ipcam::Job) override { return ipcam::kRefusedJob; }
  void RunOneDue() override { ++run_one_due; }
  void RunAllDue() override { ++run_all_due; }
  void Cancel(ipcam::JobId) override {}
  std::int64_t Now() override { return 0; }
  ipcam::SchedulerStatistics GetStatistics() override { return statistics; }
  bool HasPending() const override { return has_pending; }
  void Post(ipcam::Job) override {}
  bool RunPosted() override {
    ++run_posted;
    return posted_result;
  }

  bool has_pending = false;
  bool posted_result = false;
  ipcam::SchedulerStatistics statistics{};
  int run_one_due = 0;
  int run_all_due = 0;
  int run_posted = 0;
  std::vector<std::uint64_t> limits;
};

class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest();
  ~ManagerTest() override;

  // Queues host data as Write or IOCTL would; the text stays valid until the test ends. Returns its address,
  // which the release record must carry.
  const void* Post(int id, const std::string& text, std::uint32_t address = 0);
  const void* PostConfig(const std::string& text) { return Post(1, text); }
  const void* PostCommand(const std::string& text, std::uint32_t address = 0) { return Post(2, text, address); }
  // Posts and handles at once.
  void Configure(const std::string& text);
  void Command(const std::string& text);

  // How many release records named this buffer.
  int Releases(const void* data) const;
  // Documents of kind 256 that are device descriptions (not module information).
  std::vector<std::string> Descriptions() const;
  std::string OwnFile() const;
  std::filesystem::path OwnFilePath() const { return dir_.path() / "corvane.xml"; }

  // First in, last out: the descriptor is at its start values before the devices' factory is installed
  // and after the manager is gone.
  struct DescriptorReset {
    DescriptorReset() { Descriptor().Reset(); }
    ~DescriptorReset() { Descriptor().Reset(); }
  } descriptor_reset_;
  HostCapture host_;
  TempDir dir_;
  FakeDeviceFactory devices_;
  FakeScheduler scheduler_;
  FakeExecutor* executor_;  // owned by the manager
  std::unique_ptr<ipManager> manager_;

 private:
  std::deque<std::string> buffers_;
};

// A configuration document (Delta="1") with these Device elements.
std::string DevicesDocument(const std::string& devices, int delta = 1);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_MANAGER_FIXTURE_H_
