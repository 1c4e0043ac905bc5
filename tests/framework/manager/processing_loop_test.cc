// One select pass and the loop around it: waiting, select results, the scheduler's share of each pass,
// device ticks, and how the loop survives exceptions and Close.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "framework/host/host_interface.h"
#include "framework/manager/msg.h"
#include "platform/clock.h"
#include "platform/select/select_sets.h"
#include "support/manager_fixture.h"

namespace corvane::test {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1'000 * kMs;
constexpr std::int64_t kStartWall = 1'700'000'000'123 * kMs;

// A connected pair of sockets with a byte waiting at `readable`, so that select returns at once.
class ReadyPair {
 public:
  ReadyPair() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    EXPECT_EQ(write(fds_[1], "x", 1), 1);
  }
  ~ReadyPair() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int readable() const { return fds_[0]; }

 private:
  int fds_[2];
};

class LoopTest : public ManagerTest {
 protected:
  LoopTest() : clock_(100 * kSecond, kStartWall) {}

  FakeDevice& AddDevice(std::uint32_t number) {
    Configure(DevicesDocument("<Device Number=\"" + std::to_string(number) + "\" ipAddress=\"cam\"/>"));
    host_.Clear();
    return *devices_.device(number);
  }

  clock::ManualClock clock_;
};

TEST_F(LoopTest, WithNothingToWaitOnThePassSleepsOrRunsTheDueJobs) {
  EXPECT_EQ(manager_->PollOnce(), 1000 * kMs);
  EXPECT_EQ(clock_.steady_ns(), 101 * kSecond);

  AddDevice(1);
  EXPECT_EQ(manager_->PollOnce(), 1 * kMs);
  EXPECT_EQ(clock_.steady_ns(), 101 * kSecond + kMs);

  scheduler_.has_pending = true;
  EXPECT_EQ(manager_->PollOnce(), 0);
  EXPECT_EQ(clock_.steady_ns(), 101 * kSecond + kMs);
  EXPECT_EQ(scheduler_.run_all_due, 1);
  EXPECT_EQ(scheduler_.run_one_due, 0);
}

TEST_F(LoopTest, CompletedTransfersAndPostedJobsResendTheDescription) {
  executor_->perform_result = true;
  manager_->PollOnce();
  EXPECT_EQ(scheduler_.run_posted, 1);  // run even though the transfer step already reported a change
  EXPECT_EQ(Descriptions().size(), 1u);

  executor_->perform_result = false;
  scheduler_.posted_result = true;
  FakeDevice& device = AddDevice(1);
  ReadyPair pair;
  device.read_descriptors = {pair.readable()};
  manager_->PollOnce();
  EXPECT_EQ(Descriptions().size(), 1u);

  scheduler_.posted_result = false;
  host_.Clear();
  manager_->PollOnce();
  EXPECT_TRUE(Descriptions().empty());
}

TEST_F(LoopTest, ReadyDescriptorsReachTheirDevicesAndAChangeResendsTheDescription) {
  FakeDevice& quiet = AddDevice(1);
  FakeDevice& busy = AddDevice(2);
  ReadyPair pair;
  busy.read_descriptors = {pair.readable()};
  int descriptor_count = 0;
  Descriptor().select_function = [&](int n, fd_set* r, fd_set* w, fd_set* e) {
    descriptor_count = n;
    timeval timeout{1, 0};
    return select(n, r, w, e, &timeout);
  };

  manager_->PollOnce();
  EXPECT_EQ(descriptor_count, pair.readable() + 1);
  EXPECT_EQ(busy.readable, std::vector<int>{pair.readable()});
  EXPECT_TRUE(Descriptions().empty());

  quiet.handle_result = true;
  manager_->PollOnce();
  EXPECT_EQ(Descriptions().size(), 1u);
  EXPECT_EQ(busy.readable.size(), 2u);  // every device is served, whatever an earlier one reported
}

TEST_F(LoopTest, DescriptorsAboveTheFdSetSizeAreServedAndClearedBetweenPasses) {
  constexpr int kHigh = 1500;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur <= kHigh) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kHigh + 1);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur <= kHigh || SelectSetCapacity() <= kHigh) GTEST_SKIP() << "descriptor limit too low";
  ReadyPair pair;
  ASSERT_EQ(dup2(pair.readable(), kHigh), kHigh);

  FakeDevice& device = AddDevice(1);
  device.read_descriptors = {kHigh};
  manager_->PollOnce();
  manager_->PollOnce();
  close(kHigh);

  EXPECT_EQ(device.readable, (std::vector<int>{kHigh, kHigh}));
  EXPECT_FALSE(device.found_stale_bit);
}

TEST_F(LoopTest, APassCutShortByAnExceptionLeavesNoDescriptorInTheSets) {
  FakeDevice& device = AddDevice(1);
  manager_->PollOnce();  // nothing to wait on yet

  ReadyPair pair;
  device.read_descriptors = {pair.readable()};
  executor_->on_perform = [] { throw std::runtime_error("transfer step failed"); };
  EXPECT_THROW(manager_->PollOnce(), std::runtime_error);

  executor_->on_perform = nullptr;
  manager_->PollOnce();
  EXPECT_FALSE(device.found_stale_bit);
  EXPECT_EQ(device.readable, std::vector<int>{pair.readable()});
}

TEST_F(LoopTest, ASelectErrorIsLoggedAndRunsOneJobButAnInterruptionIsSilent) {
  FakeDevice& device = AddDevice(1);
  ReadyPair pair;
  device.read_descriptors = {pair.readable()};
  int error = EBADF;
  Descriptor().select_function = [&](int, fd_set*, fd_set*, fd_set*) {
    errno = error;
    return -1;
  };

  manager_->PollOnce();
  EXPECT_EQ(host_.Logs(), std::vector<std::string>{"select error 9"});
  EXPECT_EQ(scheduler_.run_one_due, 1);

  error = EINTR;
  host_.Clear();
  manager_->PollOnce();
  EXPECT_TRUE(host_.Logs().empty());
  EXPECT_EQ(scheduler_.run_one_due, 1);
  EXPECT_EQ(scheduler_.run_all_due, 0);
  EXPECT_TRUE(device.readable.empty());
  EXPECT_EQ(device.ticks, 2);  // the pass still ticks
}

TEST_F(LoopTest, UnderLoadOneJobRunsAPassAndEveryDueJobAtLeastOnceASecond) {
  FakeDevice& device = AddDevice(1);
  ReadyPair pair;
  device.read_descriptors = {pair.readable()};
  int ready = 1;
  std::int64_t select_takes = 0;
  Descriptor().select_function = [&](int, fd_set*, fd_set*, fd_set*) {
    clock_.Advance(select_takes);
    return ready;
  };
  struct Step {
    std::int64_t advance_before;
    std::int64_t select_takes;
    int ready;
    bool all_due;
  };
  const Step steps[] = {
      {0, 0, 1, true},                  // never a full run before
      {0, 0, 1, false},                 // ready descriptors: one job
      {kSecond - 1, 0, 1, false},       // 999,999,999 ns since the full run
      {1, 0, 1, true},                  // a whole second
      {0, 0, 0, true},                  // a time-out always runs every due job
      {0, 5 * kMs, 1, false},           // the select wait counts toward the second
      {0, kSecond - 5 * kMs, 1, true},  // measured at the end of the wait
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(&s - steps);
    clock_.Advance(s.advance_before);
    select_takes = s.select_takes;
    ready = s.ready;
    const int all_before = scheduler_.run_all_due, one_before = scheduler_.run_one_due;
    EXPECT_EQ(manager_->PollOnce(), s.select_takes);
    EXPECT_EQ(scheduler_.run_all_due - all_before, s.all_due ? 1 : 0);
    EXPECT_EQ(scheduler_.run_one_due - one_before, s.all_due ? 0 : 1);
  }
}

TEST_F(LoopTest, EveryDeviceIsTickedWithTheWallClock) {
  FakeDevice& first = AddDevice(1);
  FakeDevice& second = AddDevice(200);
  scheduler_.has_pending = true;  // no sleep, so the tick sees the start time
  manager_->PollOnce();
  for (FakeDevice* device : {&first, &second}) {
    EXPECT_EQ(device->ticks, 1);
    EXPECT_EQ(device->last_tick_seconds, 1'700'000'000);
    EXPECT_EQ(device->last_tick_milliseconds, 123);
  }
}

TEST_F(LoopTest, AnExceptionIsLoggedOncePerPassAndTheLoopGoesOn) {
  FakeDevice& device = AddDevice(1);
  device.on_tick = [&] {
    if (device.ticks == 3) manager_->Close();
    throw std::runtime_error("tick failed");
  };
  manager_->Run();
  EXPECT_EQ(device.ticks, 3);
  const std::string line = "Error 'tick failed' in the I/O service loop. Attempting to continue processing.";
  EXPECT_EQ(host_.Logs(), (std::vector<std::string>{line, line, line}));
}

TEST_F(LoopTest, AMessagePostedJustBeforeCloseIsStillHandled) {
  FakeDevice& device = AddDevice(1);
  const void* late = nullptr;
  device.on_tick = [&] {
    // After this pass has handled its messages: the loop ends with the message still queued.
    late = PostConfig(DevicesDocument(R"(<Device Number="2" ipAddress="b"/>)"));
    manager_->Close();
  };
  manager_->Run();
  EXPECT_EQ(device.ticks, 1);
  EXPECT_NE(devices_.device(2), nullptr);
  EXPECT_EQ(Releases(late), 1);
  EXPECT_EQ(Descriptor().close_calls, 1);
}

TEST_F(LoopTest, AfterCloseRunReturnsAtOnce) {
  FakeDevice& device = AddDevice(1);
  manager_->Close();
  const void* queued = PostCommand(R"(<Tolm><Devices ID="1638400"><Device Number="1"/></Devices></Tolm>)");
  manager_->Run();
  EXPECT_EQ(device.ticks, 0);
  EXPECT_EQ(device.commands.size(), 1u);
  EXPECT_EQ(Releases(queued), 1);
}

// The 60-second lines. Without devices every pass sleeps 1000 ms, so pass k starts k seconds after Run.
class ReportTest : public LoopTest {
 protected:
  // Runs passes 0..last; before_pass(k) runs in pass k before the report.
  void RunPasses(int last, const std::function<void(int)>& before_pass = nullptr) {
    int pass = 0;
    executor_->on_perform = [&, before_pass] {
      if (before_pass) before_pass(pass);
      if (pass++ == last) manager_->Close();
    };
    manager_->Run();
    executor_->on_perform = nullptr;
  }
  std::vector<std::string> LinesStartingWith(const std::string& start, std::uint64_t level) const {
    std::vector<std::string> out;
    for (const CapturedRecord& r : host_.Records(kHostRecordLog)) {
      std::string text = r.data.substr(0, r.data.size() - 1);
      if (text.rfind(start, 0) == 0 && r.record.value == level) out.push_back(text);
    }
    return out;
  }
};

TEST_F(ReportTest, QueueStatisticsAreLoggedWhenTheyChangeAndEveryHour) {
  scheduler_.statistics = {.waiting = 3, .canceled = 4, .max = 5, .limit = 1024, .queued = 2, .performed = 1};
  executor_->statistics = {.active = 1, .max_active = 2, .in_use = 1, .low = 4, .high = 5, .size = 64, .limit = 4096};
  RunPasses(3660, [&](int pass) {
    if (pass == 1800) scheduler_.statistics.performed = 9;
  });

  const std::string network =
      "Network request queue - 1 active, 2 max active, 1 in use, 4 low, 5 high, 64 size, 4096 limit.";
  EXPECT_EQ(
      LinesStartingWith("Schedule queue", kLogInfo),
      (std::vector<std::string>{// at 60 s, at 1800 s (changed), and an hour after the network line
                                "Schedule queue - 1 performed, 2 queued, 3 waiting, 4 canceled, 5 max, 1024 limit.",
                                "Schedule queue - 9 performed, 2 queued, 3 waiting, 4 canceled, 5 max, 1024 limit.",
                                "Schedule queue - 9 performed, 2 queued, 3 waiting, 4 canceled, 5 max, 1024 limit."}));
  EXPECT_EQ(LinesStartingWith("Network request queue", kLogInfo), (std::vector<std::string>{network, network}));
  EXPECT_TRUE(LinesStartingWith("The processing loop", kLogStatus).empty());  // no device has existed
  EXPECT_EQ(host_.Logs().size(), 5u);
}

TEST_F(ReportTest, ANetworkQueueThatLostTrackOfARequestIsAnError) {
  executor_->statistics = {.active = 2, .max_active = 2, .in_use = 1, .low = 0, .high = 0, .size = 64, .limit = 4096};
  bool quiet_before_a_minute = false;
  RunPasses(60, [&](int pass) {
    if (pass == 60) quiet_before_a_minute = host_.Logs().empty();
  });
  EXPECT_TRUE(quiet_before_a_minute);
  EXPECT_EQ(LinesStartingWith("Network request queue - 2 active", kLogError).size(), 1u);
  EXPECT_TRUE(LinesStartingWith("Network request queue", kLogInfo).empty());
}

// With a ready descriptor there is no sleep: a pass takes what its device's tick advances the clock by.
class TimingTest : public ReportTest {
 protected:
  TimingTest() : device_(AddDevice(1)) { device_.read_descriptors = {pair_.readable()}; }
  // Pass k takes pass_ms(k) milliseconds of work.
  void RunPassesTaking(int last, std::function<std::int64_t(int)> pass_ms) {
    int pass = 0;
    device_.on_tick = [&] { clock_.Advance(pass_ms(pass) * kMs); };
    RunPasses(last, [&](int k) { pass = k; });
  }

  ReadyPair pair_;
  FakeDevice& device_;
};

TEST_F(TimingTest, PassesAreCountedAndTimedWithoutTheirWait) {
  std::int64_t select_takes = 400 * kMs;
  Descriptor().select_function = [&](int, fd_set*, fd_set*, fd_set*) {
    clock_.Advance(select_takes);
    return 1;
  };
  // Each pass: 400 ms waiting and 30 ms of work, so pass 140 is the first to start 60 s after Run.
  RunPassesTaking(140, [](int) { return 30; });
  EXPECT_EQ(LinesStartingWith("The processing loop", kLogStatus),
            std::vector<std::string>{"The processing loop performed 141 passes and took 4230ms to process the data."});
}

TEST_F(TimingTest, APassOfMoreThan32msIsSlow) {
  // 30 ms a pass, but pass 10 takes exactly 32 ms and pass 20 takes 33: pass 2000 starts at 60.005 s.
  RunPassesTaking(2000, [](int k) { return k == 10 ? 32 : k == 20 ? 33 : 30; });
  EXPECT_EQ(LinesStartingWith("The processing loop", kLogStatus),
            std::vector<std::string>{
                "The processing loop has taken too long 1 times. The longest time was 33ms for 2001 passes."});
}

TEST_F(TimingTest, TimingLinesGoOnAfterTheLastDeviceIsGone) {
  // 30 ms a pass with the device; pass 2000 reports. Pass 2001 removes the device, and from pass 2002 on each
  // pass sleeps 1000 ms, which is waiting, not work: pass 2062 starts 60 s after the first report.
  RunPassesTaking(2062, [&](int k) {
    if (k == 2001) PostConfig(DevicesDocument(R"(<Device Number="1" ipAddress=""/>)"));
    return 30;
  });
  EXPECT_EQ(devices_.device(1), nullptr);
  EXPECT_EQ(LinesStartingWith("The processing loop", kLogStatus),
            (std::vector<std::string>{"The processing loop performed 2001 passes and took 60030ms to process the data.",
                                      "The processing loop performed 62 passes and took 30ms to process the data."}));
}

}  // namespace
}  // namespace corvane::test
