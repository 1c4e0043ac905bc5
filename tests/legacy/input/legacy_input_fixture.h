// What the legacy input's tests share: a device on a manual clock with the host's records captured, inputs
// built the way the device builds them (through CInput::CreateImplementation), the answers of the simulated
// camera's three older generations, and short summaries of what an input learnt.
#ifndef CORVANE_TESTS_LEGACY_INPUT_LEGACY_INPUT_FIXTURE_H_
#define CORVANE_TESTS_LEGACY_INPUT_LEGACY_INPUT_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "camera/cgi/camera_params.h"
#include "camera/device/device.h"
#include "camera/input/input.h"
#include "legacy/input/legacy_input_impl.h"
#include "platform/clock.h"
#include "support/host_capture.h"

namespace corvane::legacy_input_test {

using Changes = std::initializer_list<std::pair<const std::string, std::string>>;

inline constexpr std::uint32_t kDeviceNumber = 3;
inline constexpr std::int64_t kStartSeconds = 1'700'000'000;

// The parameters of the simulated camera's models that the setup reading and the configuration read:
// legacy_dotted_small (generation 1), legacy_dotted (generation 2, PAL), legacy_global and legacy_channel
// (generation 3).
CameraParams DottedSmallAnswer();
CameraParams DottedAnswer();
CameraParams GlobalAnswer();
CameraParams ChannelAnswer();
// The answer with the given names set; an empty value removes the name.
CameraParams With(CameraParams answer, Changes changes);

// The resolution table as "key=<w>x<h>@<max frame rate>", with "/<size name>" when it has one and "-" when
// the entry is not offered, joined by ","; and the frame-rate set joined by ",".
std::string Sizes(const CInput& input);
std::string Rates(const CInput& input);

class LegacyInputTest : public ::testing::Test {
 protected:
  LegacyInputTest();

  CInput& Input(std::uint32_t channel = 0, std::uint32_t stream = 0) { return *device.GetInput(channel, stream); }
  // The input's implementation, made and configured from the answer as the device does; `result` is what
  // Configure returned.
  CLegacyInputImpl& Make(CInput& input, const CameraParams& answer, std::int32_t* result = nullptr);
  static CLegacyInputImpl& Impl(CInput& input);

  std::vector<std::string> Events() const { return host.Documents(kHostRecordEvent); }
  // How many log lines hold the text.
  std::size_t Logged(const std::string& text) const;
  // The request lines queued on the device's connection (up to " HTTP/1.0"), oldest first.
  std::vector<std::string> Requests();
  std::time_t Now() const { return static_cast<std::time_t>(clock.wall_ns() / 1'000'000'000); }
  void AdvanceSeconds(std::int64_t seconds) { clock.Advance(seconds * 1'000'000'000); }

  clock::ManualClock clock{1'000'000'000'000, kStartSeconds * 1'000'000'000};
  test::HostCapture host;
  CDevice device{kDeviceNumber};
};

}  // namespace corvane::legacy_input_test

#endif  // CORVANE_TESTS_LEGACY_INPUT_LEGACY_INPUT_FIXTURE_H_
