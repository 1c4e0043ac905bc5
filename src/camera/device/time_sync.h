// Time synchronisation: which time-zone parameters a camera has, and the setparam items that point the
// camera at an NTP server and switch its date and time to automatic.
//
// Recorded video is stamped with the cameras' clocks. Unless told otherwise the camera's zone and daylight
// saving are set to zero (UTC); only the parameters the camera has are written, always under their underscore
// names. Pure bookkeeping; the device queues the request. Loop thread only.
#ifndef CORVANE_CAMERA_DEVICE_TIME_SYNC_H_
#define CORVANE_CAMERA_DEVICE_TIME_SYNC_H_

#include <cstdint>
#include <string>

#include "camera/cgi/camera_params.h"

class CHTTPConfigConnection;

class TimeSyncState {
 public:
  // Sets the four flags from the answer, each from its dotted or its underscore name.
  void Detect(const CameraParams& params);

  bool HasTimezone() const { return has_timezone_ != 0; }
  bool HasTimezoneIndex() const { return has_timezone_index_ != 0; }
  bool HasDaylight() const { return has_daylight_ != 0; }
  bool HasDaylightEnable() const { return has_daylight_enable_ != 0; }

 private:
  std::uint8_t has_timezone_ = 0;
  std::uint8_t has_timezone_index_ = 0;
  std::uint8_t has_daylight_ = 0;
  std::uint8_t has_daylight_enable_ = 0;
};

// Adds the time items to the connection's pending items: with `reset_zone` the zone items the camera has,
// then system_ntp = server and system_updateinterval = 3600, the daylight items, then system_time and
// system_date = "auto". Nothing, and false, when the server is empty. The caller sends them.
bool AddTimeSyncParameters(const TimeSyncState& state, CHTTPConfigConnection& connection, const std::string& server,
                           bool reset_zone);

// The host's time server in dotted IPv4 form when it resolves (getaddrinfo, IPv4, stream), else as given.
std::string ResolveTimeServer(const std::string& server);

#endif  // CORVANE_CAMERA_DEVICE_TIME_SYNC_H_
