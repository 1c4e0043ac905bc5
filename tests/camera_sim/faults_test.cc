// The faults a test sets: each over a real connection, with its path filter and count.
#include <gtest/gtest.h>

#include <chrono>

#include "camera_sim/camera_client.h"
#include "camera_sim/camera_fixture.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;

const std::string kSetNtp = "/cgi-bin/admin/setparam.cgi?system_ntp=10.0.0.1";
const std::string kModel = "/cgi-bin/admin/getparam.cgi?system_info_modelname";

TEST(Faults, RefuseMatchesItsPathForItsCountAndDoesNothing) {
  auto camera = StartCamera("current");
  ASSERT_NE(camera, nullptr);
  const std::uint16_t port = camera->http_port();
  camera->AddFault(Fault::Refuse(500).On("setparam.cgi").Times(1));
  camera->AddFault(Fault::Refuse(401).On("setparam.cgi").Times(1));

  EXPECT_EQ(Get(port, kModel).status, 200);  // another path
  const Reply refused = Get(port, kSetNtp);
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(camera->Parameter("system_ntp"), "");
  const Reply challenged = Get(port, kSetNtp);  // the first fault is used up; the second applies
  EXPECT_EQ(challenged.status, 401);
  EXPECT_EQ(challenged.Header("WWW-Authenticate"), "Basic realm=\"current\"");
  EXPECT_EQ(Get(port, kSetNtp).status, 200);
  EXPECT_EQ(camera->Parameter("system_ntp"), "10.0.0.1");

  camera->AddFault(Fault::Refuse(403));  // every request, until cleared
  EXPECT_EQ(Get(port, kModel).status, 403);
  EXPECT_EQ(Get(port, kModel).status, 403);
  camera->ClearFaults();
  EXPECT_EQ(Get(port, kModel).status, 200);
}

TEST(Faults, CutSendsThePrefixOfTheRealAnswer) {
  auto camera = StartCamera("current");
  ASSERT_NE(camera, nullptr);
  const Reply whole = Get(camera->http_port(), kModel);
  ASSERT_EQ(whole.status, 200);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{20}, whole.bytes.size() - 1}) {
    camera->AddFault(Fault::Cut(cut).Times(1));
    const Reply part = Get(camera->http_port(), kModel);
    EXPECT_EQ(part.bytes, whole.bytes.substr(0, cut)) << cut;
    EXPECT_FALSE(part.reset);
  }
  // The cut answer's request did its work.
  camera->AddFault(Fault::Cut(10).Times(1));
  Get(camera->http_port(), kSetNtp);
  EXPECT_EQ(camera->Parameter("system_ntp"), "10.0.0.1");
}

TEST(Faults, DropClosesAndResetAbortsWithoutAnswer) {
  auto camera = StartCamera("current");
  ASSERT_NE(camera, nullptr);
  camera->AddFault(Fault::Drop().Times(1));
  const Reply dropped = Get(camera->http_port(), kSetNtp);
  EXPECT_EQ(dropped.bytes, "");
  EXPECT_FALSE(dropped.reset);
  camera->AddFault(Fault::Reset().Times(1));
  const Reply reset = Get(camera->http_port(), kSetNtp);
  EXPECT_EQ(reset.bytes, "");
  EXPECT_TRUE(reset.reset);
  EXPECT_EQ(camera->Parameter("system_ntp"), "");  // neither request was done

  const auto requests = camera->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].fault, "drop");
  EXPECT_EQ(requests[1].fault, "reset");
  EXPECT_EQ(requests[0].status, 0);
}

TEST(Faults, StallNeverAnswersWhileOthersAreServed) {
  auto camera = StartCamera("current");
  ASSERT_NE(camera, nullptr);
  camera->AddFault(Fault::Stall());
  Connection stalled(camera->http_port());
  ASSERT_TRUE(stalled.connected());
  stalled.Send(GetRequest(kSetNtp));
  ASSERT_TRUE(camera->WaitForRequests(1, 10s));
  camera->ClearFaults();
  EXPECT_EQ(Get(camera->http_port(), kModel).status, 200);
  // The camera has served a later request, so it has long dealt with the stalled one: that is still open.
  EXPECT_TRUE(stalled.OpenAndSilent());

  // Only stopping the camera ends the stalled connection, and not one byte of an answer came before.
  camera->Stop();
  const Reply reply = stalled.Receive();
  EXPECT_EQ(reply.bytes, "");
  EXPECT_EQ(camera->Requests().front().fault, "stall");
  EXPECT_EQ(camera->Parameter("system_ntp"), "");
}

TEST(Faults, DelayAnswersLate) {
  auto camera = StartCamera("current");
  ASSERT_NE(camera, nullptr);
  camera->AddFault(Fault::Delay(100ms).Times(1));
  const auto start = std::chrono::steady_clock::now();
  const Reply reply = Get(camera->http_port(), kModel);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "system_info_modelname='IP9000'\r\n");
}

}  // namespace
}  // namespace corvane::camera_sim::test
