// The request log: what a test reads back of what the camera received.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "camera_sim/camera_client.h"
#include "camera_sim/camera_fixture.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;

// Sends requests to a camera and reads back what its log recorded. The first test sends three
// handwritten requests one after another, waits until all are logged and compares the entries by
// index, so sending order matters. The second sends from many threads at once and checks only the
// replies and the number of entries, as the order is then open.
TEST(RequestLog, RecordsEachRequestAsReceivedWithItsAnswer) {
  auto camera = StartCamera("current", {{"root", "secret"}});
  ASSERT_NE(camera, nullptr);
  const std::uint16_t port = camera->http_port();
  // With a limit of 0 ms this only asks whether the log is still empty.
  EXPECT_FALSE(camera->WaitForRequests(1, 0ms));

  // The plug-in's own form: HTTP/1.0, unescaped blanks in the query, the Authorization line always present.
  Exchange(port, "GET /cgi-bin/admin/setparam.cgi?system_hostname=a b HTTP/1.0\r\nAuthorization: Basic " +
                     Base64("root:secret") + "\r\n\r\n");
  Exchange(port, "GET /cgi-bin/admin/getparam.cgi HTTP/1.0\r\nAuthorization: \r\n\r\n");
  Exchange(port, "GET /cgi-bin/admin/getparam.cgi HTTP/2.0\r\n\r\n");
  ASSERT_TRUE(camera->WaitForRequests(3, 10s));

  const auto requests = camera->Requests();
  ASSERT_EQ(requests.size(), 3u);
  const ReceivedRequest& set = requests[0];
  EXPECT_EQ(set.method, "GET");
  EXPECT_EQ(set.target, "/cgi-bin/admin/setparam.cgi?system_hostname=a b");
  EXPECT_EQ(set.path, "/cgi-bin/admin/setparam.cgi");
  EXPECT_EQ(set.query, "system_hostname=a b");
  EXPECT_EQ(set.version, "HTTP/1.0");
  ASSERT_EQ(set.headers.size(), 1u);
  EXPECT_EQ(set.headers[0].first, "Authorization");
  EXPECT_EQ(set.user, "root");
  EXPECT_EQ(set.status, 200);
  EXPECT_EQ(set.fault, "");
  EXPECT_EQ(requests[1].status, 401);
  // An Authorization line without content names no user and is answered with 401.
  EXPECT_EQ(requests[1].user, "");
  EXPECT_EQ(requests[2].status, 505);  // a request the camera cannot read is logged too

  camera->ClearRequests();
  EXPECT_EQ(camera->RequestCount(), 0u);
}

TEST(RequestLog, ManyClientsAtOnceAreAllServed) {
  auto camera = StartCamera("server");
  ASSERT_NE(camera, nullptr);
  constexpr int kClients = 32;
  // Sized in advance, so each thread writes an element of its own and no lock is needed.
  std::vector<int> statuses(kClients);
  std::vector<std::thread> clients;
  clients.reserve(kClients);
  for (int i = 0; i < kClients; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    clients.emplace_back([&, i] {
      // Client 5, for example, sets image_c1_hue to 5, so eight clients write to each of four
      // channels.
      statuses[static_cast<std::size_t>(i)] =
          Get(camera->http_port(),
              "/cgi-bin/admin/setparam.cgi?image_c" + std::to_string(i % 4) + "_hue=" + std::to_string(i))
              .status;
    });
  }
  // The statuses may be read only after every thread has ended.
  for (std::thread& client : clients) client.join();
  for (int status : statuses) EXPECT_EQ(status, 200);
  EXPECT_EQ(camera->RequestCount(), static_cast<std::size_t>(kClients));
}

}  // namespace
}  // namespace corvane::camera_sim::test
