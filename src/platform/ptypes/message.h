// A message for pt::msgqueue: an id and a parameter, and whatever a subclass adds.
#ifndef CORVANE_PLATFORM_PTYPES_MESSAGE_H_
#define CORVANE_PLATFORM_PTYPES_MESSAGE_H_

#include <cstdint>

namespace pt {

using pintptr = std::intptr_t;

class message {
 public:
  explicit message(int id, pintptr param = 0) : id(id), param(param) {}
  virtual ~message() = default;
  message(const message&) = delete;
  message& operator=(const message&) = delete;

  int id;
  pintptr param;
  pintptr result = 0;
};

}  // namespace pt

#endif  // CORVANE_PLATFORM_PTYPES_MESSAGE_H_
