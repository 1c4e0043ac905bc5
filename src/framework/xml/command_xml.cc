// Command documents from the host (Write):
//
//   <Tolm>
//     <PTZ ID="plug-in id"><Devices ID="plug-in id"><Device Number="n">...</Device></Devices></PTZ>
//     <Devices ID="plug-in id"><Device Number="n">...</Device></Devices>
//     <WebServices><Device Number="n">...</Device></WebServices>
//     <Storage><Reservation .../></Storage>
//   </Tolm>
//
// Each Device element goes to the device in its slot; elements for empty slots are skipped.
#include <tinyxml.h>

#include <optional>

#include "framework/descriptor/device.h"
#include "framework/descriptor/plugin_instance.h"
#include "framework/descriptor/storage_reservation.h"
#include "framework/host/host_interface.h"
#include "framework/manager/manager.h"
#include "framework/xml/attributes.h"
#include "framework/xml/storage_command.h"

using corvane::xml::ForEachChild;
using corvane::xml::IsOurs;

void ipManager::ProcessCommandXml(const TiXmlDocument& document) {
  if (document.Error()) {
    Log(kLogError, "write xml document error %s", document.ErrorDesc());
    return;
  }
  const TiXmlElement* root = document.FirstChildElement("Tolm");
  if (root == nullptr) return;

  // Visits the Device children of parent whose slot holds a device.
  auto for_each_device = [this](const TiXmlElement& parent, auto visit) {
    ForEachChild(parent, "Device", [&](const TiXmlElement& element) {
      const std::optional<std::size_t> slot = corvane::xml::DeviceSlot(element);
      if (slot && devices_[*slot]) visit(*devices_[*slot], element);
    });
  };
  auto command = [](ipDevice& device, const TiXmlElement& element) { device.Command(element); };

  ipPluginInstance& descriptor = GetPluginInstance();
  if (descriptor.GetVersionWord4() != 0) {
    ForEachChild(*root, "PTZ", [&](const TiXmlElement& ptz) {
      if (!IsOurs(ptz)) return;
      ForEachChild(ptz, "Devices", [&](const TiXmlElement& devices) {
        if (IsOurs(devices)) for_each_device(devices, command);
      });
    });
  }
  ForEachChild(*root, "Devices", [&](const TiXmlElement& devices) {
    if (IsOurs(devices)) for_each_device(devices, command);
  });
  ForEachChild(*root, "WebServices", [&](const TiXmlElement& web_services) {
    for_each_device(web_services,
                    [](ipDevice& device, const TiXmlElement& element) { device.HandleWebServices(element); });
  });

  const TiXmlElement* storage = root->FirstChildElement("Storage");
  const TiXmlElement* reservation = storage != nullptr ? storage->FirstChildElement("Reservation") : nullptr;
  if (reservation == nullptr) return;
  if (auto* reservations = dynamic_cast<ipcam::ITidepoolPlugIn*>(&descriptor))
    corvane::xml::ApplyStorageReservation(*reservation, *reservations);
}
