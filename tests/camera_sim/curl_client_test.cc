// A real HTTP/1.1 client, libcurl, against the camera: Basic authorization after a challenge, a GET and a
// form POST.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "camera_sim/camera_fixture.h"

namespace corvane::camera_sim::test {
namespace {

// The code starts as a failure, so a Fetch that gets no curl handle cannot pass for a successful
// one.
struct CurlReply {
  CURLcode code = CURLE_FAILED_INIT;
  long status = 0;
  std::string body;
};

// libcurl may deliver a body in several pieces, so each is appended. Returning any other number
// than size * count would make curl abort the transfer with a write error.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

CurlReply Fetch(const std::string& url, const char* credentials, const char* post = nullptr) {
  CurlReply reply;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);  // so curl first asks without, and answers the challenge
  // curl splits this at the first colon, so the password "p@ss:word" stays whole, with its own
  // colon.
  curl_easy_setopt(curl, CURLOPT_USERPWD, credentials);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  // Setting the fields also turns the request into a POST. curl keeps the pointer without copying,
  // so the text must live until the transfer is done.
  if (post != nullptr) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post);
  reply.code = curl_easy_perform(curl);
  // This is the code of the last response: 200 after an answered challenge, although a 401 came
  // first. It stays 0 when no response arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(curl);
  return reply;
}

TEST(CurlClient, AuthorisesAfterTheChallengeAndReadsTheAnswers) {
  auto camera = StartCamera("server", {{"root", "p@ss:word"}});
  ASSERT_NE(camera, nullptr);
  const std::string base = "http://127.0.0.1:" + std::to_string(camera->http_port()) + "/cgi-bin/admin/";

  const CurlReply got = Fetch(base + "getparam.cgi?network_rtsp_c3_s1_accessname", "root:p@ss:word");
  ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "network_rtsp_c3_s1_accessname='live4s2.sdp'\r\n");
  const auto requests = camera->Requests();
  ASSERT_EQ(requests.size(), 2u);  // the challenge, then the authorised request
  EXPECT_EQ(requests[0].status, 401);
  EXPECT_EQ(requests[1].user, "root");

  const CurlReply posted = Fetch(base + "setparam.cgi", "root:p@ss:word", "image_c2_hue=3&system_ntp=10.1.1.1");
  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(posted.body, "image_c2_hue='3'\r\nsystem_ntp='10.1.1.1'\r\n");
  // A refused password must end in the 401 instead of further attempts.
  EXPECT_EQ(Fetch(base + "getparam.cgi", "root:wrong").status, 401);
}

}  // namespace
}  // namespace corvane::camera_sim::test
