// The host's Device element into the device, and the device back into the description and the own file.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include "camera/device/device_fixture.h"
#include "framework/util/base64.h"
#include "framework/xml/attributes.h"

namespace corvane::test {
namespace {

// Hands back a copy of the root, which TinyXML makes with its attributes and children, so the
// result outlives the document that dies with this call. Text without a root element throws and
// shows the bad XML instead of leading to a null dereference.
TiXmlElement Element(const std::string& xml) {
  TiXmlDocument document;
  document.Parse(xml.c_str());
  const TiXmlElement* root = document.RootElement();
  if (root == nullptr) throw std::runtime_error("bad XML in test: " + xml);
  return *root;
}

// Stream printing leaves out line breaks and indentation, and the loop takes out the space TinyXML
// puts before a closing slash, so expected strings can be written compactly. The search resumes at
// the erased place, where the text has moved up by one character.
std::string Print(const TiXmlElement& element) {
  TiXmlPrinter printer;
  printer.SetStreamPrinting();
  element.Accept(&printer);
  std::string text = printer.CStr();
  for (std::size_t at = text.find(" />"); at != std::string::npos; at = text.find(" />", at)) text.erase(at, 1);
  return text;
}

class DeviceElementTest : public CameraDeviceTest {
 protected:
  bool Apply(CDevice& device, const std::string& xml) { return device.Apply(Element(xml), false, *manager_); }
};

TEST_F(DeviceElementTest, AddressPortAndCredentialsComeFromTheirAttributes) {
  CDevice device(2);
  // The text behind the # is split off as options: cam becomes the host and support=legacy an
  // option, while address_text keeps both parts.
  EXPECT_TRUE(Apply(device, R"(<Device ipAddress="cam#support=legacy" Port="8080" username="u" password="p"/>)"));
  EXPECT_EQ(device.host(), "cam");
  EXPECT_EQ(device.port(), 8080u);
  EXPECT_EQ(device.name(), "Device(cam:8080)");
  EXPECT_EQ(device.address_text(), "cam#support=legacy");
  EXPECT_EQ(device.address_options().Find("support"), "legacy");
  EXPECT_EQ(device.authorization(), "Basic " + Base64EncodeString("u:p"));
  EXPECT_EQ(device.GetInput(1, 0)->httpPort, 8080u) << "an input made later takes the device's port";
  ASSERT_EQ(device.queue().size(), 1u);
  // Taking the change flag and restarting remove what the first element left behind, so the one
  // queued request found after the next element can only stem from the new user.
  device.TakeChanged();
  device.Restart();

  // A new user alone keeps the address and asks the camera again.
  EXPECT_TRUE(Apply(device, R"(<Device username="v"/>)"));
  EXPECT_EQ(device.port(), 8080u);
  EXPECT_EQ(device.host(), "cam");
  ASSERT_EQ(device.queue().size(), 1u);
  // The element named a user but no password, so v:p shows that the earlier password is kept and
  // the header built again.
  EXPECT_NE(device.queue().front().find("Authorization: Basic " + Base64EncodeString("v:p")), std::string::npos);

  // An address without a port means port 80.
  Apply(device, R"(<Device ipAddress="cam2"/>)");
  // A new address does not inherit the 8080 of the old one, whereas the element above, which had
  // no address, left the port alone.
  EXPECT_EQ(device.port(), 80u);
  EXPECT_EQ(device.name(), "Device(cam2:80)");

  // Identity attributes are taken as they are; nothing else is a change.
  device.TakeChanged();
  EXPECT_FALSE(Apply(device, R"(<Device Serial="S1" Firmware="F1" Name="N1"/>)"));
  EXPECT_EQ(device.serial(), "S1");
  EXPECT_EQ(device.model_name(), "N1");
}

TEST_F(DeviceElementTest, DisablingStopsTheCameraAndEnablingReadsItAgain) {
  ConfigureCamera();
  ASSERT_TRUE(PumpUntil([&] { return camera_.requests() >= 2 && Camera().IsIdle(); }));
  ConfigureCamera("Enabled=\"0\"");
  CDevice& device = Camera();
  EXPECT_FALSE(device.enabled());
  for (const auto& input : device.inputs()) EXPECT_FALSE(input->impl);
  // Disabling still leaves one request in the queue, but the ten passes that follow must not send
  // it.
  ASSERT_EQ(device.queue().size(), 1u);
  const std::size_t before = camera_.requests();
  Pump(10);
  EXPECT_EQ(camera_.requests(), before);

  ConfigureCamera("Enabled=\"1\"");
  EXPECT_TRUE(device.enabled());
  ASSERT_EQ(device.queue().size(), 1u);  // the restart dropped what this element queued before it
  EXPECT_FALSE(device.AnySocketWithinConnectWindow());
  ASSERT_TRUE(PumpUntil([&] { return camera_.requests() > before; }, 20));
  // Targets count from zero, so the number of earlier requests is also the index of the first new
  // one: after two requests it is targets()[2].
  EXPECT_EQ(camera_.targets()[before], "/cgi-bin/admin/getparam.cgi");
}

TEST_F(DeviceElementTest, TheDescriptionCountsStreamZeroInputsAndListsTheOtherStreams) {
  CDevice device(4);
  Apply(device, R"(<Device ipAddress="127.0.0.1" Name="IP8362"/>)");
  // The parameters go straight into the device, with no camera involved. Two channels times two
  // streams give four inputs, ordered by channel and then by stream.
  device.ParseCameraParameters({{"system_info_modelname", "IP8362"},
                                {"system_info_serialnumber", "1"},
                                {"system_info_firmwareversion", "1"},
                                {"capability_nvideoin", "2"},
                                {"capability_nmediastream", "2"},
                                {"capability_api_httpversion", "0301"}});
  ASSERT_EQ(device.inputs().size(), 4u);  // (0,0), (0,1), (1,0), (1,1)
  corvane::CInput& first = *device.inputs()[0];
  device.GetInput(1, 0)->enabled = 0;
  FakeInputImpls::Of(first)->connected = true;
  first.frameRates = {5, 10, 15, 30};
  // The forced rate caps the list: of 5, 10, 15 and 30 only the steps up to 15 are written.
  first.forcedFrameRate = 15;
  // Besides their sizes the two entries differ only in the fourth value, 1 here and 0 below, and
  // the Codec element ends up with just this one.
  first.resolutions["640x480"] = ResolutionEntry{0, 640, 480, 1, "", 30};
  first.resolutions["1x1"] = ResolutionEntry{0, 1, 1, 0, "", 30};  // not offered

  TiXmlElement devices("Devices");
  const TiXmlElement* written = device.WriteDevice(devices);
  ASSERT_NE(written, nullptr);
  const std::string xml = Print(*written);
  EXPECT_TRUE(xml.starts_with(R"(<Device Number="4" Enabled="1" ipAddress="127.0.0.1" Port="80" username="" )"
                              R"(password="" Name="IP8362" Serial="1" Firmware="1"><Video Inputs="2">)"))
      << xml;
  const TiXmlElement* codec = written->FirstChildElement("Codec");
  ASSERT_NE(codec, nullptr);
  const TiXmlElement* framerate = codec->FirstChildElement("Framerate");
  ASSERT_NE(framerate, nullptr);
  EXPECT_STREQ(framerate->Attribute("Steps"), "5,10,15");
  std::vector<std::string> resolutions;
  corvane::xml::ForEachChild(*codec, "Resolution", [&](const TiXmlElement& r) { resolutions.push_back(Print(r)); });
  EXPECT_EQ(resolutions, std::vector<std::string>{R"(<Resolution Width="640" Height="480" Name="640x480"/>)"});
  const TiXmlElement* encoder = codec->LastChild()->ToElement();
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(encoder->ValueStr(), "Encoder");
  EXPECT_STREQ(encoder->Attribute("Running"), "1");
  std::vector<std::string> contexts;
  corvane::xml::ForEachChild(*written, "Context",
                             [&](const TiXmlElement& c) { contexts.push_back(c.Attribute("Number")); });
  // Two of the four inputs have stream 1, one on each channel, but a single Context is expected.
  EXPECT_EQ(contexts, std::vector<std::string>{"1"});
  EXPECT_EQ(written->FirstChildElement("PTZ"), nullptr);  // no channel has pan/tilt/zoom

  FakeInputImpls::Of(first)->connected = false;
  // Running is worked out at each write from the implementation's present state, so a second write
  // into a new parent shows the lost connection.
  TiXmlElement again("Devices");
  const TiXmlElement* rewritten = device.WriteDevice(again);
  EXPECT_STREQ(rewritten->FirstChildElement("Codec")->LastChild()->ToElement()->Attribute("Running"), "0");
}

TEST_F(DeviceElementTest, ThePtzElementMarksTheChannelsWithoutPanTiltZoom) {
  CDevice device(4);
  Apply(device, R"(<Device ipAddress="127.0.0.1"/>)");
  device.ParseCameraParameters({{"system_info_modelname", "SD8363"},
                                {"system_info_serialnumber", "1"},
                                {"system_info_firmwareversion", "1"},
                                {"capability_nvideoin", "2"},
                                {"capability_api_httpversion", "0301"},
                                {"capability_joystick", "1"},
                                {"camctrl_c0_preset_i0_name", "door"},
                                {"camctrl_c1_isptz", "0"}});
  EXPECT_TRUE(device.ptz_supported());
  // Once one channel has it, the line is written for every stream-0 input.
  EXPECT_EQ(LogsWith("PTZ supported"),
            std::vector<std::string>(2, "Device(127.0.0.1): PTZ supported, with joystick CGI."));
  TiXmlElement devices("Devices");
  const TiXmlElement* ptz = device.WriteDevice(devices)->FirstChildElement("PTZ");
  ASSERT_NE(ptz, nullptr);
  EXPECT_STREQ(ptz->Attribute("Enabled"), "1");
  // With all bits set the value is -1; clearing bit 1, worth 2, gives -3. The bits above the two
  // real channels stay set, so they say nothing about channels that exist.
  EXPECT_STREQ(ptz->Attribute("Supported"), "-3");  // bit 1 clear: channel 1 has none

  // The second half of an eight-channel server looks for no pan/tilt/zoom at all.
  CDevice second(5);
  Apply(second, R"(<Device ipAddress="127.0.0.1"/>)");
  // The second address equals the device's own, which makes this the half with channels 4 to 7. A
  // preset like the one given to the first device must not change the outcome.
  second.ParseCameraParameters({{"system_info_modelname", "VS8801"},
                                {"system_info_serialnumber", "1"},
                                {"system_info_firmwareversion", "1"},
                                {"capability_nvideoin", "8"},
                                {"network_ipaddress2", "127.0.0.1"},
                                {"camctrl_c0_preset_i0_name", "door"}});
  EXPECT_FALSE(second.ptz_supported());
}

// Neither the plug-in's own file nor any log line holds the password, plain or in Base64; the file's
// encrypted form brings it back.
TEST_F(DeviceElementTest, ThePasswordIsStoredOnlyThroughTheHostCipher) {
  host_.cipher = ScramblingHost;
  ConfigureCamera(R"(username="root" password="Secret-7")");
  ASSERT_TRUE(PumpUntil([&] { return camera_.requests() >= 2 && Camera().IsIdle(); }));
  const std::string file = OwnFile();
  // Without this check the searches below would also pass on a file in which no password was
  // stored at all.
  ASSERT_NE(file.find("encrypt=\"CED2203\""), std::string::npos) << file;
  // The Base64 of the password alone is not part of the Base64 of root:Secret-7, because the five
  // bytes in front shift the three-byte groups, so each form needs its own search.
  for (const std::string& secret :
       {std::string("Secret-7"), Base64EncodeString("Secret-7"), Base64EncodeString("root:Secret-7")}) {
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
    for (const std::string& line : host_.Logs()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }

  TiXmlDocument saved;
  saved.Parse(file.c_str());
  // A handle carries null through the whole chain, so the single check on the result covers a
  // missing element at every level.
  const TiXmlElement* stored = TiXmlHandle(&saved)
                                   .FirstChildElement("Tolm")
                                   .FirstChildElement("Devices")
                                   .FirstChildElement("Device")
                                   .ToElement();
  ASSERT_NE(stored, nullptr) << file;
  // A fresh device has not seen the password before, so it can only get it from the stored
  // element.
  CDevice restored(5);
  restored.Apply(*stored, true, *manager_);
  EXPECT_EQ(restored.password(), "Secret-7");
  EXPECT_EQ(restored.authorization(), "Basic " + Base64EncodeString("root:Secret-7"));
}

}  // namespace
}  // namespace corvane::test
