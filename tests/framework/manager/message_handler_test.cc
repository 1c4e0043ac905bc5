// Host messages in the loop: where each kind goes, that the host gets every buffer back exactly once, and
// that a document TinyXML cannot read changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "framework/manager/msg.h"
#include "support/manager_fixture.h"

namespace corvane::test {
namespace {

class MessageTest : public ManagerTest {};

TEST_F(MessageTest, EveryBufferIsReleasedOnceAndBeforeItsDocumentIsUsed) {
  int released_before_apply = -1;
  const void* config = nullptr;
  devices_.configure = [&](FakeDevice& d) { d.on_apply = [&] { released_before_apply = Releases(config); }; };
  config = PostConfig(DevicesDocument(R"(<Device Number="3" ipAddress="c"/>)"));
  const void* command = PostCommand(R"(<Tolm><Devices ID="1638400"><Device Number="3"/></Devices></Tolm>)");
  const void* alternative = Post(3, R"(<Tolm><Devices ID="1638400"><Device Number="3"/></Devices></Tolm>)");
  const void* device_data = PostCommand("raw", 0x190302);
  const void* no_device = PostCommand("raw", 0x190902);
  const void* broken = PostConfig("<Tolm Delta=\"1\"><Devices>");
  const void* resend = Post(4, "ignored");
  manager_->processmsgs();

  EXPECT_EQ(released_before_apply, 1);
  for (const void* buffer : {config, command, alternative, device_data, no_device, broken, resend})
    EXPECT_EQ(Releases(buffer), 1);
  EXPECT_EQ(host_.Records(kHostRecordRelease).size(), 7u);
  for (const CapturedRecord& r : host_.Records(kHostRecordRelease)) {
    EXPECT_EQ(r.record.length, 0u);
    EXPECT_EQ(r.record.format, 0u);
    EXPECT_EQ(r.record.source, 0x190000u);
  }

  FakeDevice* device = devices_.device(3);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->commands.size(), 2u);  // ids 2 and 3 alike
  EXPECT_EQ(Descriptions().size(), 2u);    // the new device, and id 4
}

TEST_F(MessageTest, DataForADeviceIsHandedOverUnparsed) {
  Configure(DevicesDocument(R"(<Device Number="3" ipAddress="c"/>)"));
  const std::string command = R"(<Tolm><Devices ID="1638400"><Device Number="3"/></Devices></Tolm>)";
  const void* data = PostCommand(command, 0x190305);
  manager_->processmsgs();

  FakeDevice* device = devices_.device(3);
  using Data = std::vector<std::pair<std::string, std::uint8_t>>;
  EXPECT_EQ(device->device_data, (Data{{command, 5}}));
  EXPECT_TRUE(device->commands.empty());
  EXPECT_EQ(Releases(data), 1);
}

TEST_F(MessageTest, ADeviceAddressStillLetsAResendRequestResend) {
  Configure(DevicesDocument(R"(<Device Number="3" ipAddress="c"/>)"));
  host_.Clear();
  const void* data = Post(4, "raw", 0x190301);
  manager_->processmsgs();

  using Data = std::vector<std::pair<std::string, std::uint8_t>>;
  EXPECT_EQ(devices_.device(3)->device_data, (Data{{"raw", 1}}));
  EXPECT_EQ(Descriptions().size(), 1u);
  EXPECT_EQ(Releases(data), 1);
}

TEST_F(MessageTest, HostTextIsReadToItsLengthOnly) {
  // The host's buffer is not NUL-terminated: what follows the length is not part of the document.
  const std::string document = DevicesDocument(R"(<Device Number="1" ipAddress="a"/>)");
  const std::string buffer = document + "<Device Number=\"2\"";
  manager_->post(new Msg(kConfigurationMsg, buffer.data(), static_cast<std::uint32_t>(document.size()), 0));
  manager_->processmsgs();
  EXPECT_NE(devices_.device(1), nullptr);
  EXPECT_TRUE(host_.Logs().empty());
}

TEST_F(MessageTest, UnreadableDocumentsAreLoggedAndChangeNothing) {
  Configure(DevicesDocument(R"(<Device Number="1" ipAddress="a"/>)"));
  const std::string own_file = OwnFile();
  const std::string full = DevicesDocument(R"(<Device Number="1" ipAddress=""/><Device Number="2" ipAddress="b"/>)");
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"empty", "", "Error document empty."},
      {"blank", " \r\n\t", "Error document empty."},
      {"not XML", "Delta=1", "Error document empty."},
      {"cut after the elements", full.substr(0, full.find("</Devices>")), "Error reading Element value."},
      {"cut inside an attribute", full.substr(0, full.find("ipAddress=\"b") + 12), "Error parsing Element."},
      {"unterminated comment", "<Tolm Delta=\"1\"><!-- " + full, "Error reading Element value."},
      {"wrong end tag", "<Tolm Delta=\"1\"><Devices ID=\"1638400\"></Tolm>", "Error reading end tag."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Clear();
    Configure(c.text);
    Command(c.text);
    EXPECT_EQ(host_.Logs(), (std::vector<std::string>{std::string("config xml document error ") + c.error,
                                                      std::string("write xml document error ") + c.error}));
    EXPECT_NE(devices_.device(1), nullptr);
    EXPECT_EQ(devices_.device(2), nullptr);
    EXPECT_TRUE(devices_.device(1)->commands.empty());
    EXPECT_TRUE(Descriptions().empty());
    EXPECT_EQ(host_.Records(kHostRecordRelease).size(), 2u);
  }
  EXPECT_EQ(OwnFile(), own_file);
}

}  // namespace
}  // namespace corvane::test
