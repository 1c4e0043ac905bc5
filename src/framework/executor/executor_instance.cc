// In a file of its own: only a program that links the manager, which owns the executor, pulls this in.
#include <typeinfo>

#include "framework/executor/curl_request_executor.h"
#include "framework/host/host_interface.h"

namespace ipcam {

CCurlHttpRequestExe& CCurlHttpRequestExe::Instance() {
  return dynamic_cast<CCurlHttpRequestExe&>(GetRequestExecutor());
}

}  // namespace ipcam
