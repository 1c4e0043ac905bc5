// Identification from a camera's answer, and the time settings it sends.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include "camera/device/device_fixture.h"

namespace corvane::test {
namespace {

using Channel = std::pair<std::uint32_t, std::uint32_t>;  // (channel, stream)

// Starts from a complete answer of a camera with one channel and one stream, then sets the changes
// and last of all removes names, so a name in both lists ends up missing.
CameraParams Answer(std::initializer_list<std::pair<const std::string, std::string>> changes = {},
                    std::initializer_list<const char*> removed = {}) {
  CameraParams params = {
      {"system_info_modelname", "IP8362"},
      {"system_info_serialnumber", "0002D1AABBCC"},
      {"system_info_firmwareversion", "FW-1"},
      {"capability_nvideoin", "1"},
      {"capability_nmediastream", "1"},
      {"capability_api_httpversion", "0301"},
      {"di_i0_normalstate", "low"},
      {"di_i1_normalstate", "low"},
      {"system.do0", "0"},
      {"do_i1_normalstate", "open"},
  };
  for (const auto& [name, value] : changes) params[name] = value;
  for (const char* name : removed) params.erase(name);
  return params;
}

class IdentifyTest : public CameraDeviceTest {
 protected:
  IdentifyTest() { Descriptor().time_server = "10.0.0.5"; }

  std::unique_ptr<CDevice> MakeDevice(const std::string& address = "127.0.0.1") {
    // The manager does not own this device and no test here pumps it, so what it queues stays in
    // the queue to be looked at.
    auto device = std::make_unique<CDevice>(2);
    TiXmlElement element("Device");
    element.SetAttribute("ipAddress", address);
    device->Apply(element, true, *manager_);
    return device;
  }

  static std::vector<Channel> Inputs(const CDevice& device) {
    std::vector<Channel> list;
    for (const auto& input : device.inputs()) list.emplace_back(input->channel, input->streamIndex);
    return list;
  }

  // The query of the newest queued setparam.
  static std::string LastSetparam(const CDevice& device) {
    // The newest request is at the back, hence the reverse walk. The line is cut before the
    // protocol and then behind the question mark: setparam.cgi?a=1 HTTP/1.0 yields a=1. A setparam
    // without a query gives an empty string, while none means that no setparam was queued.
    const std::string prefix = "GET /cgi-bin/admin/setparam.cgi";
    for (auto it = device.queue().rbegin(); it != device.queue().rend(); ++it) {
      if (!it->starts_with(prefix)) continue;
      const std::string line = it->substr(0, it->find(" HTTP/1.0"));
      return line.size() > prefix.size() ? line.substr(prefix.size() + 1) : "";
    }
    return "none";
  }
};

TEST_F(IdentifyTest, ChannelsAndStreamsFollowTheCamerasCounts) {
  // Defaults go to the digital names with underscores; output 0 is known here only by its dotted
  // name and gets none.
  const std::string io = "&di_i0_normalstate=high&di_i1_normalstate=high&do_i1_normalstate=open";
  struct Case {
    const char* name;
    CameraParams params;
    std::uint32_t channels;
    // First channel number on the server: 4 where the device's address equals network_ipaddress2
    // of an eight-channel server, otherwise 0.
    std::uint32_t base;
    std::vector<Channel> inputs;
    bool multi_channel;
    // False only for the second half of a server, which leaves the digital lines alone.
    bool io_defaults;
  };
  // An eight-channel server is split over two addresses with four channels each. A stream count of
  // 99999999999 is beyond 32 bits and must still end at the cap of five, not wrap to some other
  // number; a count of -3 identifies the camera but makes no input.
  const Case cases[] = {
      {"one channel, three streams",
       Answer({{"capability_nmediastream", "3"}}),
       1,
       0,
       {{0, 0}, {0, 1}, {0, 2}},
       false,
       true},
      {"no channel count: one channel", Answer({}, {"capability_nvideoin"}), 1, 0, {{0, 0}}, false, true},
      {"model vs8102 counts as multi-channel",
       Answer({{"system_info_modelname", "xVS8102y"}}),
       1,
       0,
       {{0, 0}},
       true,
       true},
      {"two channels", Answer({{"capability_nvideoin", "2"}}), 2, 0, {{0, 0}, {1, 0}}, true, true},
      {"server's second address: channels 4..7",
       Answer({{"capability_nvideoin", "8"}, {"network_ipaddress2", "127.0.0.1"}}),
       4,
       4,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
       true,
       false},
      {"server's first address",
       Answer({{"capability_nvideoin", "8"}, {"network_ipaddress2", "10.9.9.9"}}),
       4,
       0,
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
       true,
       true},
      {"at most five streams",
       Answer({{"capability_nmediastream", "99999999999"}}),
       1,
       0,
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}},
       false,
       true},
      {"a negative stream count makes none", Answer({{"capability_nmediastream", "-3"}}), 1, 0, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDevice> device = MakeDevice();
    device->ParseCameraParameters(c.params);
    EXPECT_TRUE(device->parameters_known());
    EXPECT_EQ(device->video_channel_count(), c.channels);
    EXPECT_EQ(Inputs(*device), c.inputs);
    for (const auto& input : device->inputs()) {
      EXPECT_EQ(input->channelBase, c.base);
      EXPECT_EQ(input->channelCount, c.channels);
      EXPECT_EQ(input->multiChannel != 0, c.multi_channel);
    }
    const std::string time = "system_ntp=10.0.0.5&system_updateinterval=3600&system_time=auto&system_date=auto";
    EXPECT_EQ(LastSetparam(*device), time + (c.io_defaults ? io : ""));
  }
}

TEST_F(IdentifyTest, AnAnswerWithoutFullIdentityIdentifiesNothing) {
  // An empty stream count rejects the whole answer, whereas a missing channel count or a negative
  // stream count does not.
  const struct {
    const char* name;
    CameraParams params;
  } cases[] = {
      {"no model", Answer({}, {"system_info_modelname"})},
      {"no serial", Answer({}, {"system_info_serialnumber"})},
      {"no firmware", Answer({}, {"system_info_firmwareversion"})},
      {"empty stream count", Answer({{"capability_nmediastream", ""}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CDevice> device = MakeDevice();
    device->ParseCameraParameters(c.params);
    EXPECT_FALSE(device->parameters_known());
    EXPECT_TRUE(device->inputs().empty());
    EXPECT_EQ(LastSetparam(*device), "none");
  }
}

TEST_F(IdentifyTest, TheDottedNamesOfOlderFirmwareWin) {
  std::unique_ptr<CDevice> device = MakeDevice();
  // The answer still carries IP8362 under the newer name, so both names compete here.
  device->ParseCameraParameters(Answer({{"system.modelname", "OLD7000"}}));
  EXPECT_EQ(device->model_name(), "OLD7000");
}

TEST_F(IdentifyTest, AReidentificationKeepsTheInputsOfTheSameModelOnly) {
  std::unique_ptr<CDevice> device = MakeDevice();
  device->ParseCameraParameters(Answer({{"capability_nvideoin", "4"}}));
  ASSERT_EQ(device->inputs().size(), 4u);
  // Kept to compare addresses: the same object must still be there, not an equal new one.
  const corvane::CInput* first = device->inputs()[0].get();

  // The camera lists eight channels; the count stops at the inputs the device has.
  CameraParams again = Answer({{"capability_nvideoin", "4"}});
  for (int c = 0; c < 8; ++c) again["video.enable." + std::to_string(c)] = "1";
  device->ParseCameraParameters(again);
  // The smaller number wins: eight channels listed against four inputs present gives 4.
  EXPECT_EQ(device->video_channel_count(), 4u);
  ASSERT_EQ(device->inputs().size(), 4u);
  EXPECT_EQ(device->inputs()[0].get(), first);

  // Another model drops the four old inputs and builds new ones from this answer, which counts one
  // channel with one stream. The pointer taken above is not used past this point.
  device->ParseCameraParameters(Answer({{"system_info_modelname", "FD8169"}}));
  EXPECT_EQ(device->model_name(), "FD8169");
  ASSERT_EQ(device->inputs().size(), 1u);
}

// The second half of an eight-channel server keeps its channels when it is identified again.
TEST_F(IdentifyTest, AReidentifiedSecondHalfKeepsItsChannelBase) {
  std::unique_ptr<CDevice> device = MakeDevice();
  CameraParams params = Answer({{"capability_nvideoin", "8"}, {"network_ipaddress2", "127.0.0.1"}});
  for (int c = 0; c < 8; ++c) params["video.enable." + std::to_string(c)] = "1";
  device->ParseCameraParameters(params);
  // The second, identical answer arrives with inputs already present; it must neither add the
  // other four channels nor put the base back to 0.
  device->ParseCameraParameters(params);
  ASSERT_EQ(device->inputs().size(), 4u);
  for (const auto& input : device->inputs()) EXPECT_EQ(input->channelBase, 4u);
}

TEST_F(IdentifyTest, TheTimezoneOptionCameraKeepsTheCamerasZone) {
  // Leading blanks are skipped and the first word must be exactly camera, in lower case: camera
  // local keeps the zone, CAMERA and camera1 do not.
  const struct {
    const char* address;
    bool reset;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.1#timezone=camera", false},
      {"127.0.0.1#timezone=  camera", false},
      {"127.0.0.1#timezone=camera local", false},
      {"127.0.0.1#timezone=CAMERA", true},
      {"127.0.0.1#timezone=camera1", true},
  };
  // Both naming styles are mixed, and the query writes them all with underscores: system.daylight
  // is reset as system_daylight. The digital names are removed so that the query holds the time
  // settings alone.
  const CameraParams params = Answer({{"system.timezone", "8"},
                                      {"system_timezoneindex", "3"},
                                      {"system.daylight", "1"},
                                      {"system_daylight_enable", "1"}},
                                     {"di_i0_normalstate", "di_i1_normalstate", "do_i1_normalstate"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::unique_ptr<CDevice> device = MakeDevice(c.address);
    device->ParseCameraParameters(params);
    EXPECT_EQ(LastSetparam(*device),
              c.reset ? "system_timezone=0&system_timezoneindex=0&system_ntp=10.0.0.5&system_updateinterval=3600&"
                        "system_daylight=0&system_daylight_enable=0&system_time=auto&system_date=auto"
                      : "system_ntp=10.0.0.5&system_updateinterval=3600&system_time=auto&system_date=auto");
  }
}

TEST_F(IdentifyTest, AnInputWithoutImplementationReadsTheCameraAgain) {
  // Has to be set before the parse, which is where the inputs get their implementations.
  FakeInputImpls::refuse = true;
  std::unique_ptr<CDevice> device = MakeDevice();
  device->ParseCameraParameters(Answer());
  // The only request left is the full read; the clock settings an identified camera gets are not
  // in the queue. The open window holds the read back, so a repeated refusal does not turn into a
  // rapid loop.
  ASSERT_EQ(device->queue().size(), 1u);
  EXPECT_TRUE(device->queue().front().starts_with("GET /cgi-bin/admin/getparam.cgi HTTP/1.0"));
  EXPECT_TRUE(device->AnySocketWithinConnectWindow());
}

TEST_F(IdentifyTest, AnAnswerWithoutIdentityLetsTheInputsConfigureThemselves) {
  std::unique_ptr<CDevice> device = MakeDevice();
  device->ParseCameraParameters(Answer());
  FakeInputImpl* fake = FakeInputImpls::Of(*device->inputs()[0]);
  ASSERT_NE(fake, nullptr);
  fake->changes = true;
  device->TakeChanged();
  device->ParseCameraParameters({{"Content-Type", "text/plain"}});
  // One configuration came with the identification and the second with the answer that names no
  // model.
  EXPECT_EQ(fake->configures, 2);
  EXPECT_TRUE(device->TakeChanged());
}

TEST_F(IdentifyTest, TimeServerChangedPointsTheCameraAtTheHostsServer) {
  struct Case {
    const char* name;
    const char* server;
    bool identified;
    std::vector<std::string> lines;
  };
  // Without identification the device does not know which zone names the camera has, so it sends
  // the clock address alone. With it, a full read goes first and the zone is reset too. A host
  // name is sent as the address it resolves to.
  const Case cases[] = {
      {"nothing to offer", "", false, {}},
      {"not identified: the clock only", "10.0.0.7", false, {"GET /cgi-bin/admin/setparam.cgi?system_ntp=10.0.0.7"}},
      {"a name resolves", "localhost", false, {"GET /cgi-bin/admin/setparam.cgi?system_ntp=127.0.0.1"}},
      {"identified: read again first",
       "10.0.0.7",
       true,
       {"GET /cgi-bin/admin/getparam.cgi HTTP/1.0",
        "GET /cgi-bin/admin/setparam.cgi?system_timezone=0&system_ntp=10.0.0.7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Descriptor().time_server = c.server;
    // The device's own timezone option does not matter here: the zone is reset.
    std::unique_ptr<CDevice> device = MakeDevice("127.0.0.1#timezone=camera");
    if (c.identified) device->ParseCameraParameters(Answer({{"system_timezone", "1"}}));
    // Empties the queue of what configuring and identifying put there, so only the requests of the
    // next call are counted.
    device->Restart();
    device->TimeServerChanged();
    ASSERT_EQ(device->queue().size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_TRUE(device->queue()[i].starts_with(c.lines[i])) << device->queue()[i];
  }
}

}  // namespace
}  // namespace corvane::test
