/*
 * Maps each fault kind to the word that the fault control uses for it.
 */
#include "camera/fault.h"

namespace corvane::camera_sim {

const char* FaultKindName(Fault::Kind kind) {
  switch (kind) {
    case Fault::Kind::kRefuse: return "refuse";
    case Fault::Kind::kStall: return "stall";
    case Fault::Kind::kCut: return "cut";
    case Fault::Kind::kDrop: return "drop";
    case Fault::Kind::kReset: return "reset";
    case Fault::Kind::kDelay: return "delay";
  }
  // Reached only by a value that is no enumerator.
  return "refuse";
}

}  // namespace corvane::camera_sim
