// A real manager driving real camera devices against a loopback camera, for the device tests.
//
// The descriptor's factory makes CDevice objects; select waits at most 20 ms a pass, so a test pumps passes
// until what it waits for has happened. Inputs get fake streaming implementations (camera/fake_input_impl.h).
// The camera answers a full getparam with kFullAnswer unless the test sets other answers, and every other
// CGI request with an empty body.
#ifndef CORVANE_TESTS_CAMERA_DEVICE_DEVICE_FIXTURE_H_
#define CORVANE_TESTS_CAMERA_DEVICE_DEVICE_FIXTURE_H_

#include <sys/select.h>

#include <functional>
#include <string>

#include "camera/device/device.h"
#include "camera/fake_input_impl.h"
#include "camera/input/input.h"
#include "camera/loopback_camera.h"
#include "support/manager_fixture.h"

namespace corvane::test {

class CameraDeviceTest : public ManagerTest {
 protected:
  CameraDeviceTest();
  ~CameraDeviceTest() override;

  // A one-channel camera of three streams, with the time-zone parameters and digital I/O of two firmware
  // generations.
  static std::string FullAnswer();
  static std::vector<LoopbackCamera::Answer> StandardAnswers(const std::string& full = FullAnswer());

  // Configures device 1 at the loopback camera with these further attributes (and children).
  void ConfigureCamera(const std::string& attributes = "username=\"root\" password=\"secret\"",
                       const std::string& children = "");
  // Device 1.
  CDevice& Camera();
  // Loop passes until `done` holds; false when it never did.
  bool PumpUntil(const std::function<bool()>& done, int passes = 400);
  void Pump(int passes);
  // Logs of the host that contain the text.
  std::vector<std::string> LogsWith(const std::string& text) const;

  LoopbackCamera camera_{StandardAnswers()};
};

// A host cipher: reversible, and never showing the input in the clear.
std::int32_t ScramblingHost(HostRecord* record);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_CAMERA_DEVICE_DEVICE_FIXTURE_H_
