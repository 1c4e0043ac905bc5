#include "platform/media/transport/transport.h"

#include <utility>

namespace transport {

// Missing callbacks and options become empty ones, so that a transport never calls an empty function or
// reads through a null pointer.
BaseTransport::BaseTransport(UsageEnvironment& env, const Authenticator& authenticator,
                             std::shared_ptr<Options> options, ErrorCallback on_error, StatusCallback on_status)
    : authenticator_(authenticator),
      options_(options ? std::move(options) : std::make_shared<Options>()),
      env_(&env),
      on_error_(on_error ? std::move(on_error) : [](int, const std::string&) {}),
      on_status_(on_status ? std::move(on_status) : [](EConnectionStatus, EConnectionErrorCode) {}) {}

// The connection's half: the client that awaited a reply on it, and the texts that described it. What the
// transport was made with (credentials, options, callbacks) stays for the next Open.
void BaseTransport::ResetTransport() {
  client_ = nullptr;
  text1_.clear();
  text2_.clear();
}

}  // namespace transport
