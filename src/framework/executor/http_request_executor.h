// The network request executor: every libcurl transfer of the plug-in, on one multi handle.
//
// The processing loop drives it once a pass: Perform advances the transfers and posts one scheduler job per
// finished transfer, the loop runs the posted jobs, then FdSet adds the transfers' sockets to the select
// sets. A completion therefore always runs on the loop thread, after its transfer has left the multi handle.
// The manager owns the one executor; the curl channels reach it through GetRequestExecutor().
#ifndef CORVANE_FRAMEWORK_EXECUTOR_HTTP_REQUEST_EXECUTOR_H_
#define CORVANE_FRAMEWORK_EXECUTOR_HTTP_REQUEST_EXECUTOR_H_

#include <sys/select.h>

#include <boost/function.hpp>
#include <cstdint>
#include <memory>
#include <string>

namespace ipcam {

// What the loop logs every 60 s.
struct ExecutorStatistics {
  std::uint32_t active;
  std::uint32_t max_active;
  std::uint32_t in_use;
  std::uint32_t low;
  std::uint32_t high;
  std::uint32_t size;
  std::uint32_t limit;
};

class IHttpRequestExecutor {
 public:
  virtual ~IHttpRequestExecutor() = default;
  // Advances the transfers; always false here (the completions' results make the change flag).
  virtual bool Perform() = 0;
  // Adds the transfers' sockets; the highest descriptor added, or -1.
  virtual int FdSet(fd_set* read, fd_set* write, fd_set* except) = 0;
  virtual bool Process() { return Perform(); }
  virtual void SetLimits(std::uint64_t initial_size, std::uint64_t limit) = 0;
  virtual ExecutorStatistics GetStatistics() = 0;

  // Receives ready-made error texts, such as an exception met while completing a transfer.
  boost::function<void(const char*)> error_reporter;
};

// Creates the executor into owner; the type name is not examined.
void CreateHttpRequestExecutor(std::unique_ptr<IHttpRequestExecutor>& owner, const std::string& type_name);

}  // namespace ipcam

#endif  // CORVANE_FRAMEWORK_EXECUTOR_HTTP_REQUEST_EXECUTOR_H_
