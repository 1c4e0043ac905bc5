// The module information document, sent once by Open:
//   <Tolm Delta="0"><Modules><Module Name="..." ID="..." Version="..."/></Modules></Tolm>
#include <tinyxml.h>

#include "framework/descriptor/plugin_instance.h"
#include "framework/host/host_interface.h"
#include "framework/manager/manager.h"

namespace {
constexpr const char* kModuleVersion = "26.1.3.0";
}

void ipManager::SendModuleInfo() {
  const ipPluginInstance& descriptor = GetPluginInstance();
  TiXmlDocument document;
  document.LinkEndChild(new TiXmlDeclaration("", "", ""));
  auto* root = new TiXmlElement("Tolm");
  root->SetAttribute("Delta", 0);
  document.LinkEndChild(root);
  auto* modules = new TiXmlElement("Modules");
  root->LinkEndChild(modules);
  auto* module = new TiXmlElement("Module");
  module->SetAttribute("Name", descriptor.GetModuleName());
  module->SetAttribute("ID", static_cast<int>(descriptor.GetPluginId()));
  module->SetAttribute("Version", kModuleVersion);
  modules->LinkEndChild(module);
  SendXmlDocument(document, kHostRecordDocument);
}
