/*
 * Builds and takes down what the tunnel tests share. The constructor creates the media scheduler,
 * an environment on top of it, and gives the scheduler to the test bed. Make turns a URI and
 * options into transport_, whose callbacks append to errors_ and statuses_ for the tests to wait
 * on.
 */
#include "network/tunnel/tunnel_test_fixture.h"

namespace corvane::test {

TunnelTest::TunnelTest()
    : scheduler_(FdSetTaskScheduler::createNew()), env_(BasicUsageEnvironment::createNew(*scheduler_)) {
  bed_.set_media_scheduler(scheduler_);
}

TunnelTest::~TunnelTest() {
  // Each object goes before what it was built on: the transport was given *env_, and env_ was made
  // on scheduler_.
  transport_.reset();
  bed_.set_media_scheduler(nullptr);
  env_->reclaim();
  delete scheduler_;
}

transport::ContentStreamFragmentUri TunnelTest::Uri(const std::string& host, std::uint16_t port, bool https) {
  transport::ContentStreamFragmentUri uri;
  uri.scheme = https ? "rtsphs" : "rtsph";
  uri.scheme_type =
      https ? transport::KoContentStreamUri::kSchemeRtspHttps : transport::KoContentStreamUri::kSchemeRtspHttp;
  uri.host = host;
  uri.port_text = port == 0 ? "" : std::to_string(port);
  uri.path = "live";
  uri.user = "user";
  uri.password = "secret";
  return uri;
}

transport::CurlTransport& TunnelTest::Make(const transport::ContentStreamUri& uri, const OptionList& options,
                                           bool verify_tls) {
  auto option_set = std::make_shared<transport::Options>();
  for (const auto& [key, value] : options) option_set->Upsert(key, value);
  // On a second Make the new transport is built before the assignment lets go of the old one.
  transport_ = std::make_shared<transport::CurlTransport>(
      *env_, uri, authenticator_, verify_tls, option_set,
      [this](int code, const std::string& text) {
        errors_.push_back({code, text});
      },
      [this](transport::EConnectionStatus status, transport::EConnectionErrorCode error) {
        statuses_.emplace_back(status, error);
        // Runs after the pair is stored, so the hook finds it in statuses_.
        if (on_status_) on_status_(status);
      });
  return *transport_;
}

}  // namespace corvane::test
