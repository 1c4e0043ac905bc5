#include "network/curl/curl_test_bed.h"

#include <gtest/gtest.h>
#include <sys/select.h>

#include <algorithm>

#include "framework/host/host_interface.h"
#include "framework/manager/entry_points.h"
#include "platform/media/env/task_scheduler.h"
#include "platform/select/select_sets.h"

namespace corvane::test {
namespace {

constexpr std::int64_t kStart = std::int64_t{1'000'000} * 1'000'000'000;

}  // namespace

CurlTestBed::CurlTestBed() : clock_(kStart, kStart) {
  HostLoadRecord host{};
  host.callback = GetHostCallback();
  PluginInfoRecord plugin{};
  entry::Load(&host, &plugin);
}

CurlTestBed::~CurlTestBed() { entry::Unload(); }

bool CurlTestBed::Pass(const std::function<bool()>& done) {
  SelectSets sets;
  // The devices add their descriptors before the transfers run, as in the processing loop: what the
  // transfers hand to the media layer is served after that pass's select.
  int highest = media_ != nullptr ? media_->fdset(sets.read(), sets.write(), sets.except()) : -1;
  executor().Perform();
  if (scheduler().RunPosted()) ++changes_;
  // What the transfers just did may be all a test waits for.
  if (done && done()) return true;
  highest = std::max(highest, executor().FdSet(sets.read(), sets.write(), sets.except()));
  if (highest < 0) {
    scheduler().RunAllDue();
    return false;
  }
  // At most a second, less when a media task comes due sooner, as the plug-in's select waits.
  const std::int64_t wait_us = (FdSetTaskScheduler::WaitLimitNs(std::int64_t{1'000'000'000}) + 999) / 1000;
  timeval wait{static_cast<time_t>(wait_us / 1'000'000), static_cast<suseconds_t>(wait_us % 1'000'000)};
  if (select(highest + 1, sets.read(), sets.write(), sets.except(), &wait) < 0) sets.Clear(highest);
  if (media_ != nullptr) media_->perform(sets.read(), sets.write(), sets.except());
  scheduler().RunAllDue();
  return true;
}

bool CurlTestBed::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pass(done);
  }
  return true;
}

void CurlTestBed::Advance(std::chrono::milliseconds by) {
  clock_.Advance(std::chrono::nanoseconds(by).count());
  scheduler().RunAllDue();
}

std::uint32_t CurlTestBed::WaitingJobs() const {
  // The counters that reading restarts matter to no test here.
  return scheduler().GetStatistics().waiting;
}

}  // namespace corvane::test
