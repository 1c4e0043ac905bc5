#include "platform/media/unit_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace media {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of unit `id`: sizes that vary from unit to unit (some empty), filled with what names the unit.
Bytes DataOf(int id) { return Bytes(static_cast<std::size_t>(id * 397 % 3000), static_cast<std::uint8_t>(id)); }
Bytes ExtensionOf(int id) { return Bytes(static_cast<std::size_t>(id % 5 * 4), static_cast<std::uint8_t>(0x80 | id)); }

void Push(UnitQueue<int, 8>& queue, int id) {
  const Bytes data = DataOf(id);
  const std::span<const std::uint8_t> bytes(data);
  const Bytes extension = ExtensionOf(id);
  queue.push(id, bytes.first(data.size() / 3), bytes.subspan(data.size() / 3), extension);
}

// A reader that falls behind and catches up again, so that the buffer is emptied, compacted, grown and its
// ring wrapped: every unit comes out whole, in order, and the oldest go when the queue is full.
TEST(UnitQueue, UnitsComeOutWholeInOrderWhateverTheReaderLags) {
  UnitQueue<int, 8> queue;
  std::deque<int> waiting;
  for (int id = 0; id < 2000; ++id) {
    if (queue.full()) waiting.pop_front();
    Push(queue, id);
    waiting.push_back(id);
    // Three pushes for two pops, so that the queue stays full and its bytes move on through the buffer;
    // now and then the reader catches up with all of it.
    const int pops = id % 500 == 499 ? 8 : id % 3 == 2 ? 2 : 0;
    for (int i = 0; i < pops && !queue.empty(); ++i) {
      ASSERT_EQ(queue.front(), waiting.front());
      const std::span<const std::uint8_t> data = queue.front_data();
      const std::span<const std::uint8_t> extension = queue.front_extension();
      ASSERT_EQ(Bytes(data.begin(), data.end()), DataOf(waiting.front())) << "unit " << waiting.front();
      ASSERT_EQ(Bytes(extension.begin(), extension.end()), ExtensionOf(waiting.front())) << "unit " << waiting.front();
      queue.pop_front();
      waiting.pop_front();
    }
    ASSERT_EQ(queue.size(), waiting.size());
  }
}

TEST(UnitQueue, APoppedUnitStaysReadableUntilTheNextPush) {
  UnitQueue<int, 8> queue;
  Push(queue, 7);
  Push(queue, 8);
  const std::span<const std::uint8_t> first = queue.front_data();
  queue.pop_front();
  queue.pop_front();
  EXPECT_EQ(Bytes(first.begin(), first.end()), DataOf(7));
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace media
