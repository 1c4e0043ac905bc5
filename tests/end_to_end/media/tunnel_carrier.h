// The player's tunnel carriers (rtsph, rtsphs): the network layer's curl transport, and the plug-in's
// request executor and job scheduler that carry its libcurl transfers, loaded as the host loads the plug-in
// and pumped in every pass of the player's select loop, as the plug-in's processing loop pumps them.
#ifndef CORVANE_TESTS_END_TO_END_MEDIA_TUNNEL_CARRIER_H_
#define CORVANE_TESTS_END_TO_END_MEDIA_TUNNEL_CARRIER_H_

#include <sys/select.h>

#include <memory>

#include "platform/media/transport/transport.h"
#include "support/host_capture.h"

namespace corvane::test::e2e {

class TunnelLoop {
 public:
  // Loads the plug-in's manager, which owns the request executor; one at a time.
  TunnelLoop();
  ~TunnelLoop();
  TunnelLoop(const TunnelLoop&) = delete;
  TunnelLoop& operator=(const TunnelLoop&) = delete;

  // The loop's pass around select: transfers and posted jobs before it, the executor's sockets and wake-up
  // timer added to the sets (the highest descriptor, or -1), and the jobs due after it.
  void BeforeSelect();
  int FdSet(fd_set* read, fd_set* write, fd_set* except);
  void AfterSelect();

  // The curl transport over the tunnel that uri's scheme names ("rtsph" or "rtsphs"); a self-signed
  // certificate is accepted.
  std::shared_ptr<transport::BaseTransport> MakeTransport(UsageEnvironment& env, const transport::ContentStreamUri& uri,
                                                          Authenticator& authenticator,
                                                          std::shared_ptr<transport::Options> options,
                                                          transport::ErrorCallback on_error,
                                                          transport::StatusCallback on_status);

 private:
  HostCapture host_;
};

}  // namespace corvane::test::e2e

#endif  // CORVANE_TESTS_END_TO_END_MEDIA_TUNNEL_CARRIER_H_
