// A bounded, thread-safe queue of messages with one consumer.
//
// Any thread may post; a post into a full queue waits until the consumer has taken messages out. The
// consumer calls processmsgs(), which hands each waiting message to msghandler() in posting order and then
// deletes it. The queue owns every message from the moment it is posted.
#ifndef CORVANE_PLATFORM_PTYPES_MSGQUEUE_H_
#define CORVANE_PLATFORM_PTYPES_MSGQUEUE_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/ptypes/message.h"

namespace pt {

class msgqueue {
 public:
  // limit: the most messages that may wait at once; 0 means no limit.
  explicit msgqueue(std::size_t limit = 0);
  virtual ~msgqueue();
  msgqueue(const msgqueue&) = delete;
  msgqueue& operator=(const msgqueue&) = delete;

  // Takes ownership of msg. Waits while the queue is full.
  void post(message* msg);
  void post(int id, pintptr param = 0);

  // Handles every message that is waiting when the call starts, and those posted while it runs.
  void processmsgs();

  // Messages waiting now.
  std::size_t get_count() const;

 protected:
  virtual void msghandler(message& msg) = 0;
  // What a handler calls for a message it does not know: nothing happens to it.
  void defhandler(message& msg);

 private:
  std::unique_ptr<message> Take();

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable not_full_;
  std::deque<std::unique_ptr<message>> messages_;
};

}  // namespace pt

#endif  // CORVANE_PLATFORM_PTYPES_MSGQUEUE_H_
