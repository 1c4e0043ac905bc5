// A command document's storage reservation, for a descriptor that offers ipcam::ITidepoolPlugIn:
//   <Storage><Reservation GUID="..." ReserveGB="..." [TmpDir="..."] [OutDir="..."]/></Storage>
#ifndef CORVANE_FRAMEWORK_XML_STORAGE_COMMAND_H_
#define CORVANE_FRAMEWORK_XML_STORAGE_COMMAND_H_

class TiXmlElement;

namespace ipcam {
class ITidepoolPlugIn;
}

namespace corvane::xml {

// Hands the reservation to the interface. A malformed GUID throws std::runtime_error ("invalid uuid string").
void ApplyStorageReservation(const TiXmlElement& reservation, ipcam::ITidepoolPlugIn& storage);

}  // namespace corvane::xml

#endif  // CORVANE_FRAMEWORK_XML_STORAGE_COMMAND_H_
