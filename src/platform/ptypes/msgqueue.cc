#include "platform/ptypes/msgqueue.h"

#include <utility>

namespace pt {

msgqueue::msgqueue(std::size_t limit) : limit_(limit) {}

msgqueue::~msgqueue() = default;

void msgqueue::post(message* msg) {
  std::unique_ptr<message> owned(msg);
  std::unique_lock lock(mutex_);
  not_full_.wait(lock, [this] { return limit_ == 0 || messages_.size() < limit_; });
  messages_.push_back(std::move(owned));
}

void msgqueue::post(int id, pintptr param) { post(new message(id, param)); }

std::unique_ptr<message> msgqueue::Take() {
  std::unique_ptr<message> msg;
  {
    std::lock_guard lock(mutex_);
    if (messages_.empty()) return nullptr;
    msg = std::move(messages_.front());
    messages_.pop_front();
  }
  not_full_.notify_one();
  return msg;
}

void msgqueue::processmsgs() {
  while (std::unique_ptr<message> msg = Take()) msghandler(*msg);
}

std::size_t msgqueue::get_count() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

void msgqueue::defhandler(message&) {}

}  // namespace pt
