// Real libcurl transfers through the executor, against a loopback server, driven by a select loop that makes
// its passes as the processing loop does.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/executor/curl_request_executor.h"
#include "framework/executor/select_loop.h"
#include "framework/scheduler/delayed_executor.h"
#include "platform/select/select_sets.h"
#include "support/loopback_http_server.h"

namespace ipcam {
namespace {

using corvane::test::LoopbackHttpServer;
using corvane::test::SelectLoop;

// Counts what the executor posts.
class CountingScheduler : public CDelayedExecutor {
 public:
  // Counts before queuing, so posted also includes jobs that have not run yet, which is what
  // PassUntilPosted relies on.
  void Post(Job job) override {
    ++posted;
    CDelayedExecutor::Post(std::move(job));
  }
  int posted = 0;
};

// The code starts out as CURLE_OK, so it means something only once calls is above zero. Tests wait
// on calls first and then look at the code.
struct Outcome {
  int calls = 0;
  CURLcode code = CURLE_OK;
};

// The completion keeps a reference, so the Outcome has to outlive the request. The result is what
// the completion returns to the executor: with true the pass shows up in SelectLoop::changed(),
// with false it does not.
TransferCompletion Record(Outcome& outcome, bool result = true) {
  return [&outcome, result](CURLcode code) {
    ++outcome.calls;
    outcome.code = code;
    return result;
  };
}

// Returning anything but the full byte count would make libcurl fail the transfer with a write
// error. The text is appended, so two transfers that share a body leave both answers in it, one
// after the other.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Runs the hook at the first header line of a transfer, inside libcurl.
std::size_t RunHookOnce(char*, std::size_t size, std::size_t count, void* hook) {
  auto& run = *static_cast<std::function<void()>*>(hook);
  // The exchange empties the hook before running it. libcurl calls this for each header line, and
  // a hook may restart the same handle, whose headers come through here again; without the
  // exchange that second run would abort itself too.
  if (run) std::exchange(run, nullptr)();
  return size * count;
}

// A loopback port on which nothing listens: bound, so that nothing else takes it, but refusing connections.
class RefusingPort {
 public:
  // Binding to port 0 lets the kernel pick a free port, and getsockname then reads back which one
  // it was. As listen is never called, a connection attempt is refused. The object must outlive
  // the transfers aimed at it, since closing the socket gives the port up.
  RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    EXPECT_NE(port_, 0) << "no loopback port to refuse on";
  }
  ~RefusingPort() { close(fd_); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// Raises the soft descriptor limit for its lifetime.
class RaisedDescriptorLimit {
 public:
  // Touches the soft limit alone. If wanted lies above the hard limit, setrlimit fails, the old
  // limit stays and ok() is false; a soft limit that is already higher is kept as it is.
  explicit RaisedDescriptorLimit(rlim_t wanted) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit raised = saved_;
    if (raised.rlim_cur < wanted) raised.rlim_cur = wanted;
    ok_ = setrlimit(RLIMIT_NOFILE, &raised) == 0;
  }
  ~RaisedDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// Above 1024, the number of descriptors a plain fd_set holds. It is a lower bound: the duplicated
// socket gets the first free descriptor from here on.
constexpr int kHighDescriptor = 1100;

// Opens libcurl's socket as usual, then moves it to a descriptor no plain fd_set can hold.
curl_socket_t OpenHighSocket(void* opened, curlsocktype, curl_sockaddr* address) {
  const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) return CURL_SOCKET_BAD;
  // F_DUPFD_CLOEXEC picks the lowest free descriptor that is at least kHighDescriptor. Both
  // descriptors name the same socket, so the low one can be closed at once and libcurl is left
  // with the high one to close. If duplication fails, high is -1 and libcurl is told that no
  // socket could be opened.
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, kHighDescriptor);
  close(fd);
  *static_cast<int*>(opened) = high;
  return high < 0 ? CURL_SOCKET_BAD : high;
}

// Notes libcurl's socket without moving it.
curl_socket_t OpenNotedSocket(void* opened, curlsocktype, curl_sockaddr* address) {
  const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  *static_cast<int*>(opened) = fd;
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// Member order matters here. The executor is built on scheduler_, and loop_ keeps references to
// both, so they are declared before it and destroyed after it. A test that resets executor_ must
// not make another pass with loop_, which would still refer to the destroyed object.
class CurlTransferTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_ALL); }
  static void TearDownTestSuite() { curl_global_cleanup(); }

  // Handles write into body_, which belongs to the fixture, so no transfer may run after the
  // fixture has gone. libcurl copies the URL, so a temporary string is fine. Shared ownership lets
  // tests read from use_count whether someone else still holds the handle.
  std::shared_ptr<CURL> NewEasy(const std::string& url) {
    std::shared_ptr<CURL> easy(curl_easy_init(), curl_easy_cleanup);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body_);
    return easy;
  }

  // Passes without running the posted jobs, until the executor has posted n completions.
  void PassUntilPosted(int n) {
    // At most 200 passes, so a completion that is never posted fails the test instead of hanging
    // it. The assertion below ends this helper but not the test that called it.
    for (int i = 0; i < 200 && scheduler_.posted < n; ++i) loop_.Pass(/*run_posted=*/false);
    ASSERT_EQ(scheduler_.posted, n);
  }

  CountingScheduler scheduler_;
  std::string body_;
  // On the heap, so that a sanitizer sees any use after a test has destroyed it.
  std::unique_ptr<CCurlHttpRequestExe> executor_ = std::make_unique<CCurlHttpRequestExe>(scheduler_);
  SelectLoop loop_{*executor_, scheduler_};
};

TEST_F(CurlTransferTest, TransferOnADescriptorAbove1024WakesTheLoopAndCompletes) {
  RaisedDescriptorLimit limit(kHighDescriptor + 100);
  // Two limits apply: the process must be allowed to open such descriptors, and the select sets
  // must have room for them. The extra 100 leaves space in case 1100 itself is already taken.
  if (!limit.ok() || corvane::SelectSetCapacity() <= kHighDescriptor + 100) {
    GTEST_SKIP() << "this process may not open descriptors above " << kHighDescriptor;
  }
  LoopbackHttpServer server({.response = LoopbackHttpServer::OkResponse("from above 1024")});
  std::shared_ptr<CURL> easy = NewEasy(server.Url("/high"));
  int socket_fd = -1;
  curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETFUNCTION, &OpenHighSocket);
  curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETDATA, &socket_fd);
  Outcome outcome;

  ASSERT_GE(executor_->AddRequest(easy, Record(outcome)), 1);
  ASSERT_TRUE(loop_.RunUntil([&] { return outcome.calls > 0; }));

  EXPECT_EQ(outcome.code, CURLE_OK);
  EXPECT_EQ(body_, "from above 1024");
  EXPECT_GE(socket_fd, kHighDescriptor);
  EXPECT_TRUE(loop_.WaitedOn(socket_fd));
  EXPECT_TRUE(loop_.ReportedReady(socket_fd));
  // Completion alone would not prove the point, as a later pass could finish the transfer after
  // select had waited in vain. Zero timeouts shows that the high descriptor really woke the loop.
  EXPECT_EQ(loop_.timeouts(), 0);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_EQ(loop_.changed(), 1);
}

// The server takes the request and stays silent, so the 50 ms limit has to end the transfer.
// SelectLoop gives select a full second each time, so an executor that did not wake it for
// libcurl's timer would show up in timeouts().
TEST_F(CurlTransferTest, LibcurlsOwnTimerEndsTheWaitBeforeSelectsSecond) {
  LoopbackHttpServer silent({.answer = false});
  std::shared_ptr<CURL> easy = NewEasy(silent.Url());
  curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 50L);
  Outcome outcome;

  ASSERT_GE(executor_->AddRequest(easy, Record(outcome)), 1);
  ASSERT_TRUE(loop_.RunUntil([&] { return outcome.calls > 0; }, 50));

  // Only libcurl's timer could end this transfer, and no select waited out its second for it.
  EXPECT_EQ(outcome.code, CURLE_OPERATION_TIMEDOUT);
  // One request seen by the server proves that the transfer got past connecting and timed out
  // while waiting for the answer.
  EXPECT_EQ(silent.requests(), 1);
  EXPECT_EQ(loop_.timeouts(), 0);
}

// The completion starts a second transfer on the very handle that has just finished. That needs
// the handle to be out of the multi handle and its slot to be free, which is why the new request
// gets id 1 again and the statistics taken inside the completion are zero.
TEST_F(CurlTransferTest, CompletionRunsOutsideLibcurlAfterTheRequestHasLeft) {
  LoopbackHttpServer server;
  std::shared_ptr<CURL> easy = NewEasy(server.Url());
  Outcome first;
  Outcome second;
  RequestId again = 0;
  ExecutorStatistics during{};

  ASSERT_EQ(executor_->AddRequest(easy,
                                  [&](CURLcode code) {
                                    Record(first)(code);
                                    during = executor_->GetStatistics();
                                    // Inside libcurl the multi handle would refuse the handle.
                                    again = executor_->AddRequest(easy, Record(second));
                                    return true;
                                  }),
            1);
  ASSERT_TRUE(loop_.RunUntil([&] { return second.calls > 0; }));

  EXPECT_EQ(first.code, CURLE_OK);
  EXPECT_EQ(during.active, 0u);
  EXPECT_EQ(during.in_use, 0u);
  EXPECT_EQ(again, 1);
  EXPECT_EQ(second.code, CURLE_OK);
  // Both answers land in the same string, "ok" from the first transfer and "ok" from the restarted
  // one.
  EXPECT_EQ(body_, "okok");
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(loop_.changed(), 2);
  EXPECT_EQ(loop_.timeouts(), 0);
}

TEST_F(CurlTransferTest, RequestStartedInsideALibcurlCallbackRuns) {
  LoopbackHttpServer server;
  std::shared_ptr<CURL> starter = NewEasy(server.Url("/starter"));
  std::shared_ptr<CURL> started = NewEasy(server.Url("/started"));
  Outcome outer;
  Outcome inner;
  RequestId inner_id = 0;
  // Runs from within a header callback, while libcurl is still working inside Perform. libcurl
  // rejects adding a handle to a multi handle from its own callbacks, so the executor has to cope
  // with a request that arrives at such a moment.
  std::function<void()> hook = [&] { inner_id = executor_->AddRequest(started, Record(inner)); };
  curl_easy_setopt(starter.get(), CURLOPT_HEADERFUNCTION, &RunHookOnce);
  curl_easy_setopt(starter.get(), CURLOPT_HEADERDATA, &hook);

  ASSERT_EQ(executor_->AddRequest(starter, Record(outer)), 1);
  ASSERT_TRUE(loop_.RunUntil([&] { return outer.calls > 0 && inner.calls > 0; }));

  // The starter still occupies slot 1 while its headers arrive, so the request made inside the
  // callback gets 2.
  EXPECT_EQ(inner_id, 2);
  EXPECT_EQ(outer.code, CURLE_OK);
  EXPECT_EQ(inner.code, CURLE_OK);
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(loop_.timeouts(), 0);
}

TEST_F(CurlTransferTest, RequestAbortedAndRestartedInsideALibcurlCallback) {
  LoopbackHttpServer server;
  std::shared_ptr<CURL> easy = NewEasy(server.Url());
  Outcome aborted;
  Outcome restarted;
  RequestId id = 0;
  RequestId restarted_id = 0;
  // What a channel does when a header makes it give up and start over on the same handle.
  std::function<void()> hook = [&] {
    // The id is captured by reference because AddRequest returns it after the hook has been made;
    // it is set before the first pass can run the hook. Removing the request frees slot 1, so the
    // restarted one gets id 1 again.
    executor_->Remove(id);
    restarted_id = executor_->AddRequest(easy, Record(restarted));
  };
  curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &RunHookOnce);
  curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &hook);

  id = executor_->AddRequest(easy, Record(aborted));
  ASSERT_EQ(id, 1);
  ASSERT_TRUE(loop_.RunUntil([&] { return restarted.calls > 0; }));

  EXPECT_EQ(restarted_id, 1);
  EXPECT_EQ(restarted.code, CURLE_OK);
  EXPECT_EQ(aborted.calls, 0);
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(executor_->GetStatistics().in_use, 0u);
}

TEST_F(CurlTransferTest, FinishedTransferWhoseRequestWasRemovedCompletesNothing) {
  LoopbackHttpServer server;
  std::shared_ptr<CURL> easy = NewEasy(server.Url());
  Outcome removed;
  Outcome later;
  const RequestId id = executor_->AddRequest(easy, Record(removed));
  // Leaves the finished transfer's completion queued, the one moment at which a removal can still
  // overtake it.
  PassUntilPosted(1);

  // The channel aborts and at once starts a new request on the same handle, in the same slot.
  executor_->Remove(id);
  // The new request has the same id and the same handle as the removed one, so neither can tell
  // the queued job that it is stale. Run now, that job must complete neither request and report no
  // change.
  ASSERT_EQ(executor_->AddRequest(easy, Record(later)), id);
  EXPECT_FALSE(scheduler_.RunPosted());
  EXPECT_EQ(removed.calls, 0);
  EXPECT_EQ(later.calls, 0);

  ASSERT_TRUE(loop_.RunUntil([&] { return later.calls > 0; }));
  EXPECT_EQ(later.code, CURLE_OK);
  EXPECT_EQ(removed.calls, 0);
  EXPECT_EQ(server.requests(), 2);
}

bool ThrowNoRoom(CURLcode) { throw std::runtime_error("no room"); }

struct FailingCompletionCase {
  const char* title;
  TransferCompletion completion;
  bool with_reporter;
  std::vector<std::string> reported;
};

TEST_F(CurlTransferTest, FailingCompletionIsReportedAndChangesNothing) {
  const FailingCompletionCase cases[] = {
      {"a completion that throws", &ThrowNoRoom, true, {"Error 'no room' processing HTTP response."}},
      {"an empty completion", {}, true, {"Error 'call to empty boost::function' processing HTTP response."}},
      {"without a reporter nothing is said", &ThrowNoRoom, false, {}},
  };
  RefusingPort refusing;
  // Each case has its own scheduler and executor, so the posted count starts at zero and the id at
  // 1. A refused connection brings about the completion without any server.
  for (const FailingCompletionCase& c : cases) {
    SCOPED_TRACE(c.title);
    CountingScheduler scheduler;
    CCurlHttpRequestExe executor(scheduler);
    std::vector<std::string> reported;
    if (c.with_reporter) executor.error_reporter = [&](const char* text) { reported.emplace_back(text); };
    SelectLoop loop(executor, scheduler);
    ASSERT_EQ(executor.AddRequest(NewEasy(refusing.Url()), c.completion), 1);

    // These completions leave no Outcome to watch, so the loop runs until the slot is free. That
    // also shows that a throwing completion does not keep its slot.
    ASSERT_TRUE(loop.RunUntil([&] { return executor.GetStatistics().in_use == 0; }));
    EXPECT_EQ(scheduler.posted, 1);
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(loop.changed(), 0);
    EXPECT_EQ(executor.GetStatistics().active, 0u);
  }
}

TEST_F(CurlTransferTest, RefusedConnectionReachesTheCompletion) {
  RefusingPort refusing;
  Outcome outcome;
  // The completion returns false, so although it is called, the pass does not count as a change.
  ASSERT_EQ(executor_->AddRequest(NewEasy(refusing.Url()), Record(outcome, false)), 1);
  ASSERT_TRUE(loop_.RunUntil([&] { return outcome.calls > 0; }));
  EXPECT_EQ(outcome.code, CURLE_COULDNT_CONNECT);
  EXPECT_EQ(loop_.changed(), 0);
}

class FakeChannel : public INetworkChannel {
 public:
  explicit FakeChannel(boost::any handle) : handle_(std::move(handle)) {}
  boost::any TransferHandle() override { return handle_; }
  bool OnTransferDone(const boost::any& result) override {
    // any_cast throws unless the result holds exactly a CURLcode, so a result of another type
    // would not go unnoticed.
    results.push_back(boost::any_cast<CURLcode>(result));
    return false;
  }
  std::vector<CURLcode> results;

 private:
  boost::any handle_;
};

TEST_F(CurlTransferTest, ChannelRequestCompletesThroughTheChannel) {
  LoopbackHttpServer server;
  std::shared_ptr<CURL> easy = NewEasy(server.Url());
  auto channel = std::make_shared<FakeChannel>(boost::any(static_cast<CURL*>(easy.get())));
  // Carries the same curl handle as the channel, so HoldsChannel can tell the two apart only by
  // the channel object. Both keep a raw pointer; easy keeps the handle alive.
  auto stranger = std::make_shared<FakeChannel>(boost::any(static_cast<CURL*>(easy.get())));
  Outcome plain;

  // Answers false, so the single change counted at the end must come from the channel's request.
  const RequestId plain_id = executor_->AddRequest(NewEasy(server.Url()), Record(plain, false));
  const RequestId id = executor_->AddRequestAny(channel);
  ASSERT_EQ(id, 2);
  EXPECT_TRUE(executor_->HoldsChannel(id, channel.get()));
  EXPECT_FALSE(executor_->HoldsChannel(id, stranger.get()));
  EXPECT_FALSE(executor_->HoldsChannel(id, nullptr));
  EXPECT_FALSE(executor_->HoldsChannel(plain_id, channel.get()));
  EXPECT_FALSE(executor_->HoldsChannel(99, channel.get()));

  ASSERT_TRUE(loop_.RunUntil([&] { return !channel->results.empty() && plain.calls > 0; }));
  EXPECT_EQ(channel->results, std::vector<CURLcode>{CURLE_OK});
  // The channel answered false; the request's completion is its negation.
  EXPECT_EQ(loop_.changed(), 1);
  EXPECT_FALSE(executor_->HoldsChannel(id, channel.get()));
  // Back to the test's own reference: the executor has let go of the channel after completing it.
  EXPECT_EQ(channel.use_count(), 1);
}

// Three ways to lack a usable handle: no channel, a value of another type, and a null pointer of
// the right type. A refusal must leave no active request behind.
TEST_F(CurlTransferTest, ChannelWithoutACurlHandleIsRefused) {
  EXPECT_EQ(executor_->AddRequestAny(nullptr), kRefusedRequest);
  EXPECT_EQ(executor_->AddRequestAny(std::make_shared<FakeChannel>(boost::any(42))), kRefusedRequest);
  EXPECT_EQ(executor_->AddRequestAny(std::make_shared<FakeChannel>(boost::any(static_cast<CURL*>(nullptr)))),
            kRefusedRequest);
  EXPECT_EQ(executor_->GetStatistics().active, 0u);
}

TEST_F(CurlTransferTest, DestructionDetachesTransfersWithoutCompletingThem) {
  LoopbackHttpServer silent({.answer = false});
  std::shared_ptr<CURL> easy = NewEasy(silent.Url());
  int socket_fd = -1;
  curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETFUNCTION, &OpenNotedSocket);
  curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETDATA, &socket_fd);
  Outcome outcome;
  ASSERT_GE(executor_->AddRequest(easy, Record(outcome)), 1);
  // Waits until select has really watched the socket, so the executor is destroyed in the middle
  // of a transfer and not before it began.
  ASSERT_TRUE(loop_.RunUntil([&] { return socket_fd >= 0 && loop_.WaitedOn(socket_fd); }));

  executor_.reset();
  EXPECT_FALSE(scheduler_.RunPosted());
  EXPECT_EQ(outcome.calls, 0);
  EXPECT_EQ(easy.use_count(), 1);
  std::shared_ptr<CURLM> other(curl_multi_init(), curl_multi_cleanup);
  // libcurl refuses a handle that still belongs to another multi handle, so success here proves
  // that the destructor detached it. It is removed again before either handle is cleaned up.
  EXPECT_EQ(curl_multi_add_handle(other.get(), easy.get()), CURLM_OK);
  curl_multi_remove_handle(other.get(), easy.get());
}

// The scheduler outlives the executor and still holds its job, which must then notice that the
// executor has gone, call no completion and report no change.
TEST_F(CurlTransferTest, CompletionPostedBeforeTheExecutorWentDoesNothing) {
  LoopbackHttpServer server;
  Outcome outcome;
  ASSERT_GE(executor_->AddRequest(NewEasy(server.Url()), Record(outcome)), 1);
  PassUntilPosted(1);

  executor_.reset();
  EXPECT_FALSE(scheduler_.RunPosted());
  EXPECT_EQ(outcome.calls, 0);
}

}  // namespace
}  // namespace ipcam
