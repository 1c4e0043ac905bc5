// Connection state and status codes of a device or one of its channels, as events to the host.
//
// The status is one of the framework's result codes: 0 for success, an HTTP status, -1 or a socket error.
// Called from the processing-loop thread.
#ifndef CORVANE_FRAMEWORK_EVENTS_CONNECTION_STATUS_H_
#define CORVANE_FRAMEWORK_EVENTS_CONNECTION_STATUS_H_

#include <cstdint>

#include "framework/events/channel_id_block.h"

// What SendConnectionStatus writes.
enum class StatusEventMode : std::uint32_t {
  kConnectionAndStatus = 0,
  kStatusOnly = 1,
  kConnectionOnly = 2,
};

// Kind 0: Device(Number, [Connected, Time, Milliseconds], [Status]).
// Other kinds: Device > [Context(Number) when kind != 1 and context != 0] > Codec > Encoder(Number="0") >
// Channel(Number, [Connected, Time, Milliseconds], [Status]).
// The connection attributes are left out in kStatusOnly mode, Status in kConnectionOnly mode. Every value is
// written whole.
void SendConnectionStatus(std::uint32_t kind, StatusEventMode mode, std::uint32_t device, std::uint32_t channel,
                          std::uint32_t context, std::uint32_t connected, std::int32_t status, std::uint32_t seconds,
                          std::uint32_t milliseconds);

// The channel's connection state and status, stamped with the current wall-clock second.
void SendChannelConnectionState(const ChannelIdBlock& channel, std::int32_t status, bool connected);

// The channel's status alone.
void SendChannelStatus(const ChannelIdBlock& channel, std::int32_t status);

#endif  // CORVANE_FRAMEWORK_EVENTS_CONNECTION_STATUS_H_
