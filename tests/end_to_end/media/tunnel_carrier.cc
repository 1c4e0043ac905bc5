/*
 * Loads the plug-in in-process through its entry points and lends its process-wide request
 * executor and job scheduler to a caller's select loop. The transports made here get no pump of
 * their own, so the caller has to run the three loop calls in order on every pass.
 */
#include "end_to_end/media/tunnel_carrier.h"

#include "framework/executor/curl_request_executor.h"
#include "framework/host/host_interface.h"
#include "framework/manager/entry_points.h"
#include "framework/scheduler/delayed_executor.h"
#include "network/tunnel/curl_transport.h"
#include "network/uri/ko_content_stream_uri.h"
#include "support/test_descriptor.h"

namespace corvane::test::e2e {

// The plug-in is the test descriptor (support/test_descriptor.h), at its defaults.
TunnelLoop::TunnelLoop() {
  // Descriptor state is shared by the process, so it is reset before Load reads it.
  Descriptor().Reset();
  HostLoadRecord host{};
  host.callback = GetHostCallback();
  PluginInfoRecord plugin{};
  entry::Load(&host, &plugin);
}

// Unload runs before host_ is destroyed, so the capture outlasts the loaded plug-in.
TunnelLoop::~TunnelLoop() { entry::Unload(); }

// Transfers go first, so a job posted while they run can be picked up before select blocks.
void TunnelLoop::BeforeSelect() {
  ipcam::CCurlHttpRequestExe::Instance().Perform();
  ipcam::CDelayedExecutor::Instance().RunPosted();
}

int TunnelLoop::FdSet(fd_set* read, fd_set* write, fd_set* except) {
  return ipcam::CCurlHttpRequestExe::Instance().FdSet(read, write, except);
}

void TunnelLoop::AfterSelect() { ipcam::CDelayedExecutor::Instance().RunAllDue(); }

std::shared_ptr<transport::BaseTransport> TunnelLoop::MakeTransport(UsageEnvironment& env,
                                                                    const transport::ContentStreamUri& uri,
                                                                    Authenticator& authenticator,
                                                                    std::shared_ptr<transport::Options> options,
                                                                    transport::ErrorCallback on_error,
                                                                    transport::StatusCallback on_status) {
  // The base assignment copies only the ContentStreamUri part; scheme_type lies outside it and is
  // derived from the scheme's text, such as "rtsphs".
  transport::ContentStreamFragmentUri tunnel_uri;
  static_cast<transport::ContentStreamUri&>(tunnel_uri) = uri;
  tunnel_uri.scheme_type = transport::KoContentStreamUri::SchemeFromText(uri.scheme);
  return std::make_shared<transport::CurlTransport>(env, tunnel_uri, authenticator, /*verify_tls=*/false,
                                                    std::move(options), std::move(on_error), std::move(on_status));
}

}  // namespace corvane::test::e2e
