// The preset tour and the alarm presets, driven tick by tick on a manual clock.
#include <optional>

#include "camera/ptz/ptz_fixture.h"

namespace corvane::test {
namespace {

using Lines = std::vector<std::string>;

// What a script does next, what it queues, and the state a tick leaves.
struct Step {
  enum Kind { kTick, kCommand, kAlarm } kind = kTick;
  std::int64_t seconds = 0;  // a tick's distance from the previous one; an alarm's Time relative to now
  int opcode = 0;
  int parm = 0;
  int action = 0;
  int alarm = 0;
  Lines lines;
  std::optional<TourState> state;
};

Step Tick(std::int64_t seconds, Lines lines = {}, std::optional<TourState> state = std::nullopt) {
  return Step{Step::kTick, seconds, 0, 0, 0, 0, std::move(lines), state};
}
Step Cmd(int opcode, int parm = 0, Lines lines = {}) {
  return Step{Step::kCommand, 0, opcode, parm, 0, 0, std::move(lines), std::nullopt};
}
// Alarm 1 from now, naming preset Number `preset`.
Step AlarmOn(int action, int preset) { return Step{Step::kAlarm, 0, 0, preset, action, 1, {}, std::nullopt}; }
// Alarm 0, ending `seconds` from now.
Step AlarmOff(int action, std::int64_t seconds) {
  return Step{Step::kAlarm, seconds, 0, 0, action, 0, {}, std::nullopt};
}

std::string Recall(const char* name) { return std::string("GET /cgi-bin/recall.cgi?recall=") + name; }
const std::string kRight = "GET /cgi-bin/camctrl.cgi?move=right&speedpan=1";

struct Script {
  const char* name;
  std::vector<std::int32_t> tour;
  std::vector<Step> steps;
};

class PtzTourTest : public PtzFixture {
 protected:
  // Presets 1 to 4 are p1 to p4; tour dwell 10 s, idle 30 s.
  void SetUp() override {
    Describe(CameraAnswer().DottedPresets({"p1", "p2", "p3", "p4"}));
    ptz.tourDwell = 10;
    ptz.tourIdle = 30;
  }

  void Run(const Script& script) {
    ptz = PtzState(0);
    SetUp();
    ptz.tour = script.tour;
    ptz.tourEnabled = !script.tour.empty();
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      const Step& step = script.steps[i];
      switch (step.kind) {
        case Step::kCommand: Command(step.opcode, step.parm); break;
        case Step::kAlarm: Alarm(step.action, Now() + step.seconds, step.alarm, step.parm); break;
        case Step::kTick: {
          EXPECT_EQ(TickAfter(step.seconds), step.lines) << script.name << ", step " << i;
          if (step.state) {
            EXPECT_EQ(ptz.tourState, *step.state) << script.name << ", step " << i;
          }
          continue;
        }
      }
      EXPECT_EQ(connection.Take(), step.lines) << script.name << ", step " << i;
    }
  }
};

TEST_F(PtzTourTest, TourRecallsEachPresetAfterItsDwell) {
  Run({"three presets, around and again",
       {0, 1, 2},
       {Tick(0, {Recall("p1")}, TourState::Touring), Tick(9), Tick(1, {Recall("p2")}), Tick(5), Tick(4),
        Tick(3, {Recall("p3")}), Tick(10, {Recall("p1")}), Tick(10, {Recall("p2")}), Tick(0)}});
  Run({"no tour without TourEnabled", {}, {Tick(0, {}, TourState::Idle), Tick(100)}});
}

TEST_F(PtzTourTest, TourSkipsThePresetTheCameraIsAt) {
  Run({"host recall of the next entry",
       {0, 1, 2},
       {Tick(0, {Recall("p1")}), Cmd(60, 2, {Recall("p2")}), Tick(10), Tick(0, {Recall("p3")}),
        Tick(10, {Recall("p1")})}});
  Run({"tour with a repeated entry", {3, 3, 0}, {Tick(0, {Recall("p4")}), Tick(10), Tick(0, {Recall("p1")})}});
}

TEST_F(PtzTourTest, UserMovementPausesTheTour) {
  Run({"movement, then quiet for more than TourIdle",
       {0, 1},
       {Tick(0, {Recall("p1")}), Cmd(34), Tick(1, {kRight}), Tick(0, {}, TourState::TourPaused), Tick(1, {kRight}),
        Cmd(32), Tick(0, {}), Tick(30, {}, TourState::TourPaused), Tick(1, {Recall("p2")}, TourState::Touring),
        Tick(10, {Recall("p1")})}});
  // The movement took the camera away from p1: p1 is sent again, not skipped.
  Run({"one-preset tour resumes at its preset",
       {2},
       {Tick(0, {Recall("p3")}), Tick(10), Cmd(34), Tick(1, {kRight}), Cmd(32), Tick(1), Tick(31, {Recall("p3")}),
        Tick(10)}});
  Run({"TourEnabled off during the pause: one more step, then idle",
       {0, 1},
       {Tick(0, {Recall("p1")}), Cmd(34), Tick(1, {kRight}), Tick(0, {}, TourState::TourPaused), Cmd(32), Tick(1)}});
  ptz.tourEnabled = false;
  EXPECT_EQ(TickAfter(31), Lines{Recall("p2")});
  EXPECT_EQ(ptz.tourState, TourState::Touring);
  EXPECT_EQ(TickAfter(1), Lines{});
  EXPECT_EQ(ptz.tourState, TourState::Idle);
  EXPECT_EQ(TickAfter(100), Lines{});
}

TEST_F(PtzTourTest, AlarmPresetWhileIdle) {
  Run({"alarm ended in the past",
       {},
       {AlarmOn(1, 3), Tick(0, {Recall("p3")}, TourState::Alarm), Tick(5, {}, TourState::Alarm), AlarmOff(1, -5),
        Tick(1, {}, TourState::Idle), Tick(1)}});
  Run({"alarm ending in the future",
       {},
       {AlarmOn(1, 3), Tick(0, {Recall("p3")}), AlarmOff(1, 10), Tick(9, {}, TourState::Alarm),
        Tick(1, {}, TourState::Idle)}});
  Run({"alarm preset the camera does not have: nothing sent, alarm state still",
       {},
       {AlarmOn(1, 9), Tick(0, {}, TourState::Alarm), AlarmOff(1, 0), Tick(0, {}, TourState::Idle)}});
  Run({"Alarm 0 without an entry changes nothing", {}, {AlarmOff(4, 0), Tick(0, {}, TourState::Idle)}});
  EXPECT_TRUE(ptz.alarmPresets.empty());
}

TEST_F(PtzTourTest, AlarmPresetInterruptsTheTour) {
  Run({"the tour resumes at its next entry more than TourIdle after the alarm",
       {0, 1, 2},
       {Tick(0, {Recall("p1")}), AlarmOn(7, 4), Tick(1, {Recall("p4")}, TourState::TourAlarm), Tick(20), AlarmOff(7, 0),
        Tick(5, {}, TourState::TourAlarm), Tick(25), Tick(1, {Recall("p2")}, TourState::Touring),
        Tick(10, {Recall("p3")})}});
  Run({"an alarm during the tour ends while the user moves",
       {0, 1},
       {Tick(0, {Recall("p1")}), AlarmOn(7, 4), Tick(1, {Recall("p4")}), Cmd(34), Tick(1, {kRight}),
        Tick(0, {}, TourState::TourAlarmPaused), Cmd(32), Tick(1), Tick(31, {Recall("p4")}, TourState::TourAlarm),
        AlarmOff(7, 0), Cmd(34), Tick(1, {kRight}), Tick(0, {}, TourState::TourAlarmPaused), Cmd(32), Tick(1),
        Tick(31, {Recall("p2")}, TourState::Touring)}});
}

// A later alarm names the alarm preset at once, but the camera goes there only at the next recall step.
TEST_F(PtzTourTest, NewerAlarmWaitsForTheNextRecall) {
  Run({"second alarm, then user movement",
       {},
       {AlarmOn(1, 3), Tick(0, {Recall("p3")}), AlarmOn(2, 4), Tick(1, {}, TourState::Alarm), Cmd(34),
        Tick(1, {kRight}), Tick(0, {}, TourState::AlarmPaused), Cmd(32), Tick(1), Tick(30),
        Tick(1, {Recall("p4")}, TourState::Alarm), AlarmOff(1, 0), AlarmOff(2, 0), Tick(0, {}, TourState::Idle)}});
  Run({"alarms end during the pause",
       {},
       {AlarmOn(1, 3), Tick(0, {Recall("p3")}), Cmd(34), Tick(1, {kRight}), Tick(0, {}, TourState::AlarmPaused),
        Cmd(32), Tick(1), AlarmOff(1, 0), Tick(31, {}, TourState::Idle)}});
}

TEST_F(PtzTourTest, NewestAlarmNamesThePreset) {
  ptz.alarmPresets = {{1, {5 * AlarmPreset::kSecond, 0, 11}},
                      {2, {9 * AlarmPreset::kSecond, 0, 12}},
                      {3, {9 * AlarmPreset::kSecond, 0, 13}},
                      {4, {2 * AlarmPreset::kSecond, 0, 14}}};
  TickAfter(0);
  EXPECT_EQ(ptz.alarmPreset, 13) << "the later key of equal starts";
  Alarm(5, Now(), 1, 2);
  EXPECT_EQ(ptz.alarmPresets[5].start, static_cast<std::int64_t>(Now()) * AlarmPreset::kSecond);
  EXPECT_EQ(ptz.alarmPresets[5].end, 0);
  TickAfter(0);
  EXPECT_EQ(ptz.alarmPreset, 2);
  Alarm(5, Now() + 3, 0, 99);
  EXPECT_EQ(ptz.alarmPresets[5].preset, 2) << "an end keeps the preset";
  TickAfter(3);
  EXPECT_FALSE(ptz.alarmPresets.contains(5));
  EXPECT_EQ(ptz.alarmPreset, 13);
  // Alarm 1 again restarts an entry that was ending.
  Alarm(3, Now() + 5, 0, 0);
  Alarm(3, Now(), 1, 4);
  TickAfter(10);
  EXPECT_EQ(ptz.alarmPresets[3].end, 0);
  EXPECT_EQ(ptz.alarmPreset, 4);
}

// Alarm times far from now, or a clock far in the future, are compared without overflow.
TEST_F(PtzTourTest, AlarmTimesAtTheLimits) {
  ptz.alarmPresets = {{1, {0, std::numeric_limits<std::int32_t>::max() * AlarmPreset::kSecond, 1}},
                      {2, {0, std::numeric_limits<std::int32_t>::min() * AlarmPreset::kSecond, 2}}};
  ptz.Tick(&connection, Now());
  EXPECT_EQ(ptz.alarmPresets.size(), 1u);
  ptz.Tick(&connection, std::numeric_limits<std::time_t>::max());
  EXPECT_TRUE(ptz.alarmPresets.empty());
  EXPECT_FALSE(ptz.alarmPresetActive);
}

}  // namespace
}  // namespace corvane::test
