// The host's command documents (stream requests, output commands and pan/tilt/zoom) to two identified and
// configured cameras, a joystick dome and a camera that moves in steps; then half a minute of pan/tilt/zoom
// ticks carries out the moves, preset recalls, alarm presets and tours that the commands asked for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "camera/device/device.h"
#include "camera_harness.h"
#include "framework/manager/manager.h"

namespace {

constexpr int kTickSeconds = 30;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::fuzz;
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<ipManager> manager = NewManager();
  Configure(*manager, kHostConfiguration);
  CDevice& dome = *Camera(*manager, 1);
  CDevice& stepper = *Camera(*manager, 2);
  Answer(dome, DomeAnswer());
  Answer(stepper, SteppingCameraAnswer());
  Configure(*manager, kHostConfiguration);

  Command(*manager, document);
  TickPtz(dome, kTickSeconds);
  TickPtz(stepper, kTickSeconds);
  Describe(*manager);
  return 0;
}
