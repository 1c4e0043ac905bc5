// The identity of a device or channel as the connection and status events write it.
#ifndef CORVANE_FRAMEWORK_EVENTS_CHANNEL_ID_BLOCK_H_
#define CORVANE_FRAMEWORK_EVENTS_CHANNEL_ID_BLOCK_H_

#include <cstdint>

struct ChannelIdBlock {
  // 0 names the device itself; any other kind one of its channels (a video input uses 2).
  std::int32_t kind = 0;
  std::int32_t device = 0;
  std::int32_t channel = 0;
  // A video input's stream index. Written as a Context element only when non-zero and the kind is not 1.
  std::int32_t context = 0;
};

#endif  // CORVANE_FRAMEWORK_EVENTS_CHANNEL_ID_BLOCK_H_
