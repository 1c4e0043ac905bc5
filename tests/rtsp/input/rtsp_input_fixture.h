// What the RTSP input's tests share: a device on a manual clock with the host's records captured, inputs
// built the way the device builds them (an RTSP-era camera answer through CInput::CreateImplementation), a
// camera answer to start from, and the event blocks a camera puts in its RTP header extensions.
#ifndef CORVANE_TESTS_RTSP_INPUT_RTSP_INPUT_FIXTURE_H_
#define CORVANE_TESTS_RTSP_INPUT_RTSP_INPUT_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera/cgi/camera_params.h"
#include "camera/device/device.h"
#include "camera/input/input.h"
#include "platform/clock.h"
#include "rtsp/input/rtsp_input_impl.h"
#include "support/host_capture.h"

namespace corvane::rtsp_input_test {

using Bytes = std::vector<std::uint8_t>;
using test::CapturedRecord;

inline constexpr std::uint32_t kDeviceNumber = 3;
inline constexpr std::int64_t kStartSeconds = 1'700'000'000;

// A single-channel H.264 camera of the RTSP firmware, stream 0 at 640x480.
CameraParams CameraAnswer();
// The answer with the given names set (an empty value removes the name).
CameraParams CameraAnswer(std::initializer_list<std::pair<const std::string, std::string>> changes);

// A type-1 record: the camera's frame header with these flags, flags2 and extension words.
Bytes FrameHeaderRecord(std::uint32_t flags, std::uint8_t flags2, const Bytes& words);
// An event block: the 4-byte header-extension header, then the records.
Bytes EventBlock(const std::vector<Bytes>& records);

class RtspInputTest : public ::testing::Test {
 protected:
  RtspInputTest();

  // The input of that channel and stream, with an RTSP implementation configured from `answer`.
  CRtspInputImpl& Make(std::uint32_t channel = 0, std::uint32_t stream = 0,
                       const CameraParams& answer = CameraAnswer());
  static CRtspInputImpl& Impl(CInput& input);
  CInput& Input(std::uint32_t channel = 0, std::uint32_t stream = 0) { return *device.GetInput(channel, stream); }

  // A video frame of `bytes` delivered as the driver delivers it.
  static void DeliverVideo(CRtspInputImpl& impl, const std::string& bytes, std::int64_t seconds = kStartSeconds,
                           std::int64_t microseconds = 250'000);
  static std::uint32_t Extension(CRtspInputImpl& impl, const Bytes& block);

  std::vector<CapturedRecord> Video() const { return host.Records(kHostRecordVideo); }
  std::vector<std::string> Events() const { return host.Documents(kHostRecordEvent); }
  // Whether a log line holds the text.
  bool Logged(const std::string& text) const;
  void AdvanceMs(std::int64_t ms) { clock.Advance(ms * 1'000'000); }

  clock::ManualClock clock{1'000'000'000'000, kStartSeconds * 1'000'000'000};
  test::HostCapture host;
  CDevice device{kDeviceNumber};
};

}  // namespace corvane::rtsp_input_test

#endif  // CORVANE_TESTS_RTSP_INPUT_RTSP_INPUT_FIXTURE_H_
