// The storage-reservation interface that a descriptor may offer besides ipPluginInstance.
//
// A command document's Storage > Reservation element reaches a descriptor only when the descriptor also
// derives from this interface; the camera descriptor of this plug-in does not, so such elements are dropped.
// Called on the processing-loop thread.
#ifndef CORVANE_FRAMEWORK_DESCRIPTOR_STORAGE_RESERVATION_H_
#define CORVANE_FRAMEWORK_DESCRIPTOR_STORAGE_RESERVATION_H_

#include <boost/uuid/uuid.hpp>
#include <string>

namespace ipcam {

class ITidepoolPlugIn {
 public:
  // A reservation with a non-zero size and both directories.
  virtual void ReserveStorage(const boost::uuids::uuid& id, const std::string& tmp_dir, const std::string& out_dir) = 0;
  // Any other reservation: the id alone.
  virtual void ReleaseStorage(const boost::uuids::uuid& id) = 0;

 protected:
  ~ITidepoolPlugIn() = default;
};

}  // namespace ipcam

#endif  // CORVANE_FRAMEWORK_DESCRIPTOR_STORAGE_RESERVATION_H_
