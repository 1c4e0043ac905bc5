// Host pan, tilt and zoom commands to camctrl requests, through the tick: discrete steps repeated once a
// second, and joystick moves sent once per change.
#include <limits>

#include "camera/ptz/ptz_fixture.h"

namespace corvane::test {
namespace {

// A command, or a tick some seconds after the previous one, and the request lines it queues.
struct Step {
  // Since 0 marks a tick, a script cannot send opcode 0 as a command.
  int opcode = 0;  // 0: a tick
  const char* parm = "0";
  std::int64_t seconds = 0;
  std::vector<std::string> lines;
};

// A command has no expected lines of its own, because the requests it leads to go out with a later
// tick.
Step Cmd(int opcode, const char* parm) { return Step{opcode, parm, 0, {}}; }
Step Tick(std::int64_t seconds, std::vector<std::string> lines = {}) {
  return Step{0, nullptr, seconds, std::move(lines)};
}

struct Script {
  const char* name;
  std::vector<Step> steps;
};

class PtzMoveTest : public PtzFixture {
 protected:
  void Run(const Script& script) {
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      const Step& step = script.steps[i];
      if (step.opcode != 0) {
        Command(step.opcode, step.parm);
        // A command only records the wanted movement. Anything queued at this point would have
        // bypassed the tick, which paces the requests.
        EXPECT_EQ(connection.Take(), std::vector<std::string>{}) << script.name << ", step " << i;
      } else {
        // The whole list is compared, so missing lines, extra lines and a wrong order all fail.
        EXPECT_EQ(TickAfter(step.seconds), step.lines) << script.name << ", step " << i;
      }
    }
  }
};

constexpr const char* kCamctrl = "GET /cgi-bin/camctrl.cgi?";

std::string Camctrl(const std::string& query) { return kCamctrl + query; }

// The scripts use opcode 34 for pan right, 33 for left and 32 to stop the pan; 53 for tilt up, 52
// for down and 54 to stop the tilt; 17 for zoom in, 18 for zoom out and 31 to stop the zoom.
TEST_F(PtzMoveTest, DiscreteStepsRepeatEachNewSecond) {
  // A camera counts as pan/tilt/zoom only if its answer names presets, so one preset is enough to
  // turn the commands on. The dotted form also keeps channel and camera id out of the requests.
  Describe(CameraAnswer().DottedPresets({"home"}));
  // A change goes out even within the same second, while an unchanged movement waits for the next
  // one. That is why the first Tick(0) after a pan command sends, the second does not, and Tick(1)
  // sends again. Stopping an axis sends nothing for it here, but the change makes an axis still
  // moving go out at once.
  const Script scripts[] = {
      {"pan right at Parm 10, then stop",
       {Cmd(34, "10"), Tick(0, {Camctrl("move=right&speedpan=1")}), Tick(0),
        Tick(1, {Camctrl("move=right&speedpan=1")}), Tick(1, {Camctrl("move=right&speedpan=1")}), Cmd(32, "0"), Tick(0),
        Tick(1), Tick(5)}},
      {"pan left and zoom out: two requests a second, pan first",
       {Cmd(33, "63"), Cmd(18, "1"), Tick(1, {Camctrl("move=left&speedpan=5"), Camctrl("zoom=wide&speedzoom=2")}),
        Tick(1, {Camctrl("move=left&speedpan=5"), Camctrl("zoom=wide&speedzoom=2")}), Cmd(32, "0"),
        Tick(0, {Camctrl("zoom=wide&speedzoom=2")}), Cmd(31, "0"), Tick(1)}},
      {"tilt up, then down beyond the limit",
       {Cmd(53, "16"), Tick(1, {Camctrl("move=up&speedtilt=2")}), Cmd(52, "1000"),
        Tick(0, {Camctrl("move=down&speedtilt=5")}), Cmd(54, "0"), Tick(1)}},
      {"zoom in: Parm 3 is the fourth and last zoom step",
       {Cmd(17, "3"), Tick(1, {Camctrl("zoom=tele&speedzoom=5")}), Cmd(31, "0"), Tick(1)}},
      {"all three, in pan, tilt, zoom order",
       {Cmd(17, "0"), Cmd(52, "0"), Cmd(34, "40"),
        Tick(1, {Camctrl("move=right&speedpan=3"), Camctrl("move=down&speedtilt=1"), Camctrl("zoom=tele&speedzoom=1")}),
        Cmd(31, "0"), Cmd(32, "0"), Cmd(54, "0"), Tick(1)}},
      {"a fraction is cut toward zero", {Cmd(34, "16.9"), Tick(1, {Camctrl("move=right&speedpan=2")}), Cmd(32, "0")}},
      {"other opcodes do nothing", {Cmd(16, "5"), Cmd(35, "5"), Cmd(61, "5"), Cmd(-34, "5"), Tick(1), Tick(1)}},
  };
  // The scripts run one after another on the same state, so each one stops its movements at the
  // end; a pan left running would appear in the next script's ticks.
  for (const Script& script : scripts) Run(script);
}

TEST_F(PtzMoveTest, JoystickSendsOncePerChange) {
  // This model allows speeds up to 127, the ordinary one in the next test up to 8.
  Describe(CameraAnswer().DottedPresets({"home"}).Set("capability_joystick", "1"), "SD8363E");
  // In these rows a pan or tilt speed is twice the Parm plus one, negative for left and down: Parm
  // 2 gives 5, 3 gives 7 and 63 gives 127. The vs value is the length of the combined movement: 5
  // and 7 give the root of 74, about 8.6, sent as 8. For 127 and 127 it would be about 179 and is
  // held to 127.
  const Script scripts[] = {
      {"pan and tilt at Parm 63: vs held to 127, sent once",
       {Cmd(34, "63"), Cmd(53, "63"), Tick(0, {Camctrl("vx=127&vy=127&vs=127")}), Tick(1), Tick(1), Cmd(32, "0"),
        Tick(0, {Camctrl("vx=0&vy=127&vs=127")}), Cmd(54, "0"), Tick(1, {Camctrl("vx=0&vy=0&vs=0")}), Tick(1)}},
      {"diagonal",
       {Cmd(33, "2"), Cmd(52, "3"), Tick(1, {Camctrl("vx=-5&vy=-7&vs=8")}), Cmd(32, "0"), Cmd(54, "0"),
        Tick(1, {Camctrl("vx=0&vy=0&vs=0")})}},
      {"zoom alone",
       {Cmd(17, "3"), Tick(1, {Camctrl("zooming=tele&zs=8")}), Tick(1), Cmd(18, "1"),
        Tick(1, {Camctrl("zooming=wide&zs=3")}), Cmd(31, "0"), Tick(1, {Camctrl("zoom=stop")}), Tick(1)}},
      {"zoom while panning is dropped, also after the pan stops",
       {Cmd(34, "0"), Tick(1, {Camctrl("vx=1&vy=0&vs=1")}), Cmd(17, "2"), Tick(1), Cmd(32, "0"),
        Tick(1, {Camctrl("vx=0&vy=0&vs=0")}), Tick(1), Cmd(31, "0"), Tick(1, {Camctrl("zoom=stop")})}},
      {"pan and zoom in one tick: the zoom waits for the pan to end",
       {Cmd(34, "0"), Cmd(17, "0"), Tick(1, {Camctrl("vx=1&vy=0&vs=1")}), Cmd(32, "0"), Cmd(31, "0"),
        Tick(1, {Camctrl("vx=0&vy=0&vs=0"), Camctrl("zoom=stop")})}},
  };
  for (const Script& script : scripts) Run(script);
}

TEST_F(PtzMoveTest, JoystickOfAnOrdinaryModelStopsAtEight) {
  Describe(CameraAnswer().DottedPresets({"home"}).Set("capability_joystick", "1"), "IP8362");
  // Parm 63 would give 127 on each axis; both axes and the combined speed are held to 8.
  Run({"full speed", {Cmd(34, "63"), Cmd(53, "63"), Tick(0, {Camctrl("vx=8&vy=8&vs=8")})}});
}

// A camera that names its presets per channel takes viewer/ requests with the channel, and its camera id.
TEST_F(PtzMoveTest, PerChannelCameraNamesChannelAndCameraId) {
  // The state is bound to its channel when it is made, so it has to be replaced before the camera
  // is described.
  ptz = PtzState(2);
  Describe(CameraAnswer().ChannelPresets(2, {"home"}).Set("camctrl_c2_cameraid", "7"));
  Run({"pan right, joystick off",
       {Cmd(34, "0"), Tick(0, {"GET /cgi-bin/viewer/camctrl.cgi?channel=2&camid=7&move=right&speedpan=1"})}});

  // The camera's id is its own text: it goes out encoded where it would end or split the value.
  Describe(CameraAnswer().ChannelPresets(2, {"home"}).Set("camctrl_c2_cameraid", "a b&c=d"));
  // No new command is needed: the pan of the script above is still wanted, survives the new
  // description and repeats a second later.
  Run({"camera id encoded",
       {Tick(1, {"GET /cgi-bin/viewer/camctrl.cgi?channel=2&camid=a%20b%26c=d&move=right&speedpan=1"})}});
}

TEST_F(PtzMoveTest, NothingIsSentBehindAnotherRequest) {
  Describe(CameraAnswer().DottedPresets({"home"}));
  Command(34, "0");
  // Any request already waiting keeps the tick from sending, so movement cannot pile up behind a
  // slow connection.
  connection.SendRequest("GET /cgi-bin/admin/getparam.cgi");
  ptz.Tick(&connection, Now());
  EXPECT_EQ(connection.Take(), std::vector<std::string>{"GET /cgi-bin/admin/getparam.cgi"});
  // The held-back pan must not count as sent. It is still a change on the next tick, which
  // therefore sends it within the same second.
  EXPECT_EQ(ptz.sentPan, 0);
  EXPECT_EQ(TickAfter(0), std::vector<std::string>{Camctrl("move=right&speedpan=1")});
  // A missing connection is never idle.
  Advance(1);
  ptz.Tick(nullptr, Now());
  // The send time stays at the last real request, one second ago.
  EXPECT_EQ(ptz.lastSendTime, Now() - 1);
}

// The host's Parm is any text the host sends: out-of-range and non-numbers are handled, never overflowed.
TEST_F(PtzMoveTest, HostParmIsTakenSafely) {
  Describe(CameraAnswer().DottedPresets({"home"}));
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    int opcode;
    const char* parm;
    std::int32_t desiredPan;
  };
  // The Parm is cut toward zero and held within plus or minus kMax, then one is added, and the
  // result is negated for left. So 2.99 gives 3 and -0.5 gives 1. For 1e300 the addition stays at
  // kMax instead of wrapping. Left with -1e300 starts at -2147483647, becomes -2147483646 and ends
  // as 2147483646. Infinities and text that is no number leave the old value.
  const Case cases[] = {
      {34, "0", 1},
      {33, "0", -1},
      {34, "-1", 0},
      {34, "2.99", 3},
      {34, "-0.5", 1},
      {34, "1e300", kMax},
      {33, "1e300", -kMax},
      {34, "2147483647", kMax},
      {33, "-1e300", kMax - 1},
      {34, "nan", 77},
      {34, "inf", 77},
      {34, "-inf", 77},
      {34, "right", 77},
      {34, nullptr, 77},
  };
  for (const Case& c : cases) {
    // No row can produce 77 by calculation, so finding it afterwards means that the command was
    // ignored.
    ptz.desiredPan = 77;
    Command(c.opcode, c.parm);
    EXPECT_EQ(ptz.desiredPan, c.desiredPan) << c.opcode << " " << (c.parm ? c.parm : "(none)");
  }
  ptz.desiredPan = 77;
  // A command without the Number attribute is ignored even though its opcode and Parm are good.
  TiXmlElement noNumber("Input");
  noNumber.SetAttribute("Opcode", 34);
  noNumber.SetAttribute("Parm", "3");
  ptz.HandleHostCommand(noNumber, &connection);
  EXPECT_EQ(ptz.desiredPan, 77);

  // The largest speeds still go out as the camera's fastest step.
  Command(34, "1e300");
  EXPECT_EQ(TickAfter(1), std::vector<std::string>{Camctrl("move=right&speedpan=5")});
  Command(33, "1e300");
  EXPECT_EQ(TickAfter(1), std::vector<std::string>{Camctrl("move=left&speedpan=5")});
}

TEST_F(PtzMoveTest, MovementMarksTheRecord) {
  Describe(CameraAnswer().DottedPresets({"home"}));
  // A recalled preset is set by hand so that the first move can be seen to clear it.
  ptz.currentPreset = 1;
  Command(34, "0");
  TickAfter(3);
  EXPECT_TRUE(ptz.moving);
  EXPECT_EQ(ptz.lastMoveTime, Now());
  EXPECT_EQ(ptz.lastSendTime, Now());
  EXPECT_EQ(ptz.currentPreset, 0);
  TickAfter(2);
  EXPECT_EQ(ptz.lastMoveTime, Now() - 2) << "a repeat is no change of movement";
  Command(32, "0");
  TickAfter(1);
  EXPECT_FALSE(ptz.moving);
  // Stopping is also a change of movement, so it renews the time although nothing is sent for it.
  EXPECT_EQ(ptz.lastMoveTime, Now());
}

// With the joystick, the camera is moving while any speed is: a stopped pan leaves a zoom running.
TEST_F(PtzMoveTest, JoystickMovementLastsWhileAnySpeedDoes) {
  Describe(CameraAnswer().DottedPresets({"home"}).Set("capability_joystick", "1"));
  struct Case {
    int opcode;
    bool moving;
  };
  // Zoom starts (17), pan starts (34) and pan stops (32), yet the camera still counts as moving
  // until the zoom stops (31). The second row does the same with a tilt that starts before the
  // zoom.
  const Case cases[] = {{17, true}, {34, true}, {32, true}, {31, false},
                        {53, true}, {17, true}, {54, true}, {31, false}};
  for (const Case& c : cases) {
    Command(c.opcode, "0");
    TickAfter(1);
    EXPECT_EQ(ptz.moving, c.moving) << "after opcode " << c.opcode;
    // Each command changes one speed, so the time is renewed on each step, also where the moving
    // flag stays the same.
    EXPECT_EQ(ptz.lastMoveTime, Now());
  }
}

}  // namespace
}  // namespace corvane::test
