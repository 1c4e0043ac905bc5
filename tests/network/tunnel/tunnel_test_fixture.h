// A curl transport under test with what the RTSP session layer gives it: a media scheduler and environment,
// options, credentials in the URI, and callbacks that record every error and status pair. The plug-in's
// executor and scheduler carry its transfers (CurlTestBed), and every pass pumps the media scheduler too.
#ifndef CORVANE_TESTS_NETWORK_TUNNEL_TUNNEL_TEST_FIXTURE_H_
#define CORVANE_TESTS_NETWORK_TUNNEL_TUNNEL_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "network/curl/curl_test_bed.h"
#include "network/tunnel/curl_transport.h"
#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"

namespace corvane::test {

struct ErrorReport {
  int code;
  std::string text;
  bool operator==(const ErrorReport&) const = default;
};
using StatusPair = std::pair<int, int>;

class TunnelTest : public ::testing::Test {
 protected:
  using OptionList = std::vector<std::pair<std::string, std::string>>;

  TunnelTest();
  ~TunnelTest() override;

  // rtsph (or rtsphs) on the host and port, path "live", credentials user/secret.
  static transport::ContentStreamFragmentUri Uri(const std::string& host, std::uint16_t port, bool https = false);
  // Makes transport_ (and returns it).
  transport::CurlTransport& Make(const transport::ContentStreamUri& uri, const OptionList& options = {},
                                 bool verify_tls = true);

  CurlTestBed bed_;  // first in, last out
  FdSetTaskScheduler* scheduler_;
  UsageEnvironment* env_;
  Authenticator authenticator_;
  std::vector<ErrorReport> errors_;
  std::vector<StatusPair> statuses_;
  // Runs inside the status callback.
  std::function<void(transport::EConnectionStatus)> on_status_;
  std::shared_ptr<transport::CurlTransport> transport_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_NETWORK_TUNNEL_TUNNEL_TEST_FIXTURE_H_
