// Configuration documents: which devices they create, apply and remove, the two global settings, analytics,
// and when the description is sent again.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <stdexcept>
#include <string>

#include "support/manager_fixture.h"

namespace corvane::test {
namespace {

class ConfigTest : public ManagerTest {
 protected:
  // The flag true marks the document as the plug-in's own file. The tests compare this path with
  // Configure, which plays the host: the two differ in the device's origin, in full or partial
  // apply, and in what Delta 0 allows.
  void ApplyOwnFile(const std::string& text) {
    TiXmlDocument document;
    document.Parse(text.c_str());
    manager_->ProcessConfigXml(document, true);
  }
};

// A device that keeps every optional operation at its base version.
class PlainDevice : public ipDevice {
 public:
  int AddDescriptors(fd_set*, fd_set*, fd_set*) override { return -1; }
  bool HandleDescriptors(fd_set*, fd_set*, fd_set*) override { return false; }
  void Tick(std::int64_t, std::uint16_t) override {}
  TiXmlElement* WriteDevice(TiXmlElement&) override { return nullptr; }
  // True reports a change, so configuring such a device sends a description; tests that count
  // descriptions afterwards clear the host first.
  bool Apply(const TiXmlElement&, bool, ipManager&) override { return true; }
  void Command(const TiXmlElement&) override {}
  void TimeServerChanged() override {}
  void AfterSend(TiXmlElement&) override {}
};

// From the host, a Delta of 0, a missing one and one that is no number all leave the devices
// alone, and so does a root not named Tolm.
TEST_F(ConfigTest, OnlyANonZeroDeltaTouchesDevices) {
  const std::string device = R"(<Device Number="1" ipAddress="cam"/>)";
  Configure(DevicesDocument(device, 0));
  Configure("<Tolm><Devices ID=\"1638400\">" + device + "</Devices></Tolm>");  // no Delta: ignored
  Configure("<Tolm Delta=\"x\"><Devices ID=\"1638400\">" + device + "</Devices></Tolm>");
  Configure("<Other Delta=\"1\"><Devices ID=\"1638400\">" + device + "</Devices></Other>");
  EXPECT_TRUE(devices_.created.empty());
  EXPECT_TRUE(Descriptions().empty());

  // The same device element now creates a device, which shows that the silence above came from the
  // Delta and the root, not from the element.
  Configure(DevicesDocument(device, 1));
  ASSERT_NE(devices_.device(1), nullptr);
  EXPECT_EQ(Descriptions().size(), 1u);
}

// Numbers run from 1 to 256 and the slot index is one less, so 256 is the last valid number and
// 257 the first to be skipped.
TEST_F(ConfigTest, NumberNamesTheSlotAndOutOfRangeNumbersAreSkipped) {
  Configure(DevicesDocument(R"(<Device Number="0" ipAddress="a"/><Device Number="257" ipAddress="a"/>)"
                            R"(<Device Number="x" ipAddress="a"/><Device ipAddress="a"/>)"
                            R"(<Device Number="256" ipAddress="a"/><Device Number="5" ipAddress="b"/>)"
                            // beyond int: not device 1, as a wrapped conversion would make it
                            R"(<Device Number="4294967297" ipAddress="a"/>)"));
  using Created = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // Pairs of number and slot index, in document order: 256 comes before 5 because its element
  // does. The five skipped elements leave no trace, nor do they stop the ones after them.
  EXPECT_EQ(devices_.created, (Created{{256, 255}, {5, 4}}));
  EXPECT_EQ(manager_->GetDevice(256), devices_.device(256));
  // Zero has to be refused before one is subtracted for the index.
  EXPECT_EQ(manager_->GetDevice(0), nullptr);
}

// A missing ID is treated like a foreign one, so of the three elements only the last creates its
// device.
TEST_F(ConfigTest, DevicesElementsOfAnotherModuleAreSkipped) {
  Configure(R"(<Tolm Delta="1"><Devices ID="1703936"><Device Number="1" ipAddress="a"/></Devices>)"
            R"(<Devices><Device Number="2" ipAddress="a"/></Devices>)"
            R"(<Devices ID="1638400"><Device Number="3" ipAddress="a"/></Devices></Tolm>)");
  using Created = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(devices_.created, (Created{{3, 2}}));
}

TEST_F(ConfigTest, HostDevicesAreNewWithAFullApplyExistingOnesGetAPartialOne) {
  Configure(DevicesDocument(R"(<Device Number="3" ipAddress="c"/>)"));
  // Mixes two new devices with one that already exists, because full or partial is decided for
  // each device and not for the document.
  Configure(DevicesDocument(
      R"(<Device Number="1" ipAddress="a"/><Device Number="2" ipAddress="b"/><Device Number="3" ipAddress="c2"/>)"));
  for (std::uint32_t n : {1u, 2u}) {
    SCOPED_TRACE(n);
    FakeDevice* device = devices_.device(n);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->config_origin, ConfigMode::kFromHost);
    ASSERT_EQ(device->applied.size(), 1u);
    EXPECT_TRUE(device->applied[0].full);
  }
  FakeDevice* third = devices_.device(3);
  // The first entry is the full apply from its creation, the second the partial one from the
  // document above.
  ASSERT_EQ(third->applied.size(), 2u);
  EXPECT_FALSE(third->applied[1].full);
  EXPECT_EQ(third->applied[1].element, R"(<Device Number="3" ipAddress="c2" />)");
}

// The same file is applied twice. The second time the device already exists and would get a
// partial apply from the host, but a file counts as complete, so it is full again. Delta 0 does
// not hold the devices back here either.
TEST_F(ConfigTest, OwnFileDevicesComeFromTheFileAndAreAppliedInFull) {
  ApplyOwnFile(R"(<Tolm Delta="0"><Devices ID="1638400"><Device Number="4" ipAddress="d"/></Devices></Tolm>)");
  ApplyOwnFile(R"(<Tolm Delta="0"><Devices ID="1638400"><Device Number="4" ipAddress="d"/></Devices></Tolm>)");
  FakeDevice* device = devices_.device(4);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->config_origin, ConfigMode::kFromOwnFile);
  ASSERT_EQ(device->applied.size(), 2u);
  EXPECT_TRUE(device->applied[0].full);
  EXPECT_TRUE(device->applied[1].full);
}

TEST_F(ConfigTest, AnEmptyAddressRemovesTheDevice) {
  Configure(DevicesDocument(R"(<Device Number="2" ipAddress="b"/>)"));
  // Drops the description sent for the creation, so that the count below covers the removal alone.
  host_.Clear();

  // Device 9 was never created. Its empty address must cause neither a destruction nor an entry in
  // the removed list, even next to a removal that does happen.
  Configure(DevicesDocument(R"(<Device Number="2" ipAddress=""/><Device Number="9" ipAddress=""/>)"));
  EXPECT_EQ(devices_.device(2), nullptr);
  EXPECT_EQ(devices_.destroyed, std::vector<std::uint32_t>{2});
  using Removed = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // Number and slot index again: device 2 leaves slot 1.
  EXPECT_EQ(Descriptor().removed, (Removed{{2, 1}}));
  ASSERT_EQ(Descriptions().size(), 1u);
  // The space after the name matters, since the description still holds a Devices element that a
  // shorter search text would match.
  EXPECT_EQ(Descriptions()[0].find("<Device "), std::string::npos);

  // The same element for an empty slot changes nothing.
  host_.Clear();
  Configure(DevicesDocument(R"(<Device Number="2" ipAddress=""/>)"));
  EXPECT_TRUE(Descriptions().empty());
  // The list is not reset between documents, so a size of 1 means that nothing was added.
  EXPECT_EQ(Descriptor().removed.size(), 1u);
}

// An absent address is not an empty one: only the empty text removes a device, so the host can
// change a name without repeating the address.
TEST_F(ConfigTest, AnElementWithoutAnAddressIsAppliedToTheExistingDevice) {
  Configure(DevicesDocument(R"(<Device Number="2" ipAddress="b"/>)"));
  Configure(DevicesDocument(R"(<Device Number="2" Name="x"/>)"));
  ASSERT_NE(devices_.device(2), nullptr);
  EXPECT_EQ(devices_.device(2)->applied.size(), 2u);
}

TEST_F(ConfigTest, TheDescriptionIsSentOnlyWhenSomethingChanged) {
  // The hook runs before a new device gets its first apply, so already the creating document finds
  // a device that reports no change. Creation by itself therefore does not send a description.
  devices_.configure = [](FakeDevice& d) { d.apply_result = false; };
  Configure(DevicesDocument(R"(<Device Number="1" ipAddress="a"/>)"));
  EXPECT_NE(devices_.device(1), nullptr);
  EXPECT_TRUE(Descriptions().empty());

  devices_.device(1)->apply_result = true;
  Configure(DevicesDocument(R"(<Device Number="1" ipAddress="a"/>)"));
  EXPECT_EQ(Descriptions().size(), 1u);
}

// After a refused creation the manager must go on working with an empty slot: asking for device 1
// gives null, and the next document creates device 2 as usual.
TEST_F(ConfigTest, ADeviceThatCannotBeCreatedLeavesItsSlotEmpty) {
  devices_.refuse = true;
  Configure(DevicesDocument(R"(<Device Number="1" ipAddress="a"/>)"));
  devices_.refuse = false;
  Configure(DevicesDocument(R"(<Device Number="2" ipAddress="b"/>)"));
  EXPECT_EQ(manager_->GetDevice(1), nullptr);
  EXPECT_NE(manager_->GetDevice(2), nullptr);
}

TEST_F(ConfigTest, OneDeviceThatThrowsDoesNotCostTheOthersTheirEntries) {
  // The hook is called for each device created, so the number picks the one that throws. Device 2
  // stands in the middle, which shows both that the earlier device is kept and that the loop goes
  // on to the later one.
  devices_.configure = [](FakeDevice& d) {
    if (d.number == 2) d.on_apply = [] { throw std::runtime_error("bad element"); };
  };
  ApplyOwnFile(R"(<Tolm Delta="0"><Devices ID="1638400"><Device Number="1" ipAddress="a"/>)"
               R"(<Device Number="2" ipAddress="b"/><Device Number="3" ipAddress="c"/></Devices></Tolm>)");
  EXPECT_NE(devices_.device(1), nullptr);
  EXPECT_NE(devices_.device(3), nullptr);
  EXPECT_EQ(host_.Logs(), std::vector<std::string>{
                              "Error 'bad element' applying device 2. The rest of the configuration is applied."});
  // The failure does not hold back the description either, and device 3, which comes after the
  // throw, is in it.
  ASSERT_EQ(Descriptions().size(), 1u);
  EXPECT_NE(Descriptions()[0].find(R"(<Device Number="3" Address="c" />)"), std::string::npos);
}

// The rule is the reverse of the one for devices: settings in Globals are taken from a host
// document with Delta 0 and ignored with Delta 1.
TEST_F(ConfigTest, GlobalsComeOnlyWithDeltaZero) {
  Configure(DevicesDocument(R"(<Device Number="1" ipAddress="a"/>)"));
  const std::string globals = R"(<Servers><Server><Globals IPCameraNTPAddress="ntp.example" SecondsPerConnect="45"/>)"
                              R"(</Server></Servers>)";
  // Cleared once for all the documents below, so the last check says that none of them, not even
  // the one that changes both settings, sends a description.
  host_.Clear();

  Configure("<Tolm Delta=\"1\">" + globals + "</Tolm>");
  EXPECT_EQ(Descriptor().time_server, "");
  // Still the value from before the document, 300.
  EXPECT_EQ(Descriptor().seconds_per_connect, 300);

  Configure("<Tolm Delta=\"0\">" + globals + "</Tolm>");
  EXPECT_EQ(Descriptor().time_server, "ntp.example");
  EXPECT_EQ(Descriptor().seconds_per_connect, 45);
  // The device exists since before the change, so it must be told of the new time server, once.
  EXPECT_EQ(devices_.device(1)->time_server_changes, 1);

  // The same name again does not notify; a text that is no number leaves the retry time.
  Configure(R"(<Tolm Delta="0"><Servers><Server><Globals IPCameraNTPAddress="ntp.example" SecondsPerConnect="soon"/>)"
            R"(</Server></Servers></Tolm>)");
  EXPECT_EQ(devices_.device(1)->time_server_changes, 1);
  EXPECT_EQ(Descriptor().seconds_per_connect, 45);
  EXPECT_TRUE(Descriptions().empty());
}

// Two conditions must hold together: the descriptor has the setting, and the document is the own
// file. The same text is sent all four ways, and just the last changes 300 to 60.
TEST_F(ConfigTest, SecondsPerConnectOfTheDevicesElementIsReadOnlyFromTheOwnFile) {
  const std::string document = R"(<Tolm Delta="1"><Devices ID="1638400" SecondsPerConnect="60"/></Tolm>)";
  Configure(document);
  ApplyOwnFile(document);
  EXPECT_EQ(Descriptor().seconds_per_connect, 300);  // the camera descriptor has no such setting

  Descriptor().has_seconds_per_connect = true;
  Configure(document);
  EXPECT_EQ(Descriptor().seconds_per_connect, 300);
  ApplyOwnFile(document);
  EXPECT_EQ(Descriptor().seconds_per_connect, 60);
}

TEST_F(ConfigTest, AnalyticsGoToPresentDevicesOfThisModule) {
  Configure(DevicesDocument(R"(<Device Number="1" ipAddress="a"/>)"));
  host_.Clear();
  // Besides the one good element there is an empty slot, the number 0 and an element for another
  // ID that does name device 1. Taking the last by mistake would make two entries for that device.
  Configure(R"(<Tolm Delta="1"><Analytics ID="1638400"><Device Number="1" Rule="r"/><Device Number="2"/>)"
            R"(<Device Number="0"/></Analytics><Analytics ID="7"><Device Number="1"/></Analytics></Tolm>)");
  ASSERT_EQ(devices_.device(1)->analytics_applied.size(), 1u);
  EXPECT_EQ(devices_.device(1)->analytics_applied[0].element, R"(<Device Number="1" Rule="r" />)");
  EXPECT_FALSE(devices_.device(1)->analytics_applied[0].full);  // the from-file flag
  // Analytics that were applied count as a change, and the elements without a device add no
  // description of their own.
  EXPECT_EQ(Descriptions().size(), 1u);

  // With Delta 0 analytics are not applied.
  Configure(R"(<Tolm Delta="0"><Analytics ID="1638400"><Device Number="1"/></Analytics></Tolm>)");
  EXPECT_EQ(devices_.device(1)->analytics_applied.size(), 1u);
}

// The base version of the analytics operation reports no change, so a matching element for a
// present device still sends nothing.
TEST_F(ConfigTest, ADeviceWithoutAnalyticsLeavesTheDescriptionAlone) {
  Descriptor().device_factory = [](std::uint32_t, std::uint32_t) { return new PlainDevice; };
  Configure(DevicesDocument(R"(<Device Number="1" ipAddress="a"/>)"));
  // Creating the device has sent a description, as its Apply returns true.
  host_.Clear();
  Configure(R"(<Tolm Delta="1"><Analytics ID="1638400"><Device Number="1"/></Analytics></Tolm>)");
  EXPECT_TRUE(Descriptions().empty());
}

// The user set of an address holds device numbers. Removing device 1 must take out 1 and leave 2,
// which may still be using the same address.
TEST_F(ConfigTest, ARemovedDeviceLeavesTheUsersOfItsAddress) {
  class AddressedDevice : public PlainDevice {
    // The removal can find the right set only if the device reports the address under which the
    // users are registered, hence the fixed value that matches the calls below.
    std::string GetAddress(std::uint8_t) const override { return "10.0.0.1"; }
  };
  Descriptor().device_factory = [](std::uint32_t, std::uint32_t) { return new AddressedDevice; };
  Configure(DevicesDocument(R"(<Device Number="1" ipAddress="10.0.0.1"/>)"));
  manager_->AddAddressUser("10.0.0.1", 1);
  manager_->AddAddressUser("10.0.0.1", 2);

  Configure(DevicesDocument(R"(<Device Number="1" ipAddress=""/>)"));
  EXPECT_EQ(manager_->GetDevice(1), nullptr);
  EXPECT_EQ(manager_->GetAddressUsers("10.0.0.1"), std::set<std::uint8_t>{2});
  // An address nobody registered gives an empty set, not an error.
  EXPECT_TRUE(manager_->GetAddressUsers("10.0.0.9").empty());
}

}  // namespace
}  // namespace corvane::test
