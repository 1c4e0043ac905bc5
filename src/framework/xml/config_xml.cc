// Configuration documents, from the host (IOCTL) or from the plug-in's own file:
//
//   <Tolm Delta="1">                              Delta != 0: devices and analytics; Delta = 0: globals only
//     <Devices ID="plug-in id" [SecondsPerConnect]>
//       <Device Number="1..256" [ipAddress]>...  ipAddress="" removes the device
//     </Devices>
//     <Analytics ID="plug-in id"><Device Number="1..256">...</Device></Analytics>
//     <Servers><Server><Globals IPCameraNTPAddress="..." SecondsPerConnect="..."/></Server></Servers>
//   </Tolm>
//
// The own file is always applied in full. Every Device element of one document is treated alike.
#include <tinyxml.h>

#include <exception>
#include <optional>
#include <string>

#include "framework/descriptor/device.h"
#include "framework/descriptor/plugin_instance.h"
#include "framework/host/host_interface.h"
#include "framework/manager/manager.h"
#include "framework/xml/attributes.h"

using corvane::xml::DeviceSlot;
using corvane::xml::ForEachChild;
using corvane::xml::IsOurs;

void ipManager::ProcessConfigXml(const TiXmlDocument& document, bool from_file) {
  if (document.Error()) {
    Log(kLogError, "config xml document error %s", document.ErrorDesc());
    return;
  }
  const TiXmlElement* root = document.FirstChildElement("Tolm");
  if (root == nullptr) return;

  bool full = true;
  if (!from_file) {
    const std::optional<int> delta = corvane::xml::IntAttribute(*root, "Delta");
    if (!delta) return;
    full = *delta != 0;
  }

  bool changed = false;
  if (full) {
    ForEachChild(*root, "Devices", [&](const TiXmlElement& devices) {
      if (IsOurs(devices)) changed = ApplyDevices(devices, from_file) || changed;
    });
    changed = ApplyAnalytics(*root, from_file) || changed;
  } else {
    ApplyGlobals(*root);
  }
  if (changed) SendInitialInfo();
}

bool ipManager::ApplyDevices(const TiXmlElement& devices, bool from_file) {
  ipPluginInstance& descriptor = GetPluginInstance();
  if (from_file && descriptor.HasSecondsPerConnect())
    if (const std::optional<int> seconds = corvane::xml::ValueAttribute(devices, "SecondsPerConnect"))
      descriptor.seconds_per_connect = *seconds;

  bool changed = false;
  ForEachChild(devices, "Device", [&](const TiXmlElement& device) {
    const std::optional<std::size_t> slot = DeviceSlot(device);
    if (!slot) return;
    // One camera whose element cannot be applied must not cost the others theirs.
    try {
      changed = ApplyDevice(device, *slot, from_file) || changed;
    } catch (const std::exception& e) {
      Log(kLogError, "Error '%s' applying device %zu. The rest of the configuration is applied.", e.what(), *slot + 1);
      changed = changed || devices_[*slot] != nullptr;
    }
  });
  return changed;
}

bool ipManager::ApplyDevice(const TiXmlElement& element, std::size_t slot, bool from_file) {
  std::unique_ptr<ipDevice>& device = devices_[slot];
  if (const char* address = element.Attribute("ipAddress"); address != nullptr && *address == '\0') {
    if (!device) return false;
    RemoveDevice(slot);
    return true;
  }
  if (device) return device->Apply(element, from_file, *this);

  const auto number = static_cast<std::uint32_t>(slot + 1);
  device.reset(GetPluginInstance().CreateDevice(number, static_cast<std::uint32_t>(slot)));
  if (!device) return false;
  device->config_origin = from_file ? ConfigMode::kFromOwnFile : ConfigMode::kFromHost;
  return device->Apply(element, true, *this);
}

void ipManager::RemoveDevice(std::size_t slot) {
  std::unique_ptr<ipDevice>& device = devices_[slot];
  const auto number = static_cast<std::uint32_t>(slot + 1);
  if (!device->GetAddress(0).empty())
    RemoveAddressUser(device->GetAddress(device->GetAddressIndex()), static_cast<std::uint8_t>(number));
  GetPluginInstance().OnDeviceRemoved(number, static_cast<std::uint32_t>(slot));
  device.reset();
}

void ipManager::ApplyGlobals(const TiXmlElement& root) {
  const TiXmlElement* servers = root.FirstChildElement("Servers");
  const TiXmlElement* server = servers != nullptr ? servers->FirstChildElement("Server") : nullptr;
  const TiXmlElement* globals = server != nullptr ? server->FirstChildElement("Globals") : nullptr;
  if (globals == nullptr) return;

  ipPluginInstance& descriptor = GetPluginInstance();
  if (const char* time_server = globals->Attribute("IPCameraNTPAddress");
      time_server != nullptr && descriptor.time_server != time_server) {
    descriptor.time_server = time_server;
    for (const std::unique_ptr<ipDevice>& device : devices_)
      if (device) device->TimeServerChanged();
  }
  if (const std::optional<int> seconds = corvane::xml::ValueAttribute(*globals, "SecondsPerConnect"))
    descriptor.seconds_per_connect = *seconds;
}

bool ipManager::ApplyAnalytics(const TiXmlElement& root, bool from_file) {
  bool changed = false;
  ForEachChild(root, "Analytics", [&](const TiXmlElement& analytics) {
    if (!IsOurs(analytics)) return;
    ForEachChild(analytics, "Device", [&](const TiXmlElement& element) {
      const std::optional<std::size_t> slot = DeviceSlot(element);
      if (!slot || !devices_[*slot]) return;
      changed = devices_[*slot]->ApplyAnalytics(element, from_file, *this) || changed;
    });
  });
  return changed;
}
