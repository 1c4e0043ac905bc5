// The device description: what the plug-in is and which cameras it serves. The host receives it compact;
// the same document, with what each device adds after the host's copy went out, is the plug-in's own file.
//
//   <Tolm Delta="0">
//     <Devices ID Description MaxDevices DefaultUsername DefaultPassword SupportsInitialInfo
//              SupportsSerialPTZ SupportsCertValidation [HttpConfigOptions] [SupportsMetadata]
//              [SecondsPerConnect] [DefaultPort]>
//       <OEM .../>...  <Device .../>...
//     </Devices>
//     <Analytics ID> ... </Analytics>          only when the descriptor supports analytics
//   </Tolm>
#include <tinyxml.h>

#include <utility>
#include <vector>

#include "framework/descriptor/device.h"
#include "framework/descriptor/plugin_instance.h"
#include "framework/host/host_interface.h"
#include "framework/manager/manager.h"
#include "framework/store/safe_xml_file.h"
#include "framework/xml/xml_builder.h"

namespace {

constexpr int kMaxDevices = 255;

void WriteDevicesAttributes(const ipPluginInstance& descriptor, TiXmlElement& devices) {
  devices.SetAttribute("ID", static_cast<int>(descriptor.GetPluginId()));
  devices.SetAttribute("Description", descriptor.GetManufacturer());
  devices.SetAttribute("MaxDevices", kMaxDevices);
  devices.SetAttribute("DefaultUsername", descriptor.GetDefaultUsername());
  devices.SetAttribute("DefaultPassword", descriptor.GetDefaultPassword());
  devices.SetAttribute("SupportsInitialInfo", descriptor.GetSupportsInitialInfo());
  devices.SetAttribute("SupportsSerialPTZ", descriptor.GetSupportsSerialPTZ());
  devices.SetAttribute("SupportsCertValidation", descriptor.SupportsCertValidation() ? 1 : 0);
  descriptor.AddHttpConfigOptions(devices);
  if (descriptor.SupportsMetadata()) devices.SetAttribute("SupportsMetadata", 1);
  if (descriptor.HasSecondsPerConnect()) devices.SetAttribute("SecondsPerConnect", descriptor.seconds_per_connect);
  if (const std::uint16_t port = descriptor.GetDefaultPort(); port != 0) devices.SetAttribute("DefaultPort", port);
}

void WriteOemElements(const ipPluginInstance& descriptor, TiXmlElement& devices) {
  for (unsigned i = 0; i < descriptor.GetOemCount(); ++i) {
    TiXmlElement& oem = AddElement(devices, "OEM");
    oem.SetAttribute("Description", descriptor.GetOemDescription(i, descriptor.GetManufacturer()));
    oem.SetAttribute("DefaultUsername", descriptor.GetOemDefaultUsername(i, descriptor.GetDefaultUsername()));
    oem.SetAttribute("DefaultPassword", descriptor.GetOemDefaultPassword(i, descriptor.GetDefaultPassword()));
    oem.SetAttribute("SupportsInitialInfo",
                     descriptor.GetOemSupportsInitialInfo(i, descriptor.GetSupportsInitialInfo()));
  }
}

}  // namespace

void ipManager::SendInitialInfo() {
  const ipPluginInstance& descriptor = GetPluginInstance();
  TiXmlDocument document;
  TiXmlElement& root = StartTolmDocument(document);
  root.SetAttribute("Delta", 0);

  TiXmlElement& devices = AddElement(root, "Devices");
  WriteDevicesAttributes(descriptor, devices);
  WriteOemElements(descriptor, devices);
  std::vector<std::pair<ipDevice*, TiXmlElement*>> written;
  for (const std::unique_ptr<ipDevice>& device : devices_)
    if (device)
      if (TiXmlElement* element = device->WriteDevice(devices)) written.emplace_back(device.get(), element);

  if (descriptor.SupportsAnalytics()) {
    TiXmlElement& analytics = AddElement(root, "Analytics");
    analytics.SetAttribute("ID", static_cast<int>(descriptor.GetPluginId()));
    for (const std::unique_ptr<ipDevice>& device : devices_)
      if (device) device->WriteAnalytics(analytics);
  }

  SendXmlDocument(document, kHostRecordDocument);
  // What a device keeps only in the plug-in's own file (its stored credentials) goes in after the host's copy.
  for (auto& [device, element] : written) device->AfterSend(*element);
  // A failed save is not reported: the next description writes the file again.
  SafeSaveXmlDocument(document, descriptor.GetConfigFileName());
}
