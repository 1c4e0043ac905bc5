// The plug-in library as the host sees it: a dlopen handle and the seven exported entry points.
//
// Nothing else of the library is looked up or called. The handle is closed by the destructor; the caller
// must have called Unload (and joined any thread still inside Read) before that.
#ifndef CORVANE_TOOLS_HOST_PLUGIN_LIBRARY_H_
#define CORVANE_TOOLS_HOST_PLUGIN_LIBRARY_H_

#include <memory>
#include <string>

#include "corvane/host_records.h"

namespace corvane::host {

struct PluginExports {
  PluginLoadFunction load = nullptr;
  PluginVoidFunction unload = nullptr;
  PluginVoidFunction open = nullptr;
  PluginVoidFunction close = nullptr;
  PluginVoidFunction read = nullptr;
  PluginWriteFunction write = nullptr;
  PluginIoctlFunction ioctl = nullptr;
};

class PluginLibrary {
 public:
  // Loads the library at path and resolves every export. On failure returns null and sets *error to one
  // line that names the library and the cause.
  static std::unique_ptr<PluginLibrary> Open(const std::string& path, std::string* error);

  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const PluginExports& exports() const { return exports_; }
  const std::string& path() const { return path_; }

 private:
  PluginLibrary(void* handle, std::string path, const PluginExports& exports);

  void* handle_;
  std::string path_;
  PluginExports exports_;
};

}  // namespace corvane::host

#endif  // CORVANE_TOOLS_HOST_PLUGIN_LIBRARY_H_
