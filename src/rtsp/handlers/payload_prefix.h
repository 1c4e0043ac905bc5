// Putting bytes in front of a payload where it lies, at the start of its media buffer: the MPEG-4 handler's
// stream configuration before an I-VOP, the AAC handler's AU-header section before an access unit.
#ifndef CORVANE_RTSP_HANDLERS_PAYLOAD_PREFIX_H_
#define CORVANE_RTSP_HANDLERS_PAYLOAD_PREFIX_H_

#include <cstdint>
#include <span>

#include "rtsp/media/media_buffer.h"

// Moves the payload of `length` bytes at the start of `buffer` back by the size of `head` and writes `head`
// in front of it. When the buffer is too small it grows, and the payload is kept aside meanwhile, because
// growing a media buffer discards its bytes; growth is the only time this allocates.
//
// Returns the length of head and payload together, or 0 when the buffer cannot hold both: beyond its
// maximum (the payload is then left as it was) or when memory for the growth cannot be had. `head` must not
// lie in the buffer.
std::uint32_t PrependToPayload(MediaBuffer& buffer, std::uint32_t length, std::span<const std::uint8_t> head) noexcept;

#endif  // CORVANE_RTSP_HANDLERS_PAYLOAD_PREFIX_H_
