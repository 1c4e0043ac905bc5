// A camera's answers to the getparam requests, as the configuration connection hands them to the device:
// up to four in succession (the pieces of the input between NUL bytes, where the receive buffer's text
// ends), so that a camera can identify itself, be re-read and change its mind. Then the host's
// configuration is applied to what the camera said, pan/tilt/zoom moves run at the camera's speed levels,
// and the description the host receives, built from the camera's values, must parse.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "camera/device/device.h"
#include "camera_harness.h"
#include "framework/manager/manager.h"

namespace {

constexpr std::size_t kMaxAnswers = 4;
constexpr int kTickSeconds = 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::fuzz;
  const std::string_view answers(reinterpret_cast<const char*>(data), size);
  const std::unique_ptr<ipManager> manager = NewManager();
  Configure(*manager, kHostConfiguration);
  CDevice& camera = *Camera(*manager, 1);
  for (const std::string_view answer : SplitAtNul(answers, kMaxAnswers)) Answer(camera, answer);

  Configure(*manager, kHostConfiguration);
  Command(*manager, kPtzCommands);
  TickPtz(camera, kTickSeconds);
  Describe(*manager);
  return 0;
}
