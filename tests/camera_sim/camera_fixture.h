// Starting a simulated camera in a test.
#ifndef CORVANE_TESTS_CAMERA_SIM_CAMERA_FIXTURE_H_
#define CORVANE_TESTS_CAMERA_SIM_CAMERA_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/simulated_camera.h"

namespace corvane::camera_sim::test {

// A camera of that model on a free port, root with an empty password unless `accounts` say otherwise; a
// test failure (and null) when it does not start.
inline std::unique_ptr<SimulatedCamera> StartCamera(const std::string& model, std::vector<Account> accounts = {}) {
  std::string error;
  auto camera = SimulatedCamera::Start({model, 0, std::move(accounts)}, &error);
  EXPECT_NE(camera, nullptr) << error;
  return camera;
}

}  // namespace corvane::camera_sim::test

#endif  // CORVANE_TESTS_CAMERA_SIM_CAMERA_FIXTURE_H_
