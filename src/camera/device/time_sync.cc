#include "camera/device/time_sync.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "camera/cgi/config_connection.h"

namespace {

constexpr std::int32_t kUpdateIntervalSeconds = 3600;

bool Has(const CameraParams& params, std::string_view dotted, std::string_view underscored) {
  CameraParams::const_iterator found;
  return FindParam(params, {dotted, underscored}, found);
}

}  // namespace

void TimeSyncState::Detect(const CameraParams& params) {
  has_timezone_ = Has(params, "system.timezone", "system_timezone");
  has_timezone_index_ = Has(params, "system.timezoneindex", "system_timezoneindex");
  has_daylight_ = Has(params, "system.daylight", "system_daylight");
  has_daylight_enable_ = Has(params, "system.daylight_enable", "system_daylight_enable");
}

bool AddTimeSyncParameters(const TimeSyncState& state, CHTTPConfigConnection& connection, const std::string& server,
                           bool reset_zone) {
  if (server.empty()) return false;
  if (reset_zone) {
    if (state.HasTimezone()) connection.AddParam("system_timezone", 0);
    if (state.HasTimezoneIndex()) connection.AddParam("system_timezoneindex", 0);
  }
  connection.AddParam("system_ntp", server.c_str());
  connection.AddParam("system_updateinterval", kUpdateIntervalSeconds);
  if (reset_zone) {
    if (state.HasDaylight()) connection.AddParam("system_daylight", 0);
    if (state.HasDaylightEnable()) connection.AddParam("system_daylight_enable", 0);
  }
  connection.AddParam("system_time", "auto");
  connection.AddParam("system_date", "auto");
  return true;
}

std::string ResolveTimeServer(const std::string& server) {
  if (server.empty()) return server;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(server.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return server;
  std::string dotted = server;
  char text[INET_ADDRSTRLEN];
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr) dotted = text;
  freeaddrinfo(found);
  return dotted;
}
