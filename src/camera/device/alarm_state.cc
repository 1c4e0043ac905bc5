#include "camera/device/alarm_state.h"

#include <algorithm>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/events/event_senders.h"

AlarmState::AlarmState(CDevice* owner) : owner_(owner) { Init(0); }

void AlarmState::Init(std::uint32_t count) {
  count_ = static_cast<std::uint8_t>(count & 0xFF);
  for (std::uint32_t kind = 0; kind < masks_.size(); ++kind) {
    const bool trigger = kind == static_cast<std::uint32_t>(AlarmKind::kTriggerInput);
    // A camera's digital inputs do not depend on its channel count.
    const std::size_t tracked = trigger ? std::max<std::size_t>(count_, kTriggerInputs) : count_;
    masks_[kind].assign(tracked, 0);
  }
}

void AlarmState::Update(std::uint32_t kind, bool on, std::uint32_t device, std::uint32_t input, std::uint32_t source,
                        std::time_t time, std::uint16_t milliseconds) {
  if (kind >= masks_.size() || input >= masks_[kind].size()) return;
  std::uint32_t& mask = masks_[kind][input];
  const bool previous = mask != 0;
  const std::uint32_t bit = 1U << (source % 32);
  mask = on ? (mask | bit) : (mask & ~bit);
  // One event per edge of the combined state: an "off" from one source while another is still on is no edge.
  const bool active = mask != 0;
  if (active != previous) Send(static_cast<AlarmKind>(kind), active, device, input, time, milliseconds);
}

void AlarmState::Send(AlarmKind kind, bool on, std::uint32_t device, std::uint32_t input, std::time_t time,
                      std::uint16_t milliseconds) {
  const auto seconds = static_cast<std::uint64_t>(time);
  const std::uint8_t state = on ? 1 : 0;
  switch (kind) {
    case AlarmKind::kMotion:
      // Each input sends motion for its own stream; only the inputs of the reported channel hear of it.
      for (const auto& each : owner_->inputs())
        if (each->channel == input) each->OnMotion(on, time, milliseconds);
      return;
    case AlarmKind::kTriggerInput: return SendInputAlarm(device, input, state, seconds, milliseconds);
    case AlarmKind::kAnalyticsRule: return SendAnalyticsRuleEvent(device, input, 0, state, seconds, milliseconds);
    case AlarmKind::kVideoLoss: return SendVideoLossEvent(device, input, state, seconds, milliseconds);
  }
}
