// The host's configuration documents, applied to real camera devices: up to three in succession (the pieces
// of the input between NUL bytes), so that a later document changes, removes or re-times what an earlier
// one made; then, once each device has identified its camera, all of them once more, which turns what
// differs into camera parameters. The description the host then receives must parse.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "camera/device/device.h"
#include "camera_harness.h"
#include "framework/manager/manager.h"

namespace {

constexpr std::size_t kMaxDocuments = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::fuzz;
  const std::vector<std::string_view> documents =
      SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size), kMaxDocuments);
  const std::unique_ptr<ipManager> manager = NewManager();
  for (const std::string_view document : documents) Configure(*manager, document);
  for (std::uint32_t number = 1; number <= ipManager::kDeviceSlots; ++number)
    if (CDevice* camera = Camera(*manager, number))
      Answer(*camera, number % 2 != 0 ? DomeAnswer() : SteppingCameraAnswer());
  for (const std::string_view document : documents) Configure(*manager, document);
  Describe(*manager);
  return 0;
}
