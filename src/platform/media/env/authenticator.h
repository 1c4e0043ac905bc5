// The credentials that a session hands to its transport and RTSP client. A plain value: copied freely. The
// challenge-answering state lives with the RTSP client (media::Authenticator), which is made from these.
#ifndef CORVANE_PLATFORM_MEDIA_ENV_AUTHENTICATOR_H_
#define CORVANE_PLATFORM_MEDIA_ENV_AUTHENTICATOR_H_

#include <string>

class Authenticator {
 public:
  Authenticator() = default;
  // password_is_md5 is accepted for the caller's sake; only plain passwords are supported.
  void setUsernameAndPassword(const char* user, const char* password, bool password_is_md5 = false) {
    (void)password_is_md5;
    user_ = user ? user : "";
    password_ = password ? password : "";
  }
  const std::string& username() const { return user_; }
  const std::string& password() const { return password_; }

 private:
  std::string user_;
  std::string password_;
};

#endif  // CORVANE_PLATFORM_MEDIA_ENV_AUTHENTICATOR_H_
