/*
 * Loads the plug-in's shared library and hands out its entry points only as a complete set. Open
 * loads the file, asks the loader for the library's own link map, and has Resolve check each
 * symbol against it. A failure on the way closes the handle again and returns null, so a
 * PluginLibrary that exists has all its functions set.
 */
#include "host/plugin_library.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace corvane::host {
namespace {

// The symbol must be the library's own: dlsym on a handle also searches the library's dependencies.
template <typename Function>
bool Resolve(void* handle, const link_map* library, const char* name, Function* out) {
  void* symbol = dlsym(handle, name);
  if (symbol == nullptr) return false;
  Dl_info info;
  link_map* owner = nullptr;
  // Finds which loaded object holds the address and compares it with the plug-in's. A function
  // called Open that comes from a dependency thus counts as missing.
  if (dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner != library) {
    return false;
  }
  *out = reinterpret_cast<Function>(symbol);
  return true;
}

// dlerror clears the message it returns, so call this once per failure, and before dlclose can
// replace the text.
std::string LastDlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::Open(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved function fail here rather than at its first call in the middle of
  // a run. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = "cannot load the plug-in library: " + LastDlError();
    return nullptr;
  }
  link_map* library = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &library) != 0) {
    *error = "cannot inspect the plug-in library " + path + ": " + LastDlError();
    dlclose(handle);
    return nullptr;
  }

  PluginExports exports;
  // The chain stops at the first name that does not resolve, so the error names that one.
  const char* missing = nullptr;
  if (!Resolve(handle, library, "Load", &exports.load))
    missing = "Load";
  else if (!Resolve(handle, library, "Unload", &exports.unload))
    missing = "Unload";
  else if (!Resolve(handle, library, "Open", &exports.open))
    missing = "Open";
  else if (!Resolve(handle, library, "Close", &exports.close))
    missing = "Close";
  else if (!Resolve(handle, library, "Read", &exports.read))
    missing = "Read";
  else if (!Resolve(handle, library, "Write", &exports.write))
    missing = "Write";
  else if (!Resolve(handle, library, "IOCTL", &exports.ioctl))
    missing = "IOCTL";
  if (missing != nullptr) {
    *error = "the plug-in library " + path + " does not export " + missing;
    dlclose(handle);
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<PluginLibrary>(new PluginLibrary(handle, path, exports));
}

PluginLibrary::PluginLibrary(void* handle, std::string path, const PluginExports& exports)
    : handle_(handle), path_(std::move(path)), exports_(exports) {}

PluginLibrary::~PluginLibrary() { dlclose(handle_); }

}  // namespace corvane::host
