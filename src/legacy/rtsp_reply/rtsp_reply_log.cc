#include "framework/host/host_interface.h"
#include "legacy/rtsp_reply/rtsp_reply.h"

namespace corvane::legacy {

void LogRtspReply(const RtspReply& reply, const char* label) {
  Log(kLogInfo, "----------- START %s -----------", label);
  Log(kLogInfo, "RETCODE = <%d>", static_cast<int>(reply.status));
  for (const auto& [name, value] : reply.fields) Log(kLogInfo, "<%s> = <%s>", name.c_str(), value.c_str());
  Log(kLogInfo, "----------- END %s -----------", label);
}

}  // namespace corvane::legacy
