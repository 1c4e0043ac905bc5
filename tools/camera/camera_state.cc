/*
 * Both lookups scan their list in order and return a copy of the first match, so the order of the
 * faults decides which applies.
 */
#include "camera/camera_state.h"

namespace corvane::camera_sim {

std::optional<Fault> CameraState::TakeFault(std::string_view path) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    // An empty path matches every request; any other matches as a substring.
    if (!it->path.empty() && path.find(it->path) == std::string_view::npos) continue;
    Fault fault = *it;
    // A count of 2 serves two requests; one that starts at 0 is never used up.
    if (it->count > 0 && --it->count == 0) faults.erase(it);
    return fault;
  }
  return std::nullopt;
}

std::optional<VcmFault> CameraState::TakeVcmFault(std::string_view reply) {
  for (auto it = vcm_faults.begin(); it != vcm_faults.end(); ++it) {
    if (it->reply != reply) continue;
    VcmFault fault = *it;
    if (it->count > 0 && --it->count == 0) vcm_faults.erase(it);
    return fault;
  }
  return std::nullopt;
}

}  // namespace corvane::camera_sim
