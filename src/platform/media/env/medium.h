// The base of the library's long-lived objects (RTSP clients and media sessions).
//
// Medium::close may be called from inside one of the object's own callbacks: every callback that the
// library runs on behalf of a medium first checks that the medium is still alive (see alive_token), so that
// nothing touches an object after it has been closed.
#ifndef CORVANE_PLATFORM_MEDIA_ENV_MEDIUM_H_
#define CORVANE_PLATFORM_MEDIA_ENV_MEDIUM_H_

#include <memory>

class UsageEnvironment;

class Medium {
 public:
  // Destroys the medium; null is ignored.
  static void close(Medium* medium) { delete medium; }

  UsageEnvironment& envir() const { return env_; }

  // Expires when the medium is destroyed. Deferred work holds a weak copy and drops itself once it expired.
  std::weak_ptr<void> alive_token() const { return alive_; }

 protected:
  explicit Medium(UsageEnvironment& env) : env_(env), alive_(std::make_shared<char>()) {}
  virtual ~Medium() = default;
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;

 private:
  UsageEnvironment& env_;
  std::shared_ptr<void> alive_;
};

#endif  // CORVANE_PLATFORM_MEDIA_ENV_MEDIUM_H_
