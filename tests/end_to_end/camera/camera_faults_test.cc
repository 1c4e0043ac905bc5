// Cameras that fail, through the real library: a wrong password, a closed port, a cut answer and a mute
// camera. Two cameras are configured at once; each fault of the first gives its log line and status, the
// second keeps answering throughout, and the first is read again once it recovers (after the retry time
// the host set through its Globals).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "end_to_end/camera/camera_system.h"

namespace corvane::test {
namespace {

using camera_sim::Fault;
using camera_sim::ReceivedRequest;
using camera_sim::SimulatedCamera;

constexpr char kPassword[] = "right one";
constexpr char kGetParameters[] = "GET /cgi-bin/admin/getparam.cgi";
constexpr char kFirstIdentified[] =
    "Device(127.0.0.1): Identified camera - IP9000, MAC 02CA00000001, FW IP9000-SIM-0310a.";
constexpr char kSecondIdentified[] =
    "Device(127.0.0.1): Identified camera - SD9000, MAC 02CA00000002, FW SD9000-SIM-0310a.";
// The texts the device logs when an exchange fails.
constexpr const char* kFailureTexts[] = {"failure", "error", "Failed", "timeout", "Invalid", "Unsupported"};

std::string ConnectionName(std::uint16_t port) { return "Device(127.0.0.1:" + std::to_string(port) + ")"; }

bool IsFailureLine(const std::string& line) {
  for (const char* text : kFailureTexts)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class CameraFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BuildDir().empty()) << "CORVANE_BUILD_DIR names the build folder";
    first_ = StartCamera("current", kPassword);
    second_ = StartCamera("dome", kPassword);
    ASSERT_TRUE(first_ && second_);
    plugin_ = std::make_unique<RunningPlugin>();
    ASSERT_TRUE(plugin_->started()) << plugin_->failure();
    ASSERT_TRUE(plugin_->Configure(
        ConfigDocument("<Device " + DeviceAttributes(1, first_->http_port(), "root", kPassword) + "/><Device " +
                       DeviceAttributes(2, second_->http_port(), "root", kPassword) + "/>")));
    ASSERT_TRUE(plugin_->WaitForLog(kFirstIdentified, kPatience)) << Listing(plugin_->Logs());
    ASSERT_TRUE(plugin_->WaitForLog(kSecondIdentified, kPatience)) << Listing(plugin_->Logs());
    ASSERT_TRUE(plugin_->WaitForStatus(1, 0, 0, kPatience));
    ASSERT_TRUE(plugin_->WaitForStatus(2, 0, 0, kPatience));
  }

  void TearDown() override {
    if (plugin_) plugin_->Stop();
  }

  // A host change that makes the device read its camera again at once.
  void Touch(int device) {
    ASSERT_TRUE(
        plugin_->Configure(ConfigDocument("<Device Number=\"" + std::to_string(device) + "\" username=\"root\"/>")));
  }

  // The second camera answers a fresh reading at once, and nothing about it failed since the marks.
  void ExpectSecondUndisturbed(std::size_t log_mark, std::size_t event_mark) {
    SCOPED_TRACE("the second camera, while the first fails");
    const std::size_t before = second_->RequestCount();
    Touch(2);
    const std::optional<ReceivedRequest> read = AwaitRequest(*second_, before, kGetParameters, kPatience);
    ASSERT_TRUE(read) << "it was not asked:" << Listing(RequestLines(*second_, before));
    EXPECT_EQ(read->status, 200);
    EXPECT_TRUE(plugin_->WaitForStatus(2, 0, 0, kPatience));
    for (const std::string& line : plugin_->LogsContaining(ConnectionName(second_->http_port()), log_mark))
      EXPECT_FALSE(IsFailureLine(line)) << line;
    for (const int status : plugin_->Statuses(2, event_mark)) EXPECT_EQ(status, 0);
  }

  // The first device reads its camera again, is answered and identifies it. A request queued before the
  // camera recovered may still fail first; the retry time later a fresh one is answered.
  void ExpectFirstRecovers(SimulatedCamera& camera, std::size_t request_mark, std::size_t log_mark) {
    SCOPED_TRACE("the first camera, recovered");
    const bool answered = Eventually(
        [&] {
          const std::vector<ReceivedRequest> requests = camera.Requests();
          for (std::size_t i = request_mark; i < requests.size(); ++i)
            if (RequestLine(requests[i]) == kGetParameters && requests[i].status == 200) return true;
          return false;
        },
        kRetryPatience);
    ASSERT_TRUE(answered) << "it was not read again:" << Listing(RequestLines(camera, request_mark));
    EXPECT_TRUE(Eventually([&] { return !plugin_->LogsContaining(kFirstIdentified, log_mark).empty(); }, kPatience))
        << Listing(plugin_->Logs());
  }

  WorkDir dir_;  // the plug-in's file and the host's key; outlives everything below
  std::unique_ptr<SimulatedCamera> first_;
  std::unique_ptr<SimulatedCamera> second_;
  std::unique_ptr<RunningPlugin> plugin_;
};

TEST_F(CameraFaults, WrongPasswordIsRefusedAndReportedUntilTheHostGivesTheRightOne) {
  const std::size_t log_mark = plugin_->Logs().size();
  const std::size_t event_mark = plugin_->Events().size();
  const std::string name = ConnectionName(first_->http_port());
  ASSERT_TRUE(plugin_->Configure(ConfigDocument("<Device Number=\"1\" password=\"wrong pass\"/>")));

  // The failed request is named by its first line, up to its CR LF.
  const std::string refused =
      name + ": HTTP response failure (401 - Unauthorized) - GET /cgi-bin/admin/getparam.cgi HTTP/1.0.";
  EXPECT_TRUE(plugin_->WaitForLog(refused, kPatience)) << Listing(plugin_->LogsContaining(name, log_mark));
  EXPECT_TRUE(plugin_->WaitForStatus(1, 401, event_mark, kPatience)) << "events:" << Listing(plugin_->Events());
  ExpectNoSecret(Listing(plugin_->Logs()), SecretForms("root", "wrong pass"), "the log");

  ExpectSecondUndisturbed(log_mark, event_mark);

  const std::size_t request_mark = first_->RequestCount();
  const std::size_t recovered_mark = plugin_->Logs().size();
  ASSERT_TRUE(plugin_->Configure(ConfigDocument("<Device Number=\"1\" password=\"" + std::string(kPassword) + "\"/>")));
  ExpectFirstRecovers(*first_, request_mark, recovered_mark);
  EXPECT_TRUE(plugin_->WaitForStatus(1, 0, event_mark, kPatience));
}

TEST_F(CameraFaults, ClosedPortIsReportedAndTheCameraIsReadOnceItListens) {
  // A port that nothing listens on: a camera's, after it stopped.
  std::uint16_t port = 0;
  {
    std::unique_ptr<SimulatedCamera> gone = StartCamera("current", kPassword);
    ASSERT_TRUE(gone);
    port = gone->http_port();
  }
  const std::size_t log_mark = plugin_->Logs().size();
  const std::size_t event_mark = plugin_->Events().size();
  const std::string name = ConnectionName(port);
  ASSERT_TRUE(plugin_->Configure(ConfigDocument("<Device " + DeviceAttributes(1, port, "root", kPassword) + "/>")));

  // A refused connect shows at once when connect() reports it, else through select: as the failed send of
  // the request when the socket turns writable (so on Linux), or as a connect error. The last two report
  // the mapped error (10061 for ECONNREFUSED) as the device's status.
  const std::string quoted = std::regex_replace(name, std::regex(R"([()])"), R"(\$&)");
  const std::regex at_once(quoted + R"(: Failed to establish HTTP channel to 127\.0\.0\.1 \(failed to establish )"
                                    R"(connection to 127\.0\.0\.1 \(error 111\)\)\.)");
  const std::regex through_select(quoted + R"(: (Send failure \(socket ID \d+ error 111\)|)"
                                           R"(Socket connect error \(socket ID \d+, error111\))\.)");
  std::string line;
  ASSERT_TRUE(Eventually(
      [&] {
        for (const std::string& logged : plugin_->LogsContaining(name, log_mark))
          if (std::regex_match(logged, at_once) || std::regex_match(logged, through_select)) line = logged;
        return !line.empty();
      },
      kPatience))
      << Listing(plugin_->LogsContaining(name, log_mark));
  if (std::regex_match(line, through_select)) {
    EXPECT_TRUE(plugin_->WaitForStatus(1, 10061, event_mark, kPatience)) << "events:" << Listing(plugin_->Events());
  }

  ExpectSecondUndisturbed(log_mark, event_mark);

  // The camera comes up on that port: the device reads it after the retry time.
  const std::size_t recovered_mark = plugin_->Logs().size();
  std::unique_ptr<SimulatedCamera> back = StartCamera("current", kPassword, port);
  ASSERT_TRUE(back);
  ExpectFirstRecovers(*back, 0, recovered_mark);
  EXPECT_TRUE(plugin_->WaitForStatus(1, 0, event_mark, kPatience));
}

TEST_F(CameraFaults, CutAnswerIsADisconnectionAndTheCameraIsReadAgain) {
  const std::size_t log_mark = plugin_->Logs().size();
  const std::size_t event_mark = plugin_->Events().size();
  const std::size_t request_mark = first_->RequestCount();
  const std::string name = ConnectionName(first_->http_port());
  first_->AddFault(Fault::Cut(60).On("getparam.cgi").Times(1));
  Touch(1);

  const std::regex disconnection(std::regex_replace(name, std::regex(R"([()])"), R"(\$&)") +
                                 R"(: Receive failure \(socket ID \d+, camera disconnection\)\.)");
  ASSERT_TRUE(Eventually(
      [&] {
        for (const std::string& logged : plugin_->LogsContaining(name, log_mark))
          if (std::regex_match(logged, disconnection)) return true;
        return false;
      },
      kPatience))
      << Listing(plugin_->LogsContaining(name, log_mark));
  // The answer cut was the fresh reading's (a request queued before it may have gone first).
  std::size_t cut = request_mark;
  const std::vector<ReceivedRequest> requests = first_->Requests();
  while (cut < requests.size() && requests[cut].fault != "cut") ++cut;
  ASSERT_LT(cut, requests.size()) << Listing(RequestLines(*first_, request_mark));
  EXPECT_EQ(RequestLine(requests[cut]), kGetParameters);
  // The bytes that did arrive were a good start: the status stays what it was.
  for (const int status : plugin_->Statuses(1, event_mark)) EXPECT_EQ(status, 0);

  ExpectSecondUndisturbed(log_mark, event_mark);
  // The next reading is answered whole: the device was restarted, not given up. (A device whose stream
  // still runs is not read again by itself, so the host asks for one.)
  Touch(1);
  ExpectFirstRecovers(*first_, cut + 1, log_mark);
}

// The mute camera's time-out takes 30 s and is checked where the clock can be driven; here only that a
// mute camera holds up nobody else.
TEST_F(CameraFaults, MuteCameraHoldsUpNoOtherCamera) {
  const std::size_t log_mark = plugin_->Logs().size();
  const std::size_t event_mark = plugin_->Events().size();
  const std::size_t request_mark = first_->RequestCount();
  first_->AddFault(Fault::Stall());
  Touch(1);
  // The first exchange after the camera fell silent is held: the fresh reading, or a request queued
  // before it.
  ASSERT_TRUE(Eventually(
      [&] {
        const std::vector<ReceivedRequest> requests = first_->Requests();
        for (std::size_t i = request_mark; i < requests.size(); ++i)
          if (requests[i].fault == "stall") return true;
        return false;
      },
      kPatience))
      << Listing(RequestLines(*first_, request_mark));

  ExpectSecondUndisturbed(log_mark, event_mark);
  ExpectSecondUndisturbed(log_mark, event_mark);
  for (const std::string& line : plugin_->LogsContaining(ConnectionName(first_->http_port()), log_mark))
    EXPECT_FALSE(IsFailureLine(line)) << "a mute camera is not given up early: " << line;
}

}  // namespace
}  // namespace corvane::test
