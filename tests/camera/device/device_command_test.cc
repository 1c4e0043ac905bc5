// Host commands routed to the device's inputs, and the analytics rules the device offers.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include "camera/device/device_fixture.h"

namespace corvane::test {
namespace {

// Returns a copy because the document, which owns the parsed element, ends with this function.
// Text without a root element throws, so a typing error in a test cannot pass as a command that
// was skipped.
TiXmlElement Element(const std::string& xml) {
  TiXmlDocument document;
  document.Parse(xml.c_str());
  if (document.RootElement() == nullptr) throw std::runtime_error("bad XML in test: " + xml);
  return *document.RootElement();
}

// One channel with two streams: the list is [(0,0), (0,1)].
class DeviceCommandTest : public CameraDeviceTest {
 protected:
  // The inputs exist only after both steps: Apply sets the address, and the parsed answer tells
  // how many streams to make.
  DeviceCommandTest() {
    device_.Apply(Element(R"(<Device ipAddress="127.0.0.1"/>)"), true, *manager_);
    device_.ParseCameraParameters({{"system_info_modelname", "IP8362"},
                                   {"system_info_serialnumber", "1"},
                                   {"system_info_firmwareversion", "1"},
                                   {"capability_nmediastream", "2"},
                                   {"capability_api_httpversion", "0301"}});
  }
  // Gives a copy of what one input's fake has recorded, or an empty list if no input has that
  // channel and stream.
  std::vector<FakeInputImpl::Request> Requests(std::uint32_t channel, std::uint32_t stream) {
    for (const auto& input : device_.inputs())
      if (input->channel == channel && input->streamIndex == stream) return FakeInputImpls::Of(*input)->requests;
    return {};
  }

  CDevice device_{2};
};

TEST_F(DeviceCommandTest, StreamRequestsAndOutputCommandsFindTheirInput) {
  constexpr const char* kRequest = R"(Time="100" Milliseconds="5" Action="7")";
  struct Case {
    const char* name;
    std::string command;
    std::uint32_t channel;
    std::uint32_t stream;
    bool stream_request;
    std::int32_t number;
    bool on;
  };
  // Number plays two parts. In a plain Video command, 1 picks the second input of the list, (0,1),
  // and is also passed on. Under a Context, the Context's 1 picks that input and the inner 0 is
  // passed on as the channel. An Output's 2 picks nothing and is only passed on.
  const Case cases[] = {
      {"a Video Input names a list position",
       std::string(R"(<Device><Video><Input Number="1" Record="1" )") + kRequest + "/></Video></Device>", 0, 1, true, 1,
       true},
      {"a Trigger Output goes to channel 0, stream 0",
       std::string(R"(<Device><Trigger><Output Number="2" Alarm="0" )") + kRequest + "/></Trigger></Device>", 0, 0,
       false, 2, false},
      {"under a Context the Number is a channel",
       std::string(R"(<Device><Context Number="1"><Video><Input Number="0" Record="1" )") + kRequest +
           "/></Video></Context></Device>",
       0, 1, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The device and its fakes live through all cases, so old requests have to go before the next
    // command is counted.
    for (const auto& made : FakeInputImpls::made()) made->requests.clear();
    device_.Command(Element(c.command));
    const auto requests = Requests(c.channel, c.stream);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].stream_request, c.stream_request);
    EXPECT_EQ(requests[0].output_command, !c.stream_request);
    EXPECT_EQ(requests[0].number, c.number);
    EXPECT_EQ(requests[0].action, 7);
    // The flag comes from Record for a stream request and from Alarm for an output, where "0"
    // means off.
    EXPECT_EQ(requests[0].on, c.on);
  }
}

TEST_F(DeviceCommandTest, IncompleteOrOutOfRangeCommandsAreSkipped) {
  // In order: no Record, a position past the two inputs, a negative one, one that is no number, an
  // Output without Alarm, a Context past the list, and a negative channel inside a valid Context.
  const char* commands[] = {
      R"(<Device><Video><Input Number="0" Time="1" Milliseconds="0" Action="1"/></Video></Device>)",
      R"(<Device><Video><Input Number="2" Time="1" Milliseconds="0" Action="1" Record="1"/></Video></Device>)",
      R"(<Device><Video><Input Number="-1" Time="1" Milliseconds="0" Action="1" Record="1"/></Video></Device>)",
      R"(<Device><Video><Input Number="x" Time="1" Milliseconds="0" Action="1" Record="1"/></Video></Device>)",
      R"(<Device><Trigger><Output Number="0" Time="1" Milliseconds="0" Action="1"/></Trigger></Device>)",
      R"(<Device><Context Number="5"><Video><Input Number="0" Time="1" Milliseconds="0" Action="1" Record="1"/>)"
      R"(</Video></Context></Device>)",
      R"(<Device><Context Number="1"><Video><Input Number="-3" Time="1" Milliseconds="0" Action="1" Record="1"/>)"
      R"(</Video></Context></Device>)",
  };
  for (const char* command : commands) {
    device_.Command(Element(command));
    EXPECT_EQ(device_.inputs().size(), 2u) << command;
    // Looks at each fake made, not just the addressed one, so a command sent to the wrong input is
    // caught too.
    for (const auto& made : FakeInputImpls::made()) EXPECT_TRUE(made->requests.empty()) << command;
  }
}

TEST_F(DeviceCommandTest, ThePirRuleIsOfferedForCameraChannelZero) {
  TiXmlElement analytics("Analytics");
  device_.WriteAnalytics(analytics);
  // Before analytics have been applied no rule is offered, and the element stays empty for the
  // second call to fill.
  EXPECT_EQ(analytics.FirstChildElement(), nullptr);

  // An element without any content returns false, yet the rule is offered from then on.
  EXPECT_FALSE(device_.ApplyAnalytics(Element("<Device/>"), false, *manager_));
  device_.WriteAnalytics(analytics);
  TiXmlPrinter printer;
  // Stream printing leaves out line breaks and indentation, so the text can be compared as a
  // whole.
  printer.SetStreamPrinting();
  analytics.Accept(&printer);
  // Both inputs belong to channel 0, but the rule is written once, for the channel and not for
  // each stream.
  EXPECT_EQ(std::string(printer.CStr()),
            R"(<Analytics><Device Number="2"><Input Number="0" DevicesID="1638400" DeviceNumber="2" )"
            R"(InputNumber="0"><Rule ID="0" Name="PIR" /></Input></Device></Analytics>)");
}

}  // namespace
}  // namespace corvane::test
