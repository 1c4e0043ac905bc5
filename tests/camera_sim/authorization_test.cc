// Basic authorization against the model's users, and the scripts each role may call.
#include <gtest/gtest.h>

#include "camera_sim/camera_client.h"
#include "camera_sim/camera_fixture.h"

namespace corvane::camera_sim::test {
namespace {

struct Case {
  const char* name;
  std::string authorization;  // the whole header line, or empty for none
  const char* target;
  int status;
  const char* user;  // as the request log names it
};

TEST(Authorization, ChecksTheUserThePasswordAndTheRole) {
  // current lists root (admin), operator and viewer; root gets a password here, the others keep the empty one.
  auto camera = StartCamera("current", {{"root", "secret"}, {"guest", "guest pw", Role::kViewer}});
  ASSERT_NE(camera, nullptr);
  const std::string getparam = "/cgi-bin/admin/getparam.cgi?system_hostname";
  const auto basic = [](const std::string& credentials) {
    return "Authorization: Basic " + Base64(credentials) + "\r\n";
  };
  const Case cases[] = {
      {"no header", "", getparam.c_str(), 401, ""},
      {"the plug-in's empty header", "Authorization: \r\n", getparam.c_str(), 401, ""},
      {"wrong password", basic("root:wrong"), getparam.c_str(), 401, ""},
      {"the model's empty password, replaced", basic("root:"), getparam.c_str(), 401, ""},
      {"unknown user", basic("nobody:secret"), getparam.c_str(), 401, ""},
      {"no colon", basic("rootsecret"), getparam.c_str(), 401, ""},
      {"not Base64", "Authorization: Basic cm9vdDpzZWNyZXQ\r\n", getparam.c_str(), 401, ""},
      {"another scheme", "Authorization: Digest " + Base64("root:secret") + "\r\n", getparam.c_str(), 401, ""},
      {"right", basic("root:secret"), getparam.c_str(), 200, "root"},
      {"scheme in lower case", "authorization: basic " + Base64("root:secret") + "\r\n", getparam.c_str(), 200, "root"},
      {"operator under operator/", basic("operator:"), "/cgi-bin/operator/getparam.cgi", 200, "operator"},
      {"operator under admin/", basic("operator:"), getparam.c_str(), 403, "operator"},
      {"viewer under viewer/", basic("viewer:"), "/cgi-bin/viewer/getparam.cgi", 200, "viewer"},
      {"viewer sets a parameter", basic("viewer:"), "/cgi-bin/operator/setparam.cgi?system_hostname=x", 403, "viewer"},
      {"an added viewer", basic("guest:guest pw"), "/cgi-bin/viewer/getparam.cgi", 200, "guest"},
      {"a script the camera lacks", basic("root:secret"), "/cgi-bin/admin/reboot.cgi", 404, "root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera->ClearRequests();
    const Reply reply =
        Exchange(camera->http_port(), "GET " + std::string(c.target) + " HTTP/1.0\r\n" + c.authorization + "\r\n");
    EXPECT_EQ(reply.status, c.status) << reply.bytes;
    if (c.status == 401) {
      EXPECT_EQ(reply.Header("WWW-Authenticate"), "Basic realm=\"current\"");
    }
    const auto requests = camera->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].user, c.user);
    EXPECT_EQ(requests[0].status, c.status);
  }
  EXPECT_EQ(camera->Parameter("system_hostname"), "Camera");
}

TEST(Authorization, ScriptsTakeGetAndPostOnly) {
  auto camera = StartCamera("current");
  ASSERT_NE(camera, nullptr);
  const Reply reply =
      Exchange(camera->http_port(),
               "DELETE /cgi-bin/admin/getparam.cgi HTTP/1.1\r\nAuthorization: Basic " + Base64("root:") + "\r\n\r\n");
  EXPECT_EQ(reply.status, 405);
  EXPECT_EQ(reply.Header("Allow"), "GET, POST");
}

}  // namespace
}  // namespace corvane::camera_sim::test
