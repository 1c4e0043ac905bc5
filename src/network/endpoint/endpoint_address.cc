#include "network/endpoint/endpoint_address.h"

#include <utility>

namespace ipcam {
namespace {

constexpr std::uint32_t kKindHttp = 1;
constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kHttpsPort = 443;
constexpr const char* kTransportSchema[] = {"transport:udp,tcp"};

}  // namespace

EndpointAddress::EndpointAddress(std::uint32_t kind, const std::string& host, std::uint32_t port_mode,
                                 std::uint16_t port)
    : scheme_(kind == kKindHttp ? kHttp : kHttps), port_mode_(port_mode), host_(host), port_(port) {
  if (port_mode == kDefaultPort) port_ = scheme_ == kHttp ? kHttpPort : kHttpsPort;
}

EndpointAddress::EndpointAddress(Scheme scheme, const std::string& host, std::uint16_t port)
    : EndpointAddress(scheme, host, port, kTransportSchema, std::size(kTransportSchema)) {}

EndpointAddress::EndpointAddress(Scheme scheme, const std::string& host, std::uint16_t port, const char* const* schema,
                                 std::size_t count)
    : scheme_(scheme), port_mode_(0), host_(host), port_(port), options_(schema, count) {}

std::string EndpointAddress::ToString() const {
  std::string text = scheme_ == kHttps ? "https://" : "http://";
  text += host_;
  if (port_mode_ != kDefaultPort && port_ != 0) text += ":" + std::to_string(port_);
  return text + "/";
}

bool EndpointAddress::SameAddress(const EndpointAddress& other) const {
  return scheme_ == other.scheme_ && port_ == other.port_ && host_ == other.host_;
}

bool EndpointAddress::operator==(const EndpointAddress& other) const {
  return SameAddress(other) && options_.ToString() == other.options_.ToString();
}

std::uint32_t EndpointAddress::Difference(const EndpointAddress& other) const {
  std::uint32_t mask = 0;
  if (scheme_ != other.scheme_) mask |= kSchemeDiffers;
  if (host_ != other.host_) mask |= kHostDiffers;
  if (port_ != other.port_) mask |= kPortDiffers;
  if (options_.ToString() != other.options_.ToString()) mask |= kOptionsDiffer;
  return mask;
}

void EndpointAddress::swap(EndpointAddress& other) noexcept {
  std::swap(scheme_, other.scheme_);
  std::swap(port_mode_, other.port_mode_);
  host_.swap(other.host_);
  std::swap(port_, other.port_);
  options_.swap(other.options_);
}

std::ostream& operator<<(std::ostream& out, const EndpointAddress& address) { return out << address.ToString(); }

}  // namespace ipcam
