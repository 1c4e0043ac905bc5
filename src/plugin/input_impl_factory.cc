// The streaming implementations of a video input, one per kind. The RTSP layer is wired in here; the legacy
// kind is not built into this library yet, so an input of that kind gets none and does not stream.
#include "camera/input/input_impl_factory.h"

#include "rtsp/input/rtsp_input_impl.h"

namespace corvane {

boost::shared_ptr<IInputImpl> CreateInputImpl(InputImplKind kind, CInput& owner, ResolutionEntry* /*maxResolution*/,
                                              const std::string& /*model*/) {
  switch (kind) {
    case InputImplKind::kRtsp: return boost::shared_ptr<CRtspInputImpl>(new CRtspInputImpl(owner));
    case InputImplKind::kLegacy: return {};
  }
  return {};
}

}  // namespace corvane
