// What the pan/tilt/zoom tests share: a configuration connection whose queued requests a test reads, camera
// answers to describe a channel from, host command elements, and a fixture on a manual clock, so that no
// test waits for a second to pass.
#ifndef CORVANE_TESTS_CAMERA_PTZ_PTZ_FIXTURE_H_
#define CORVANE_TESTS_CAMERA_PTZ_PTZ_FIXTURE_H_

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "camera/ptz/ptz_state.h"
#include "camera/request_queue.h"
#include "platform/clock.h"

namespace corvane::test {

// A camera's getparam answer, as far as pan/tilt/zoom reads it.
struct CameraAnswer {
  CameraParams params;

  CameraAnswer& Set(const std::string& name, const std::string& value) {
    params[name] = value;
    return *this;
  }
  // The current form: camctrl_c<channel>_preset_i<slot>_name.
  CameraAnswer& ChannelPresets(std::uint32_t channel, const std::vector<std::string>& names) {
    for (std::size_t slot = 0; slot < names.size(); ++slot)
      Set("camctrl_c" + std::to_string(channel) + "_preset_i" + std::to_string(slot) + "_name", names[slot]);
    return *this;
  }
  // The older form: camctrl.presetname.<slot>.
  CameraAnswer& DottedPresets(const std::vector<std::string>& names) {
    for (std::size_t slot = 0; slot < names.size(); ++slot)
      Set("camctrl.presetname." + std::to_string(slot), names[slot]);
    return *this;
  }
};

// A host Input command element; Parm is text so that a test can hand over what the host might.
inline TiXmlElement HostCommand(int opcode, const char* parm) {
  TiXmlElement element("Input");
  element.SetAttribute("Number", 0);
  element.SetAttribute("Opcode", opcode);
  if (parm != nullptr) element.SetAttribute("Parm", parm);
  return element;
}

class PtzFixture : public ::testing::Test {
 protected:
  static constexpr std::int64_t kStart = 1'700'000'000;
  static constexpr std::int64_t kNsPerSecond = 1'000'000'000;

  // Full identification pass, as the device makes it.
  void Describe(const CameraAnswer& answer, const std::string& model = "IP8362") {
    ptz.ParseCapabilities(&connection, answer.params, true, model);
    connection.Take();
  }
  void Command(int opcode, const char* parm) { ptz.HandleHostCommand(HostCommand(opcode, parm), &connection); }
  void Command(int opcode, int parm) { Command(opcode, std::to_string(parm).c_str()); }
  // The alarm form of opcode 60.
  void Alarm(int action, std::int64_t time, int alarm, int preset) {
    TiXmlElement element = HostCommand(60, std::to_string(preset).c_str());
    element.SetAttribute("Action", action);
    element.SetAttribute("Time", std::to_string(time));
    element.SetAttribute("Alarm", alarm);
    ptz.HandleHostCommand(element, &connection);
  }
  std::time_t Now() const { return static_cast<std::time_t>(clock.wall_ns() / kNsPerSecond); }
  void Advance(std::int64_t seconds) { clock.Advance(seconds * kNsPerSecond); }
  // One device tick `seconds` after the previous one; the requests it queued.
  std::vector<std::string> TickAfter(std::int64_t seconds) {
    Advance(seconds);
    ptz.Tick(&connection, Now());
    return connection.Take();
  }

  clock::ManualClock clock{0, kStart* kNsPerSecond};
  RequestQueue connection;
  PtzState ptz{0};
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_CAMERA_PTZ_PTZ_FIXTURE_H_
