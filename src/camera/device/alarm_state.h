// AlarmState: a device's edge detector for camera events.
//
// A camera reports its event states continuously and from several sources at once, typically one for each
// media stream of a channel. For every kind and every index the detector keeps one bit per source, and sends
// the host event on each edge of the combined state: the first source to go on sends "on", further "on"
// reports send nothing, and "off" is sent when the last source that was on goes off.
//
// Motion goes to the device's inputs of the reported channel (CInput::OnMotion), which send the host event
// for their own stream; trigger inputs, the PIR rule and video loss go to the event senders. One per CDevice;
// fed by the streaming implementations through their input's device. Loop thread only.
#ifndef CORVANE_CAMERA_DEVICE_ALARM_STATE_H_
#define CORVANE_CAMERA_DEVICE_ALARM_STATE_H_

#include <array>
#include <cstdint>
#include <ctime>
#include <vector>

class CDevice;

enum class AlarmKind : std::uint32_t {
  kMotion = 0,         // index: the device's video channel (CInput::channel)
  kTriggerInput = 1,   // index: the digital input, 0..7
  kAnalyticsRule = 2,  // index: the device's video channel; the PIR rule, id 0
  kVideoLoss = 3,      // index: the device's video channel
};

class AlarmState {
 public:
  // Digital inputs are tracked whatever the channel count.
  static constexpr std::uint32_t kTriggerInputs = 8;

  explicit AlarmState(CDevice* owner);

  // Forgets every remembered state; the channel kinds track `count` indexes (its low 8 bits), the trigger
  // inputs all eight.
  void Init(std::uint32_t count);

  // Records one report of `source` (a bit number, taken modulo 32) and sends the event on an edge. An index
  // not tracked for the kind, or a kind above 3, is ignored. `device` is the number the event carries.
  void Update(std::uint32_t kind, bool on, std::uint32_t device, std::uint32_t input, std::uint32_t source,
              std::time_t time, std::uint16_t milliseconds);
  void Update(AlarmKind kind, bool on, std::uint32_t device, std::uint32_t input, std::uint32_t source,
              std::time_t time, std::uint16_t milliseconds) {
    Update(static_cast<std::uint32_t>(kind), on, device, input, source, time, milliseconds);
  }

  std::uint8_t count() const { return count_; }

 private:
  void Send(AlarmKind kind, bool on, std::uint32_t device, std::uint32_t input, std::time_t time,
            std::uint16_t milliseconds);

  std::uint8_t count_ = 0;
  std::array<std::vector<std::uint32_t>, 4> masks_;
  CDevice* owner_;
};

#endif  // CORVANE_CAMERA_DEVICE_ALARM_STATE_H_
