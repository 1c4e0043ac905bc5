// The model files of models/, built into the library as text (the build writes built_in_models.cc).
#ifndef CORVANE_TOOLS_CAMERA_BUILT_IN_MODELS_H_
#define CORVANE_TOOLS_CAMERA_BUILT_IN_MODELS_H_

#include <cstddef>

namespace corvane::camera_sim {

struct BuiltInModelFile {
  const char* name;  // the file name without ".txt"
  const char* text;
};

extern const BuiltInModelFile kBuiltInModelFiles[];
extern const std::size_t kBuiltInModelFileCount;

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_BUILT_IN_MODELS_H_
