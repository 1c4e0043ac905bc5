// The module information and device description documents: their exact text, the record that carries
// them, and the copy kept as the plug-in's own file.
#include <gtest/gtest.h>

#include <string>

#include "support/manager_fixture.h"

namespace corvane::test {
namespace {

// Ends without closing the tag, so each test adds the attributes that vary and then closes it.
// Whole documents are compared as text, which makes the order of the attributes part of what is
// checked.
constexpr const char* kDevicesStart =
    "<Devices ID=\"1638400\" Description=\"Vivotek\" MaxDevices=\"255\" DefaultUsername=\"root\" "
    "DefaultPassword=\"\" SupportsInitialInfo=\"-1\" SupportsSerialPTZ=\"-1\" SupportsCertValidation=\"0\"";

class DescriptionTest : public ManagerTest {};

TEST_F(DescriptionTest, ModuleInformationIsOneCompactDocument) {
  manager_->SendModuleInfo();
  const auto records = host_.Records(kHostRecordDocument);
  ASSERT_EQ(records.size(), 1u);
  // Compact means no line breaks or indentation. TinyXML prints a declaration without version and
  // encoding as the bare one at the start.
  const std::string expected =
      "<?xml ?><Tolm Delta=\"0\"><Modules><Module Name=\"Corvane\" ID=\"1638400\" Version=\"26.1.3.0\" />"
      "</Modules></Tolm>";
  EXPECT_EQ(records[0].data, expected);
  // The length counts the characters of the text without a terminating NUL.
  EXPECT_EQ(records[0].record.length, expected.size());
  EXPECT_EQ(records[0].record.format, kFormatXml);
  // The module ID as in the text: 0x19 is 25, and 25 times 65536 is 1638400.
  EXPECT_EQ(records[0].record.source, 0x190000u);
}

// Without devices both Devices and Analytics are still written, each closed in its own tag.
TEST_F(DescriptionTest, EmptyDescriptionOfTheCameraDescriptor) {
  manager_->SendInitialInfo();
  ASSERT_EQ(Descriptions().size(), 1u);
  EXPECT_EQ(Descriptions()[0], std::string("<?xml ?><Tolm Delta=\"0\">") + kDevicesStart +
                                   " DefaultPort=\"80\" /><Analytics ID=\"1638400\" /></Tolm>");
}

TEST_F(DescriptionTest, DevicesAppearInSlotOrderAndWhatTheyAddAfterSendingOnlyInTheOwnFile) {
  // Given in reverse, so the order 2, 7 below can come only from walking the slots.
  Configure(DevicesDocument(R"(<Device Number="7" ipAddress="b"/><Device Number="2" ipAddress="a"/>)"));
  ASSERT_EQ(Descriptions().size(), 1u);
  // Neither device shows the Stored attribute here, although the own file checked below has it:
  // the text for the host is made before AfterSend changes the elements.
  EXPECT_EQ(Descriptions()[0], std::string("<?xml ?><Tolm Delta=\"0\">") + kDevicesStart +
                                   " DefaultPort=\"80\"><Device Number=\"2\" Address=\"a\" />"
                                   "<Device Number=\"7\" Address=\"b\" /></Devices>"
                                   "<Analytics ID=\"1638400\"><Device Number=\"2\" /><Device Number=\"7\" />"
                                   "</Analytics></Tolm>");
  EXPECT_EQ(devices_.device(2)->after_sends, 1);

  // The own file is the same document, indented, with what AfterSend added.
  const std::string own = OwnFile();
  // The line break in the search text proves the indented form, as the host's copy has none.
  // Saving has to come after AfterSend, or Stored would be missing.
  EXPECT_NE(own.find("<Device Number=\"2\" Address=\"a\" Stored=\"1\" />\n"), std::string::npos) << own;
  EXPECT_NE(own.find("    <Analytics ID=\"1638400\">"), std::string::npos) << own;
}

TEST_F(DescriptionTest, OptionalAttributesFollowTheDescriptor) {
  struct Case {
    const char* name;
    // Applied to a freshly reset descriptor, so each case names just what differs from the camera
    // defaults.
    std::function<void(TestDescriptor&)> set;
    std::string devices_attributes;  // after SupportsCertValidation
    bool analytics;
    std::string children;
  };
  // A preferred option of 3 gives the list 3,1,2,4: the preferred one moves to the front and the
  // rest keep their order. A default port of 0 leaves the attribute out, and each further OEM
  // becomes a child of Devices.
  const Case cases[] = {
      {"camera descriptor", [](TestDescriptor&) {}, " DefaultPort=\"80\"", true, ""},
      {"preferred http option", [](TestDescriptor& d) { d.preferred_http_option = 3; },
       " HttpConfigOptions=\"3,1,2,4\" DefaultPort=\"80\"", true, ""},
      {"metadata", [](TestDescriptor& d) { d.supports_metadata = true; }, " SupportsMetadata=\"1\" DefaultPort=\"80\"",
       true, ""},
      {"seconds per connect",
       [](TestDescriptor& d) {
         d.has_seconds_per_connect = true;
         d.seconds_per_connect = 45;
       },
       " SecondsPerConnect=\"45\" DefaultPort=\"80\"", true, ""},
      {"no default port", [](TestDescriptor& d) { d.default_port = 0; }, "", true, ""},
      {"no analytics", [](TestDescriptor& d) { d.supports_analytics = false; }, " DefaultPort=\"80\"", false, ""},
      {"two OEMs", [](TestDescriptor& d) { d.oem_count = 2; }, " DefaultPort=\"80\"", true,
       "<OEM Description=\"\" DefaultUsername=\"\" DefaultPassword=\"\" SupportsInitialInfo=\"-1\" />"
       "<OEM Description=\"\" DefaultUsername=\"\" DefaultPassword=\"\" SupportsInitialInfo=\"-1\" />"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Carried over the reset so that every case keeps saving to the fixture's own path.
    const std::string file = Descriptor().config_file;
    Descriptor().Reset();
    Descriptor().config_file = file;
    c.set(Descriptor());
    host_.Clear();
    manager_->SendInitialInfo();

    std::string devices = std::string(kDevicesStart);
    devices += c.devices_attributes;
    // The children decide how the tag closes: with none it ends in itself, otherwise they stand
    // between a start and an end tag.
    devices += c.children.empty() ? " />" : ">" + c.children + "</Devices>";
    const std::string analytics = c.analytics ? "<Analytics ID=\"1638400\" />" : "";
    ASSERT_EQ(Descriptions().size(), 1u);
    std::string expected = "<?xml ?><Tolm Delta=\"0\">";
    expected.append(devices).append(analytics).append("</Tolm>");
    EXPECT_EQ(Descriptions()[0], expected);
  }
}

// The other supported features are written as -1, but this one as 1. The neighbouring attributes
// are part of the search text, so the place of the attribute is checked too.
TEST_F(DescriptionTest, CertificateValidationIsWrittenAsOne) {
  Descriptor().supports_cert_validation = true;
  manager_->SendInitialInfo();
  ASSERT_EQ(Descriptions().size(), 1u);
  EXPECT_NE(Descriptions()[0].find("SupportsSerialPTZ=\"-1\" SupportsCertValidation=\"1\" DefaultPort"),
            std::string::npos);
}

TEST_F(DescriptionTest, AFailedSaveLeavesTheHostCopyAndTheOldFile) {
  // The directory does not exist, so the file cannot be opened for writing. The host must get its
  // copy all the same, and the failure leaves no log line.
  Descriptor().config_file = (dir_.path() / "missing" / "corvane.xml").string();
  manager_->SendInitialInfo();
  EXPECT_EQ(Descriptions().size(), 1u);
  EXPECT_TRUE(host_.Logs().empty());
}

}  // namespace
}  // namespace corvane::test
