// ipcam::EndpointAddress: an HTTP or HTTPS endpoint (scheme, host, port) with its options. Plain value.
#ifndef CORVANE_NETWORK_ENDPOINT_ENDPOINT_ADDRESS_H_
#define CORVANE_NETWORK_ENDPOINT_ENDPOINT_ADDRESS_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "network/endpoint/option_set.h"

namespace ipcam {

class EndpointAddress {
 public:
  enum Scheme : std::uint32_t { kHttp = 0, kHttps = 1 };
  // The port mode that means "the scheme's default port"; any other value means the port was given.
  static constexpr std::uint32_t kDefaultPort = 2;

  // Bits of Difference.
  static constexpr std::uint32_t kSchemeDiffers = 0x1;
  static constexpr std::uint32_t kHostDiffers = 0x10;
  static constexpr std::uint32_t kPortDiffers = 0x100;
  static constexpr std::uint32_t kOptionsDiffer = 0x1000;

  // HTTP when `kind` is 1, else HTTPS (a kind is not a Scheme value); with port mode kDefaultPort the port is
  // 80 or 443. No option schema.
  EndpointAddress(std::uint32_t kind, const std::string& host, std::uint32_t port_mode, std::uint16_t port);
  // Options with the schema "transport:udp,tcp".
  EndpointAddress(Scheme scheme, const std::string& host, std::uint16_t port);
  // Options with the given schema texts (see OptionSet).
  EndpointAddress(Scheme scheme, const std::string& host, std::uint16_t port, const char* const* schema,
                  std::size_t count);

  // "http://" or "https://", the host, ":port" unless the port is the default or 0, then "/".
  std::string ToString() const;
  // Scheme, port, host and the options' text forms.
  bool operator==(const EndpointAddress& other) const;
  // Scheme, port and host only.
  bool SameAddress(const EndpointAddress& other) const;
  std::uint32_t Difference(const EndpointAddress& other) const;

  std::int32_t ParseOptions(const std::string& text) { return options_.Parse(text); }
  std::string OptionsToString() const { return options_.ToString(); }

  Scheme scheme() const { return scheme_; }
  std::uint32_t port_mode() const { return port_mode_; }
  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  const OptionSet& options() const { return options_; }
  OptionSet& options() { return options_; }

  void swap(EndpointAddress& other) noexcept;

 private:
  Scheme scheme_;
  std::uint32_t port_mode_;
  std::string host_;
  std::uint16_t port_;
  OptionSet options_;
};

inline void swap(EndpointAddress& a, EndpointAddress& b) noexcept { a.swap(b); }

std::ostream& operator<<(std::ostream& out, const EndpointAddress& address);

}  // namespace ipcam

#endif  // CORVANE_NETWORK_ENDPOINT_ENDPOINT_ADDRESS_H_
