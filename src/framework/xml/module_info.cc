// The module information document, sent once by Open:
//   <Tolm Delta="0"><Modules><Module Name="..." ID="..." Version="..."/></Modules></Tolm>
#include <tinyxml.h>

#include "framework/descriptor/plugin_instance.h"
#include "framework/host/host_interface.h"
#include "framework/manager/manager.h"
#include "framework/xml/xml_builder.h"

namespace {
constexpr const char* kModuleVersion = "26.1.3.0";
}

void ipManager::SendModuleInfo() {
  const ipPluginInstance& descriptor = GetPluginInstance();
  TiXmlDocument document;
  TiXmlElement& root = StartTolmDocument(document);
  root.SetAttribute("Delta", 0);
  TiXmlElement& module = AddElement(AddElement(root, "Modules"), "Module");
  module.SetAttribute("Name", descriptor.GetModuleName());
  module.SetAttribute("ID", static_cast<int>(descriptor.GetPluginId()));
  module.SetAttribute("Version", kModuleVersion);
  SendXmlDocument(document, kHostRecordDocument);
}
