// The request table of the executor: ids, growth, reuse, removal and statistics. No transfer runs here.
#include "framework/executor/curl_request_executor.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "framework/scheduler/delayed_executor.h"
#include "platform/select/select_sets.h"

namespace ipcam {
namespace {

// The deleter frees the handle when its last owner lets go, so a test and the executor can share
// it and use_count shows whether the executor still holds it.
std::shared_ptr<CURL> NewEasy() { return std::shared_ptr<CURL>(curl_easy_init(), curl_easy_cleanup); }

bool Done(CURLcode) { return false; }

// Members are destroyed in reverse order: the executor first, then the handles, then the scheduler
// it was built with. Keep that order when adding members.
class RequestTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
  static void TearDownTestSuite() { curl_global_cleanup(); }

  // Adds n requests, each on a new easy handle; the ids in order.
  std::vector<RequestId> AddRequests(int n) {
    std::vector<RequestId> ids;
    for (int i = 0; i < n; ++i) {
      handles_.push_back(NewEasy());
      ids.push_back(executor_.AddRequest(handles_.back(), &Done));
    }
    return ids;
  }

  CDelayedExecutor scheduler_;
  std::vector<std::shared_ptr<CURL>> handles_;  // outlive the executor, as the channels' handles do
  CCurlHttpRequestExe executor_{scheduler_};
};

// The limits are the initial size, then the largest size; without them the table starts at 64
// slots. The last id is the answer to the final request, which may be a refusal, and the counts
// are read after it.
struct GrowthCase {
  const char* title;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> limits;  // SetLimits before the first request
  int requests;
  RequestId last_id;
  std::uint32_t active;
  std::uint32_t size;
};

// A full table grows by 16 slots, cut to the limit: 64 becomes 80, but 16 with a limit of 20
// becomes 20. An initial size of 10 is raised to 16, while 40 stays 40 although the limit is 20,
// so the 41st request is refused.
TEST(RequestTableGrowthTest, GrowsFromItsInitialSizeSixteenSlotsAtATimeUpToTheLimit) {
  curl_global_init(CURL_GLOBAL_ALL);
  const GrowthCase cases[] = {
      {"the first request is 1 in a table of 64", std::nullopt, 1, 1, 1, 64},
      {"a smaller initial size is raised to 16", std::pair{10, 4096}, 1, 1, 1, 16},
      {"the 65th request grows the table to 80", std::nullopt, 65, 65, 65, 80},
      {"the last growth step reaches the limit exactly", std::pair{16, 20}, 17, 17, 17, 20},
      {"a table at its limit refuses", std::pair{16, 20}, 21, kRefusedRequest, 20, 20},
      {"an initial size above the limit is kept", std::pair{40, 20}, 41, kRefusedRequest, 40, 40},
  };
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<std::shared_ptr<CURL>> handles;
    CDelayedExecutor scheduler;
    CCurlHttpRequestExe executor(scheduler);
    if (c.limits) executor.SetLimits(c.limits->first, c.limits->second);
    RequestId last = 0;
    for (int i = 0; i < c.requests; ++i) {
      handles.push_back(NewEasy());
      last = executor.AddRequest(handles.back(), &Done);
      // Earlier requests must count up from 1; the final one is left to last_id because it may be
      // refused.
      if (i + 1 < c.requests) {
        ASSERT_EQ(last, i + 1);
      }
    }
    EXPECT_EQ(last, c.last_id);
    const ExecutorStatistics statistics = executor.GetStatistics();
    EXPECT_EQ(statistics.active, c.active);
    EXPECT_EQ(statistics.in_use, c.active);
    EXPECT_EQ(statistics.size, c.size);
  }
  curl_global_cleanup();
}

// An id is its slot's index plus one. At the end 1 and 3 are free and 2 is in use, so three
// requests get 1, 3 and the fresh 4, whatever the order of removal.
TEST_F(RequestTableTest, ReusesTheLowestFreeSlot) {
  EXPECT_EQ(AddRequests(3), (std::vector<RequestId>{1, 2, 3}));
  executor_.Remove(2);
  EXPECT_EQ(AddRequests(1), std::vector<RequestId>{2});
  executor_.Remove(3);
  executor_.Remove(1);
  EXPECT_EQ(AddRequests(3), (std::vector<RequestId>{1, 3, 4}));
}

TEST_F(RequestTableTest, RemoveIgnoresIdsThatNameNoRequest) {
  AddRequests(3);
  executor_.Remove(2);
  const ExecutorStatistics before = executor_.GetStatistics();
  // Two ids below the range, one already removed, the empty last slot (64) and two past the table
  // of 64. A second removal of 2 must not lower the active count again.
  for (RequestId id : {0, -5, 2, 64, 65, 1000}) executor_.Remove(id);
  const ExecutorStatistics after = executor_.GetStatistics();
  EXPECT_EQ(after.active, 2u);
  EXPECT_EQ(after.in_use, before.in_use);
  EXPECT_EQ(after.low, 0u);
  EXPECT_EQ(after.high, 2u);
}

TEST_F(RequestTableTest, FreshExecutorReportsOnlyItsLimit) {
  const ExecutorStatistics statistics = executor_.GetStatistics();
  EXPECT_EQ(statistics.active, 0u);
  EXPECT_EQ(statistics.max_active, 0u);
  EXPECT_EQ(statistics.in_use, 0u);
  EXPECT_EQ(statistics.low, 0u);
  EXPECT_EQ(statistics.high, 0u);
  EXPECT_EQ(statistics.size, 0u);
  EXPECT_EQ(statistics.limit, 4096u);
}

TEST_F(RequestTableTest, StatisticsDescribeTheSlotsInUse) {
  AddRequests(5);
  executor_.Remove(1);
  executor_.Remove(5);
  ExecutorStatistics statistics = executor_.GetStatistics();
  EXPECT_EQ(statistics.active, 3u);
  EXPECT_EQ(statistics.max_active, 5u);
  EXPECT_EQ(statistics.in_use, 3u);
  // These are slot indexes, not ids: requests 2, 3 and 4 sit in slots 1 to 3. The peak of 5 active
  // requests outlives the removals.
  EXPECT_EQ(statistics.low, 1u);
  EXPECT_EQ(statistics.high, 3u);
  EXPECT_EQ(statistics.size, 64u);

  for (RequestId id : {2, 3, 4}) executor_.Remove(id);
  statistics = executor_.GetStatistics();
  EXPECT_EQ(statistics.in_use, 0u);
  EXPECT_EQ(statistics.low, 64u);  // no slot in use: low is the size
  EXPECT_EQ(statistics.high, 0u);
  EXPECT_EQ(statistics.max_active, 5u);
}

TEST_F(RequestTableTest, SetLimitsLeavesAnExistingTableItsSize) {
  AddRequests(1);
  executor_.SetLimits(10, 70);
  EXPECT_EQ(executor_.GetStatistics().size, 64u);
  // Request 1 exists already, so ids[i] is i + 2 while slots last: ids[62] fills slot 64, the next
  // request grows the table to 70 instead of 80, and ids[69] finds no slot left.
  const std::vector<RequestId> ids = AddRequests(70);
  EXPECT_EQ(ids[62], 64);
  EXPECT_EQ(ids[68], 70);
  EXPECT_EQ(ids[69], kRefusedRequest);
  EXPECT_EQ(executor_.GetStatistics().size, 70u);
  EXPECT_EQ(executor_.GetStatistics().limit, 70u);
}

TEST_F(RequestTableTest, IdleExecutorGivesNothingToWaitOnOrDo) {
  corvane::SelectSets sets;
  EXPECT_FALSE(executor_.Perform());
  EXPECT_EQ(executor_.FdSet(sets.read(), sets.write(), sets.except()), -1);

  // The multi handle now exists, and libcurl asked to be called at once for the request that has gone.
  executor_.Remove(AddRequests(1)[0]);
  EXPECT_FALSE(executor_.Perform());
  EXPECT_EQ(executor_.FdSet(sets.read(), sets.write(), sets.except()), -1);
}

TEST_F(RequestTableTest, RefusesAHandleThatLibcurlWillNotTake) {
  EXPECT_EQ(executor_.AddRequest(nullptr, &Done), kRefusedRequest);

  // A handle already in a multi handle cannot join another.
  std::shared_ptr<CURLM> other(curl_multi_init(), curl_multi_cleanup);
  std::shared_ptr<CURL> taken = NewEasy();
  ASSERT_EQ(curl_multi_add_handle(other.get(), taken.get()), CURLM_OK);
  EXPECT_EQ(executor_.AddRequest(taken, &Done), kRefusedRequest);
  const ExecutorStatistics statistics = executor_.GetStatistics();
  // A refusal must leave nothing behind: the slot is free again and the test holds the only
  // reference to the handle.
  EXPECT_EQ(statistics.active, 0u);
  EXPECT_EQ(statistics.in_use, 0u);
  EXPECT_EQ(taken.use_count(), 1);
  curl_multi_remove_handle(other.get(), taken.get());
}

TEST_F(RequestTableTest, HandlesAreSharedUntilTheRequestIsRemoved) {
  std::shared_ptr<CURL> easy = NewEasy();
  const RequestId id = executor_.AddRequest(easy, &Done);
  EXPECT_EQ(easy.use_count(), 2);
  executor_.Remove(id);
  EXPECT_EQ(easy.use_count(), 1);
  // Detached: another multi handle takes it.
  std::shared_ptr<CURLM> other(curl_multi_init(), curl_multi_cleanup);
  // This would fail with CURLM_ADDED_ALREADY if Remove only dropped its reference and left the
  // handle in the executor's multi handle.
  EXPECT_EQ(curl_multi_add_handle(other.get(), easy.get()), CURLM_OK);
  curl_multi_remove_handle(other.get(), easy.get());
}

TEST(CreateHttpRequestExecutorTest, MakesACurlExecutorWhateverTheName) {
  for (const char* name : {"curl", "anything"}) {
    std::unique_ptr<IHttpRequestExecutor> owner;
    CreateHttpRequestExecutor(owner, name);
    // The cast also gives null for an empty owner, so a factory that made nothing fails here too.
    EXPECT_NE(dynamic_cast<CCurlHttpRequestExe*>(owner.get()), nullptr) << name;
  }
}

}  // namespace
}  // namespace ipcam
