// One user per file name at a time.
//
// A BusyFileNameLock holds a file name for its lifetime; a second holder of the same name waits until the
// first is destroyed. Names are compared as given ("a.xml" and "./a.xml" are different names), and different
// names never wait for each other. The TinyXML and the tinyxml2 file routines keep separate registries, so a
// name held on one side does not block the other. Any thread may hold names; the registry's mutex is held
// only while a name is tested, added or removed.
#ifndef CORVANE_FRAMEWORK_STORE_BUSY_FILE_NAME_LOCK_H_
#define CORVANE_FRAMEWORK_STORE_BUSY_FILE_NAME_LOCK_H_

#include <string>

class BusyFileNameLock {
 public:
  // Each returns once the caller holds the name on its side. Throws std::system_error when the registry's
  // mutex cannot be locked.
  static BusyFileNameLock AcquireBusyFileName(std::string file_name);
  static BusyFileNameLock AcquireBusyFileNameXml2(std::string file_name);

  // Gives the name back to its side and wakes its waiters.
  ~BusyFileNameLock() { release_(file_name_); }

  BusyFileNameLock(const BusyFileNameLock&) = delete;
  BusyFileNameLock& operator=(const BusyFileNameLock&) = delete;

  const std::string& file_name() const { return file_name_; }

 private:
  using ReleaseFunction = void (*)(const std::string& file_name);
  static void ReleaseBusyFileName(const std::string& file_name);
  static void ReleaseBusyFileNameXml2(const std::string& file_name);

  BusyFileNameLock(std::string file_name, ReleaseFunction release);

  const std::string file_name_;
  const ReleaseFunction release_;
};

#endif  // CORVANE_FRAMEWORK_STORE_BUSY_FILE_NAME_LOCK_H_
