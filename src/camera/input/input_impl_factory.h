// How the camera layer gets a video input's streaming implementation, which the streaming layers above it
// build. Declared here and defined once by the plug-in layer, which wires the layers together.
#ifndef CORVANE_CAMERA_INPUT_INPUT_IMPL_FACTORY_H_
#define CORVANE_CAMERA_INPUT_INPUT_IMPL_FACTORY_H_

#include <boost/shared_ptr.hpp>
#include <string>

#include "camera/input/input_impl.h"
#include "camera/input/input_types.h"

namespace corvane {

class CInput;

enum class InputImplKind { kRtsp, kLegacy };

// A new implementation of that kind for `owner`, made from its concrete type so that the control block
// deletes the whole object; empty when the kind is not built into this library. The implementation keeps
// `owner` and must not outlive it. Loop thread only.
boost::shared_ptr<IInputImpl> CreateInputImpl(InputImplKind kind, CInput& owner, ResolutionEntry* maxResolution,
                                              const std::string& model);

}  // namespace corvane

#endif  // CORVANE_CAMERA_INPUT_INPUT_IMPL_FACTORY_H_
