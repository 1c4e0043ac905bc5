// The plug-in manager: the message queue between the host's threads and the processing loop, the 256
// camera-device slots and the processing loop itself.
//
// Load creates the one manager and Unload destroys it. Write and IOCTL post messages from any host thread
// (the queue locks for itself) and Close sets a flag; everything else runs on the host thread that calls
// Read, or in Open before Read starts. The manager owns its devices and the request executor; the scheduler
// is process-wide.
#ifndef CORVANE_FRAMEWORK_MANAGER_MANAGER_H_
#define CORVANE_FRAMEWORK_MANAGER_MANAGER_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/ptypes/msgqueue.h"
#include "platform/select/select_sets.h"

class TiXmlDocument;
class TiXmlElement;
class ipDevice;
class LoopReport;

namespace ipcam {
class IDelayedExecution;
class IHttpRequestExecutor;
}  // namespace ipcam

class ipManager : public pt::msgqueue {
 public:
  static constexpr std::size_t kQueueLimit = 5000;
  static constexpr std::size_t kDeviceSlots = 256;

  // Initialises libcurl and creates the request executor; the scheduler is ipcam::CDelayedExecutor's.
  ipManager();
  // The same with the given collaborators, for a loop driven in isolation.
  ipManager(std::unique_ptr<ipcam::IHttpRequestExecutor> executor, ipcam::IDelayedExecution& scheduler);
  // Deletes the devices in slot order, then the request executor.
  ~ipManager() override;

  // Sends the module information, restores the devices of the plug-in's own file and sends the description.
  void Open();
  // Ends the loop after its current pass. Waits for nothing.
  void Close();
  // The processing loop: returns once Close has been called, after handling what is still queued.
  void Run();
  // One select pass over every socket; returns the nanoseconds spent waiting (in select, or idle asleep).
  std::int64_t PollOnce();

  // Hands raw host data to the device that the address word names, when it exists.
  void DispatchToDevice(const void* data, std::uint32_t length, std::uint32_t address);
  // The device with the 1-based number, or null.
  ipDevice* GetDevice(std::uint32_t device_number) const;

  // The host XML protocol (framework/xml/).
  void SendModuleInfo();
  // Sends the device description to the host and saves it as the plug-in's own file.
  void SendInitialInfo();
  void ProcessConfigXml(const TiXmlDocument& document, bool from_file);
  void ProcessCommandXml(const TiXmlDocument& document);

  // Which devices use an address.
  void AddAddressUser(const std::string& address, std::uint8_t device_number);
  void RemoveAddressUser(const std::string& address, std::uint8_t device_number);
  std::set<std::uint8_t> GetAddressUsers(const std::string& address) const;

  ipcam::IHttpRequestExecutor& executor() { return *executor_; }

 protected:
  void msghandler(pt::message& message) override;

 private:
  void RunPass(LoopReport& report);
  void HandleQueuedMessages();
  // The steps of PollOnce. AddAllDescriptors returns the number of devices.
  int AddAllDescriptors();
  void NoteHighest(int fd);
  std::int64_t IdleWait(bool changed, int device_count);
  std::int64_t SelectAndServe(bool changed);
  void TickDevices();

  bool ApplyDevices(const TiXmlElement& devices, bool from_file);
  bool ApplyDevice(const TiXmlElement& device, std::size_t slot, bool from_file);
  void RemoveDevice(std::size_t slot);
  void ApplyGlobals(const TiXmlElement& root);
  bool ApplyAnalytics(const TiXmlElement& root, bool from_file);

  std::unique_ptr<ipcam::IHttpRequestExecutor> executor_;
  ipcam::IDelayedExecution& scheduler_;
  std::atomic<bool> closing_{false};
  // Slot index = device number - 1; empty slots are null.
  std::array<std::unique_ptr<ipDevice>, kDeviceSlots> devices_;
  std::unordered_map<std::string, std::set<std::uint8_t>> address_users_;
  // Set by the first pass that finds a device; from then on the loop reports its timing.
  bool device_existed_ = false;
  // Steady-clock time of the last pass that ran every due job.
  std::int64_t last_full_run_ns_ = 0;

  corvane::SelectSets sets_;
  // The highest descriptor added to the sets since they were last cleared, kept up to date as each one is
  // added (even by a pass that an exception cut short): the next pass clears the sets up to it, not to their
  // capacity.
  int highest_fd_ = -1;
};

#endif  // CORVANE_FRAMEWORK_MANAGER_MANAGER_H_
