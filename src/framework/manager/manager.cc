#include "framework/manager/manager.h"

#include <curl/curl.h>
#include <tinyxml.h>

#include <string>
#include <utility>

#include "framework/descriptor/device.h"
#include "framework/descriptor/plugin_instance.h"
#include "framework/executor/http_request_executor.h"
#include "framework/host/host_interface.h"
#include "framework/manager/msg.h"
#include "framework/scheduler/delayed_executor.h"
#include "framework/store/safe_xml_file.h"

namespace {

// curl_global_init's CURL_GLOBAL_ALL.
constexpr long kCurlGlobalFlags = 3;
// The executor's and the scheduler's limit once the own file names devices.
constexpr std::uint64_t kLimitWithDevices = 4096;

// Gives the host its buffer back exactly once: when Release is called, or else when the handler leaves.
class HostBuffer {
 public:
  explicit HostBuffer(const void* data) : data_(data) {}
  ~HostBuffer() { Release(); }
  HostBuffer(const HostBuffer&) = delete;
  HostBuffer& operator=(const HostBuffer&) = delete;

  void Release() {
    if (data_ != nullptr) ReleaseHostBuffer(std::exchange(data_, nullptr));
  }

 private:
  const void* data_;
};

bool IsHostMessage(int id) { return id >= kConfigurationMsg && id <= kResendDescriptionMsg; }

// The host's text is not NUL-terminated; its length counts its bytes.
void ParseHostText(TiXmlDocument& document, const void* data, std::uint32_t length) {
  const std::string text = data != nullptr ? std::string(static_cast<const char*>(data), length) : std::string();
  document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
}

std::size_t CountDeviceElements(const TiXmlElement& root) {
  std::size_t count = 0;
  for (const TiXmlElement* devices = root.FirstChildElement("Devices"); devices != nullptr;
       devices = devices->NextSiblingElement("Devices"))
    for (const TiXmlElement* device = devices->FirstChildElement("Device"); device != nullptr;
         device = device->NextSiblingElement("Device"))
      ++count;
  return count;
}

}  // namespace

// The request executor is made after libcurl's global initialisation, which the delegated constructor does.
ipManager::ipManager() : ipManager(nullptr, ipcam::CDelayedExecutor::Instance()) {
  ipcam::CreateHttpRequestExecutor(executor_, "curl");
}

ipManager::ipManager(std::unique_ptr<ipcam::IHttpRequestExecutor> executor, ipcam::IDelayedExecution& scheduler)
    : pt::msgqueue(kQueueLimit), executor_(std::move(executor)), scheduler_(scheduler), address_users_(1) {
  curl_global_init(kCurlGlobalFlags);
}

ipManager::~ipManager() {
  for (std::unique_ptr<ipDevice>& device : devices_) device.reset();
  executor_.reset();
  curl_global_cleanup();
  address_users_.clear();
}

void ipManager::Open() {
  SendModuleInfo();
  ipPluginInstance& descriptor = GetPluginInstance();
  descriptor.OnOpen();
  executor_->error_reporter = &LogErrorV;

  TiXmlDocument document;
  if (!SafeLoadXmlDocument(document, descriptor.GetConfigFileName())) {
    SendInitialInfo();
    return;
  }
  const TiXmlElement* root = document.FirstChildElement("Tolm");
  if (root == nullptr) return;

  if (const std::size_t devices = CountDeviceElements(*root); devices != 0) {
    executor_->SetLimits(2 * devices, kLimitWithDevices);
    scheduler_.SetLimit(2 * devices, kLimitWithDevices);
  }
  ProcessConfigXml(document, true);
  SendInitialInfo();
}

void ipManager::Close() {
  closing_.store(true);
  GetPluginInstance().OnClose();
}

void ipManager::msghandler(pt::message& message) {
  Msg* msg = IsHostMessage(message.id) ? dynamic_cast<Msg*>(&message) : nullptr;
  if (msg == nullptr) {
    defhandler(message);
    return;
  }
  HostBuffer buffer(msg->data);
  // Data for one device is its own business: it is not parsed as XML, and the document stays empty.
  const bool for_device = AddressDevice(msg->address) != 0;
  TiXmlDocument document;
  if (for_device) {
    DispatchToDevice(msg->data, msg->length, msg->address);
  } else {
    ParseHostText(document, msg->data, msg->length);
  }
  buffer.Release();

  switch (msg->id) {
    case kConfigurationMsg: ProcessConfigXml(document, false); break;
    case kResendDescriptionMsg: SendInitialInfo(); break;
    default:
      if (!for_device) ProcessCommandXml(document);
      break;
  }
}

void ipManager::DispatchToDevice(const void* data, std::uint32_t length, std::uint32_t address) {
  if (ipDevice* device = GetDevice(AddressDevice(address)))
    device->HandleDeviceData(data, length, AddressStream(address));
}

ipDevice* ipManager::GetDevice(std::uint32_t device_number) const {
  if (device_number == 0 || device_number > kDeviceSlots) return nullptr;
  return devices_[device_number - 1].get();
}

void ipManager::AddAddressUser(const std::string& address, std::uint8_t device_number) {
  address_users_[address].insert(device_number);
}

void ipManager::RemoveAddressUser(const std::string& address, std::uint8_t device_number) {
  if (auto entry = address_users_.find(address); entry != address_users_.end()) entry->second.erase(device_number);
}

std::set<std::uint8_t> ipManager::GetAddressUsers(const std::string& address) const {
  auto entry = address_users_.find(address);
  return entry != address_users_.end() ? entry->second : std::set<std::uint8_t>();
}
