// camctrl.cgi, recall.cgi and preset.cgi on the pan/tilt/zoom models, in both preset-name forms.
#include <gtest/gtest.h>

#include "camera_sim/camera_client.h"
#include "camera_sim/camera_fixture.h"

namespace corvane::camera_sim::test {
namespace {

// Moves simulated pan/tilt/zoom heads over HTTP and reads their state back from the camera object.
// Status returns only the status code, because the effect of a request is checked through Ptz and
// Parameter and not in the reply. Requests within a test build on each other: moves add to the
// position, a preset keeps the position of its moment and a recall brings it back, so their order
// matters. The dome model counts its preset slots from 0 and the dotted one from 1.
int Status(SimulatedCamera& camera, const std::string& target) { return Get(camera.http_port(), target).status; }

TEST(Camctrl, JoystickAndContinuousZoomOnTheDome) {
  auto camera = StartCamera("dome");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Status(*camera, "/cgi-bin/viewer/camctrl.cgi?channel=0&camid=1&vx=127&vy=-5&vs=127"), 200);
  // A copy of the state at this moment, so the zoom checks below ask the camera again.
  PtzHead head = camera->Ptz(0);
  EXPECT_EQ(head.pan_speed, 127);
  EXPECT_EQ(head.tilt_speed, -5);
  EXPECT_EQ(Status(*camera, "/cgi-bin/viewer/camctrl.cgi?channel=0&camid=1&zooming=wide&zs=8"), 200);
  // The direction becomes the sign: wide with zs=8 gives -8.
  EXPECT_EQ(camera->Ptz(0).zoom_speed, -8);
  EXPECT_EQ(Status(*camera, "/cgi-bin/viewer/camctrl.cgi?channel=0&camid=1&zoom=stop"), 200);
  EXPECT_EQ(camera->Ptz(0).zoom_speed, 0);
}

TEST(Camctrl, DiscreteMovesWithoutPathPrefix) {
  auto camera = StartCamera("legacy_dotted");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(Status(*camera, "/cgi-bin/camctrl.cgi?move=right&speedpan=2"), 200);
  EXPECT_EQ(Status(*camera, "/cgi-bin/camctrl.cgi?move=right&speedpan=2"), 200);
  EXPECT_EQ(Status(*camera, "/cgi-bin/camctrl.cgi?move=down&speedtilt=3"), 200);
  EXPECT_EQ(Status(*camera, "/cgi-bin/camctrl.cgi?zoom=tele&speedzoom=5"), 200);
  const PtzHead head = camera->Ptz(0);
  // Moves add up from 0: two steps right at speed 2 give 4. Down counts negative, hence -3, and
  // tele counts positive.
  EXPECT_EQ(head.pan, 4);
  EXPECT_EQ(head.tilt, -3);
  EXPECT_EQ(head.zoom, 5);
}

TEST(Camctrl, RefusesWhatNoCameraWouldTake) {
  auto dome = StartCamera("dome");
  auto fixed = StartCamera("current");
  ASSERT_TRUE(dome && fixed);
  const char* refused[] = {
      "/cgi-bin/viewer/camctrl.cgi?channel=0&camid=2&vx=1&vy=0",  // another camera id
      "/cgi-bin/viewer/camctrl.cgi?channel=1&vx=1&vy=0",          // a channel without pan/tilt/zoom
      "/cgi-bin/viewer/camctrl.cgi?channel=0&move=sideways",
      "/cgi-bin/viewer/camctrl.cgi?channel=0&move=up&speedtilt=fast",
      "/cgi-bin/viewer/camctrl.cgi?channel=0&speedPan=1&move=left",  // an argument the script lacks
      "/cgi-bin/viewer/camctrl.cgi?channel=0&move=up&zoom=tele",     // two actions
      "/cgi-bin/viewer/camctrl.cgi?channel=0",                       // none
  };
  for (const char* target : refused) EXPECT_EQ(Status(*dome, target), 400) << target;
  EXPECT_EQ(Status(*fixed, "/cgi-bin/camctrl.cgi?move=up"), 400);
  // The refused request with vx=1 must not have set the head in motion.
  EXPECT_EQ(dome->Ptz(0).pan_speed, 0);
}

TEST(Presets, SaveRecallAndDeleteByNameOnTheDome) {
  auto camera = StartCamera("dome");
  ASSERT_NE(camera, nullptr);
  const std::string preset = "/cgi-bin/operator/preset.cgi?channel=0&";
  const std::string recall = "/cgi-bin/viewer/recall.cgi?channel=0&recall=";

  // Six steps left put the head at pan -6, the position that the preset saved next will hold.
  ASSERT_EQ(Status(*camera, "/cgi-bin/camctrl.cgi?channel=0&camid=1&move=left&speedpan=6"), 200);
  ASSERT_EQ(Status(*camera, preset + "addpos=5"), 200);  // the first free slot, 4
  // The number given to addpos is the preset's name and not its slot: "5" is stored in slot i4.
  EXPECT_EQ(camera->Parameter("camctrl_c0_preset_i4_name"), "5");
  // Takes the head away from -6, so that the recall below has to move it back.
  ASSERT_EQ(Status(*camera, "/cgi-bin/camctrl.cgi?channel=0&camid=1&move=home"), 200);

  // The plug-in sends every byte of a name encoded: 5 is %35.
  ASSERT_EQ(Status(*camera, recall + "%35"), 200);
  EXPECT_EQ(camera->Ptz(0).recalled, "5");
  EXPECT_EQ(camera->Ptz(0).pan, -6);
  ASSERT_EQ(Status(*camera, recall + "%47%61%74%65"), 200);  // Gate, saved by the model at no position
  EXPECT_EQ(camera->Ptz(0).recalled, "Gate");
  ASSERT_EQ(Status(*camera, recall + "Nowhere"), 200);  // a name no slot holds moves nothing
  EXPECT_EQ(camera->Ptz(0).recalled, "Gate");

  ASSERT_EQ(Status(*camera, preset + "delpos=%45ntrance"), 200);
  // Deleting a preset empties the name of its slot while the parameter itself stays. The request
  // mixes an encoded byte, %45 for E, with plain ones.
  EXPECT_EQ(camera->Parameter("camctrl_c0_preset_i0_name"), "");
  ASSERT_EQ(Status(*camera, preset + "delpos=3"), 200);  // no preset is named 3
  // Slot i2 is the third one, so a camera that took 3 for a position would have cleared Yard.
  EXPECT_EQ(camera->Parameter("camctrl_c0_preset_i2_name"), "Yard");
  ASSERT_EQ(Status(*camera, preset + "addpos=7"), 200);  // into the slot just freed
  EXPECT_EQ(camera->Parameter("camctrl_c0_preset_i0_name"), "7");

  // One request may save or delete, not both, and a recall needs a name.
  EXPECT_EQ(Status(*camera, preset + "addpos=1&delpos=2"), 400);
  EXPECT_EQ(Status(*camera, "/cgi-bin/viewer/recall.cgi?channel=0"), 400);
}

TEST(Presets, DottedNamesUnderAdminUntilTheSlotsAreFull) {
  auto camera = StartCamera("legacy_dotted");
  ASSERT_NE(camera, nullptr);
  // Door holds slot 1 from the start, so the six names 3 to 8 go into slots 2 to 7, each name one
  // ahead of its slot.
  for (int number = 3; number <= 8; ++number) {
    ASSERT_EQ(Status(*camera, "/cgi-bin/admin/preset.cgi?addpos=" + std::to_string(number)), 200) << number;
  }
  EXPECT_EQ(camera->Parameter("camctrl.presetname.2"), "3");
  EXPECT_EQ(camera->Parameter("camctrl.presetname.7"), "8");
  EXPECT_EQ(Status(*camera, "/cgi-bin/admin/preset.cgi?addpos=9"), 400);
  // Works although the slots are full, because the name keeps the slot it already has.
  EXPECT_EQ(Status(*camera, "/cgi-bin/admin/preset.cgi?addpos=3"), 200);  // an existing name is saved again
  EXPECT_EQ(Status(*camera, "/cgi-bin/recall.cgi?recall=Door"), 200);
  EXPECT_EQ(camera->Ptz(0).recalled, "Door");
}

}  // namespace
}  // namespace corvane::camera_sim::test
