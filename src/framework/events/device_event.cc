#include "framework/events/device_event.h"

#include <tinyxml.h>

#include "framework/descriptor/plugin_instance.h"
#include "framework/events/event_xml.h"
#include "framework/host/host_interface.h"

void SendDeviceEvent(const TiXmlElement& device) {
  TiXmlDocument document;
  TiXmlElement& devices = AddElement(StartTolmDocument(document), "Devices");
  SetNumber(devices, "ID", GetPluginInstance().GetPluginId());
  devices.InsertEndChild(device);
  SendXmlDocument(document, kHostRecordEvent);
}
