#include "camera/device/alarm_state.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "camera/device/device_fixture.h"

namespace corvane::test {
namespace {

constexpr std::uint32_t kDevice = 2;

// A two-channel camera with two streams a channel, each input with a fake implementation.
class AlarmStateTest : public CameraDeviceTest {
 protected:
  AlarmStateTest() {
    TiXmlElement element("Device");
    element.SetAttribute("ipAddress", "127.0.0.1");
    device_.Apply(element, true, *manager_);
    device_.ParseCameraParameters({{"system_info_modelname", "VS8401"},
                                   {"system_info_serialnumber", "1"},
                                   {"system_info_firmwareversion", "1"},
                                   {"capability_nvideoin", "2"},
                                   {"capability_nmediastream", "2"},
                                   {"capability_api_httpversion", "0301"}});
    host_.Clear();
  }

  void Update(AlarmKind kind, bool on, std::uint32_t input, std::uint32_t source) {
    device_.alarm_state().Update(kind, on, kDevice, input, source, 1'700'000'000, 250);
  }
  // What the inputs of a channel heard, one list per input.
  std::vector<std::vector<bool>> Motions(std::uint32_t channel) {
    std::vector<std::vector<bool>> heard;
    for (const auto& input : device_.inputs())
      if (input->channel == channel) heard.push_back(FakeInputImpls::Of(*input)->motions);
    return heard;
  }
  std::vector<std::string> Events() const { return host_.Documents(kHostRecordEvent); }

  CDevice device_{kDevice};
};

TEST_F(AlarmStateTest, MotionEdgesGoToTheInputsOfTheirChannelOnly) {
  ASSERT_EQ(device_.alarm_state().count(), 2);
  Update(AlarmKind::kMotion, true, 1, 0);   // on
  Update(AlarmKind::kMotion, true, 1, 1);   // already on: nothing
  Update(AlarmKind::kMotion, false, 1, 0);  // source 1 is still on: nothing
  Update(AlarmKind::kMotion, true, 1, 0);   // still on: nothing
  Update(AlarmKind::kMotion, false, 1, 1);  // source 0 is on again: nothing
  Update(AlarmKind::kMotion, false, 1, 0);  // the last source goes off: off
  Update(AlarmKind::kMotion, false, 1, 1);  // nothing was on: nothing
  const std::vector<bool> edges = {true, false};
  EXPECT_EQ(Motions(1), (std::vector<std::vector<bool>>{edges, edges}));
  EXPECT_EQ(Motions(0), (std::vector<std::vector<bool>>{{}, {}}));
}

TEST_F(AlarmStateTest, EachKindAndIndexKeepsItsOwnMask) {
  Update(AlarmKind::kMotion, true, 1, 0);
  Update(AlarmKind::kVideoLoss, true, 1, 3);
  Update(AlarmKind::kAnalyticsRule, true, 0, 0);
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].find("<Input Number=\"1\" Loss=\"1\" Time=\"1700000000\" Milliseconds=\"250\""),
            std::string::npos)
      << events[0];
  EXPECT_NE(events[1].find("<Rule ID=\"0\" Alarm=\"1\""), std::string::npos) << events[1];
}

TEST_F(AlarmStateTest, SourcesAreBitsModulo32) {
  Update(AlarmKind::kVideoLoss, true, 0, 1);
  Update(AlarmKind::kVideoLoss, false, 0, 33);  // the same bit: off
  Update(AlarmKind::kVideoLoss, false, 0, 1);   // already off
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[1].find("Loss=\"0\""), std::string::npos);
}

TEST_F(AlarmStateTest, IndexesOutsideTheTrackedRangeAreIgnored) {
  Update(AlarmKind::kMotion, true, 2, 0);  // the device has two channels
  device_.alarm_state().Update(4, true, kDevice, 0, 0, 0, 0);
  Update(AlarmKind::kTriggerInput, true, 8, 0);  // digital inputs are 0..7
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(Motions(0), (std::vector<std::vector<bool>>{{}, {}}));
}

// A camera's digital inputs do not depend on how many video channels it has.
TEST_F(AlarmStateTest, AllEightTriggerInputsAreTracked) {
  for (std::uint32_t input = 0; input < 8; ++input) Update(AlarmKind::kTriggerInput, true, input, 0);
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 8u);
  EXPECT_NE(events[7].find("<Trigger><Input Number=\"7\" Alarm=\"1\""), std::string::npos) << events[7];
}

TEST_F(AlarmStateTest, InitForgetsEveryState) {
  Update(AlarmKind::kVideoLoss, true, 0, 0);
  device_.alarm_state().Init(2);
  Update(AlarmKind::kVideoLoss, true, 0, 0);
  EXPECT_EQ(Events().size(), 2u);
}

}  // namespace
}  // namespace corvane::test
