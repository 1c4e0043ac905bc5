// What the simulated camera's sensors report: motion per window and video loss per channel, the levels of
// the digital inputs and the PIR sensor. Tests and the controls switch them; every video picture that the
// RTSP service sends carries them in its event block (event_block.h).
#ifndef CORVANE_TOOLS_CAMERA_CAMERA_EVENTS_H_
#define CORVANE_TOOLS_CAMERA_CAMERA_EVENTS_H_

#include <array>
#include <map>

namespace corvane::camera_sim {

struct ChannelEvents {
  static constexpr int kMotionWindows = 3;  // the windows a frame header can report

  std::array<bool, kMotionWindows> motion{};  // triggered, by window
  bool video_loss = false;
};

struct CameraEvents {
  static constexpr int kInputs = 8;  // the inputs a frame header can report

  std::map<int, ChannelEvents> channels;  // by camera channel; a channel not named has nothing to report
  std::array<bool, kInputs> inputs{};     // the level of each digital input: true is high
  bool pir = false;

  ChannelEvents Channel(int channel) const {
    const auto found = channels.find(channel);
    return found != channels.end() ? found->second : ChannelEvents{};
  }
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_CAMERA_EVENTS_H_
