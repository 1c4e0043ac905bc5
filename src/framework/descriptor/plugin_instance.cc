#include "framework/descriptor/plugin_instance.h"

#include <sys/time.h>
#include <tinyxml.h>

#include <cerrno>
#include <string>

#include "platform/media/env/task_scheduler.h"
#include "platform/ptypes/datetime.h"

namespace {

constexpr const char* kNotSupported = "-1";
constexpr std::int64_t kSelectTimeoutNs = 1'000'000'000;
constexpr std::int64_t kUsPerSecond = 1'000'000;
constexpr std::int64_t kNsPerUs = 1000;
constexpr unsigned kBaseSelectPauseMs = 10;
// The connection methods that HttpConfigOptions lists after the preferred one.
constexpr int kHttpConfigOptions[] = {1, 2, 3, 4};

}  // namespace

const char* ipPluginInstance::GetSupportsInitialInfo() const { return kNotSupported; }

const char* ipPluginInstance::GetSupportsSerialPTZ() const { return kNotSupported; }

std::int32_t ipPluginInstance::GetPreferredHttpOption() const { return -1; }

int ipPluginInstance::Select(int descriptor_count, fd_set* read, fd_set* write, fd_set* except) {
  pt::psleep(kBaseSelectPauseMs);
  return SelectForOneSecond(descriptor_count, read, write, except);
}

// The media sessions' timer is folded into the time-out, so that a task of theirs that comes due ends the
// wait instead of waiting out the second.
int ipPluginInstance::SelectForOneSecond(int descriptor_count, fd_set* read, fd_set* write, fd_set* except) {
  // Rounded up, so that the task is due when select returns.
  const std::int64_t wait_us = (FdSetTaskScheduler::WaitLimitNs(kSelectTimeoutNs) + kNsPerUs - 1) / kNsPerUs;
  timeval timeout{static_cast<time_t>(wait_us / kUsPerSecond), static_cast<suseconds_t>(wait_us % kUsPerSecond)};
  const int result = select(descriptor_count, read, write, except, &timeout);
  const int select_errno = errno;
  FdSetTaskScheduler::NoteWaitEnded();
  errno = select_errno;
  return result;
}

bool ipPluginInstance::SupportsAnalytics() const { return false; }

bool ipPluginInstance::SupportsMetadata() const { return false; }

unsigned ipPluginInstance::GetOemCount() const { return 0; }

const char* ipPluginInstance::GetOemDescription(unsigned, const char*) const { return ""; }

const char* ipPluginInstance::GetOemDefaultUsername(unsigned, const char*) const { return ""; }

const char* ipPluginInstance::GetOemDefaultPassword(unsigned, const char*) const { return ""; }

const char* ipPluginInstance::GetOemSupportsInitialInfo(unsigned, const char*) const { return kNotSupported; }

bool ipPluginInstance::HasSecondsPerConnect() const { return false; }

bool ipPluginInstance::SupportsCertValidation() const { return false; }

int ipPluginInstance::AddDescriptors(fd_set*, fd_set*, fd_set*) { return -1; }

bool ipPluginInstance::HandleDescriptors(fd_set*, fd_set*, fd_set*) { return false; }

void ipPluginInstance::OnOpen() {}

void ipPluginInstance::OnClose() {}

void ipPluginInstance::OnUnload() {}

void ipPluginInstance::OnDeviceRemoved(std::uint32_t, std::uint32_t) {}

void ipPluginInstance::AddHttpConfigOptions(TiXmlElement& devices) const {
  const std::int32_t preferred = GetPreferredHttpOption();
  if (preferred < 1) return;
  std::string options = std::to_string(preferred);
  for (int option : kHttpConfigOptions)
    if (option != preferred) options += "," + std::to_string(option);
  devices.SetAttribute("HttpConfigOptions", options);
}
