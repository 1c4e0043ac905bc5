// The streaming implementations of a video input, one per kind. The RTSP and legacy streaming layers are
// wired in here; until a kind is built into this library, an input of that kind gets none and does not
// stream.
#include "camera/input/input_impl_factory.h"

namespace corvane {

boost::shared_ptr<IInputImpl> CreateInputImpl(InputImplKind /*kind*/, CInput& /*owner*/,
                                              ResolutionEntry* /*maxResolution*/, const std::string& /*model*/) {
  return {};
}

}  // namespace corvane
