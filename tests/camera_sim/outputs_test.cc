// setdo.cgi and dido/setdo.cgi: each generation's form, on the ports the model lists for it.
#include <gtest/gtest.h>

#include <optional>

#include "camera_sim/camera_client.h"
#include "camera_sim/camera_fixture.h"

namespace corvane::camera_sim::test {
namespace {

struct Case {
  const char* model;
  const char* target;
  int status;
  int port;                    // the port to look at afterwards
  std::optional<bool> active;  // what it is then; none: never set
};

TEST(Outputs, EachFormSetsTheModelsPortsOnly) {
  const Case cases[] = {
      {"current", "/cgi-bin/dido/setdo.cgi?do0=1", 200, 0, true},
      {"current", "/cgi-bin/dido/setdo.cgi?do0=0", 200, 0, false},
      {"current", "/cgi-bin/dido/setdo.cgi?do0=H", 400, 0, std::nullopt},  // the other form's value
      {"current", "/cgi-bin/dido/setdo.cgi?do1=1", 400, 1, std::nullopt},  // no port 1
      {"current", "/cgi-bin/setdo.cgi?do1=H", 400, 1, std::nullopt},       // no port in the other form
      {"current", "/cgi-bin/dido/setdo.cgi", 400, 0, std::nullopt},
      {"server", "/cgi-bin/dido/setdo.cgi?do0=0&do3=1", 200, 3, true},
      {"server", "/cgi-bin/dido/setdo.cgi?do0=1&do4=1", 400, 0, std::nullopt},  // nothing of it is done
      {"legacy_dotted_small", "/cgi-bin/setdo.cgi?do1=H", 200, 1, true},
      {"legacy_dotted_small", "/cgi-bin/setdo.cgi?do1=L", 200, 1, false},
      {"legacy_dotted_small", "/cgi-bin/setdo.cgi?do0=H", 400, 0, std::nullopt},  // counted from 1
      {"legacy_dotted_small", "/cgi-bin/dido/setdo.cgi?do1=1", 400, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.target);
    auto camera = StartCamera(c.model);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Get(camera->http_port(), c.target).status, c.status);
    EXPECT_EQ(camera->Output(c.port), c.active);
  }
}

}  // namespace
}  // namespace corvane::camera_sim::test
