#include "framework/events/connection_status.h"

#include "framework/events/device_event.h"
#include "framework/events/event_xml.h"
#include "platform/clock.h"

namespace {

constexpr std::uint32_t kDeviceKind = 0;
// Channels of this kind never carry a context.
constexpr std::uint32_t kKindWithoutContext = 1;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::uint32_t WallSeconds() { return static_cast<std::uint32_t>(corvane::clock::WallNs() / kNsPerSecond); }

}  // namespace

void SendConnectionStatus(std::uint32_t kind, StatusEventMode mode, std::uint32_t device, std::uint32_t channel,
                          std::uint32_t context, std::uint32_t connected, std::int32_t status, std::uint32_t seconds,
                          std::uint32_t milliseconds) {
  TiXmlElement root = DeviceElement(device);
  TiXmlElement* target = &root;
  if (kind != kDeviceKind) {
    TiXmlElement& parent = kind == kKindWithoutContext ? root : ContextOf(root, context);
    target = &AddEncoderChild(parent, "Channel");
    SetNumber(*target, "Number", channel);
  }
  if (mode != StatusEventMode::kStatusOnly) {
    SetNumber(*target, "Connected", connected);
    SetNumber(*target, "Time", seconds);
    SetNumber(*target, "Milliseconds", milliseconds);
  }
  if (mode != StatusEventMode::kConnectionOnly) SetNumber(*target, "Status", status);
  SendDeviceEvent(root);
}

void SendChannelConnectionState(const ChannelIdBlock& channel, std::int32_t status, bool connected) {
  SendConnectionStatus(channel.kind, StatusEventMode::kConnectionAndStatus, channel.device, channel.channel,
                       channel.context, connected, status, WallSeconds(), 0);
}

void SendChannelStatus(const ChannelIdBlock& channel, std::int32_t status) {
  SendConnectionStatus(channel.kind, StatusEventMode::kStatusOnly, channel.device, channel.channel, channel.context, 0,
                       status, WallSeconds(), 0);
}
