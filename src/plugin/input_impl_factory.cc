// The streaming implementations of a video input, one per kind: RTSP for cameras of the RTSP-era firmware,
// legacy for the older generations.
#include "camera/input/input_impl_factory.h"

#include "legacy/input/legacy_input_impl.h"
#include "rtsp/input/rtsp_input_impl.h"

namespace corvane {

boost::shared_ptr<IInputImpl> CreateInputImpl(InputImplKind kind, CInput& owner, ResolutionEntry* /*maxResolution*/,
                                              const std::string& /*model*/) {
  switch (kind) {
    case InputImplKind::kRtsp: return boost::shared_ptr<CRtspInputImpl>(new CRtspInputImpl(owner));
    case InputImplKind::kLegacy: return boost::shared_ptr<CLegacyInputImpl>(new CLegacyInputImpl(owner));
  }
  return {};
}

}  // namespace corvane
