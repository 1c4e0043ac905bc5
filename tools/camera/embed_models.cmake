# Writes OUTPUT, a C++ file that holds every models/*.txt of MODEL_DIR as text (see built_in_models.h).
# Run by the build whenever a model file changes; the file is rewritten only when its content changes.
file(GLOB models ${MODEL_DIR}/*.txt)
list(SORT models)
set(entries "")
foreach(path IN LISTS models)
  get_filename_component(name ${path} NAME_WE)
  file(READ ${path} text)
  string(FIND "${text}" ")corvane_model\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the text that ends the embedded model: )corvane_model\"")
  endif()
  string(APPEND entries "    {\"${name}\", R\"corvane_model(${text})corvane_model\"},\n")
endforeach()
list(LENGTH models count)
set(content "// Written by embed_models.cmake from the model files; do not edit.
#include \"camera/built_in_models.h\"

namespace corvane::camera_sim {

const BuiltInModelFile kBuiltInModelFiles[] = {
${entries}};
const std::size_t kBuiltInModelFileCount = ${count};

}  // namespace corvane::camera_sim
")
file(WRITE ${OUTPUT}.new "${content}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
