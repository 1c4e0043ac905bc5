#include "framework/store/busy_file_name_lock.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace {

// The names held on one side. A waiter sleeps on the condition variable instead of re-testing in a loop.
class BusyFileNameSet {
 public:
  void Acquire(const std::string& name) {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return !names_.contains(name); });
    names_.insert(name);
  }

  void Release(const std::string& name) {
    {
      std::lock_guard lock(mutex_);
      names_.erase(name);
    }
    released_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> names_;
};

BusyFileNameSet& TinyXmlNames() {
  static BusyFileNameSet names;
  return names;
}

BusyFileNameSet& TinyXml2Names() {
  static BusyFileNameSet names;
  return names;
}

}  // namespace

BusyFileNameLock BusyFileNameLock::AcquireBusyFileName(std::string file_name) {
  TinyXmlNames().Acquire(file_name);
  return BusyFileNameLock(std::move(file_name), &ReleaseBusyFileName);
}

BusyFileNameLock BusyFileNameLock::AcquireBusyFileNameXml2(std::string file_name) {
  TinyXml2Names().Acquire(file_name);
  return BusyFileNameLock(std::move(file_name), &ReleaseBusyFileNameXml2);
}

void BusyFileNameLock::ReleaseBusyFileName(const std::string& file_name) { TinyXmlNames().Release(file_name); }

void BusyFileNameLock::ReleaseBusyFileNameXml2(const std::string& file_name) { TinyXml2Names().Release(file_name); }

BusyFileNameLock::BusyFileNameLock(std::string file_name, ReleaseFunction release)
    : file_name_(std::move(file_name)), release_(release) {}
