// Command documents: which Device elements reach which device, and the storage reservation.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <boost/uuid/uuid_io.hpp>
#include <stdexcept>
#include <string>

#include "framework/descriptor/storage_reservation.h"
#include "framework/xml/storage_command.h"
#include "support/manager_fixture.h"

namespace corvane::test {
namespace {

class CommandTest : public ManagerTest {
 protected:
  // Slot 2 stays empty between the two devices, which gives the cases a valid number with nothing
  // behind it.
  CommandTest() {
    Configure(DevicesDocument(R"(<Device Number="1" ipAddress="a"/><Device Number="3" ipAddress="c"/>)"));
  }
  // Dereferences without a check, so a test may ask only for device 1 or 3 unless it configures
  // more.
  FakeDevice& device(std::uint32_t n) { return *devices_.device(n); }
};

// A command counts only inside an element carrying this module's ID, and a PTZ wrapper needs the
// ID on both levels. WebServices is the exception: it needs none, and its elements land in a list
// of their own.
TEST_F(CommandTest, DeviceElementsReachTheirDevices) {
  struct Case {
    const char* name;
    std::string document;
    std::vector<std::string> commands_of_1;
    std::vector<std::string> web_services_of_1;
  };
  // Spelled as TinyXML prints an element, with a space before the closing slash, so the recorded
  // command can be compared with the very text that was sent.
  const std::string d1 = R"(<Device Number="1" Pan="2" />)";
  const Case cases[] = {
      {"devices", "<Tolm><Devices ID=\"1638400\">" + d1 + "</Devices></Tolm>", {d1}, {}},
      {"devices without ID", "<Tolm><Devices>" + d1 + "</Devices></Tolm>", {}, {}},
      {"devices of another module", "<Tolm><Devices ID=\"1703936\">" + d1 + "</Devices></Tolm>", {}, {}},
      {"ptz", "<Tolm><PTZ ID=\"1638400\"><Devices ID=\"1638400\">" + d1 + "</Devices></PTZ></Tolm>", {d1}, {}},
      {"ptz without ID", "<Tolm><PTZ><Devices ID=\"1638400\">" + d1 + "</Devices></PTZ></Tolm>", {}, {}},
      {"ptz devices without ID", "<Tolm><PTZ ID=\"1638400\"><Devices>" + d1 + "</Devices></PTZ></Tolm>", {}, {}},
      {"web services need no ID", "<Tolm><WebServices>" + d1 + "</WebServices></Tolm>", {}, {d1}},
      {"empty slot and bad numbers",
       R"(<Tolm><Devices ID="1638400"><Device Number="2"/><Device Number="0"/><Device Number="257"/>)"
       R"(<Device/></Devices></Tolm>)",
       {},
       {}},
      {"no Tolm root", "<Other><Devices ID=\"1638400\">" + d1 + "</Devices></Other>", {}, {}},
      {"storage reaches no device",
       R"(<Tolm><Storage><Reservation GUID="00000000-0000-0000-0000-000000000001" ReserveGB="5" TmpDir="t")"
       R"( OutDir="o"/></Storage></Tolm>)",
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One fixture serves all cases, so the records start empty each time. Clearing the host also
    // drops the description sent when the constructor configured the devices; without that the
    // last check would fail in the first case.
    device(1).commands.clear();
    device(1).web_services.clear();
    host_.Clear();
    Command(c.document);
    EXPECT_EQ(device(1).commands, c.commands_of_1);
    EXPECT_EQ(device(1).web_services, c.web_services_of_1);
    // Device 3 exists but no case names it, so anything recorded here was delivered to the wrong
    // device.
    EXPECT_TRUE(device(3).commands.empty());
    EXPECT_TRUE(device(3).web_services.empty());
    // Skipped elements are passed over silently, and a command that does arrive is no reason to
    // send the description again.
    EXPECT_TRUE(host_.Logs().empty());
    EXPECT_TRUE(Descriptions().empty());
  }
}

// Device 3 is addressed from two separate Devices elements with device 1 in between. Both steps
// must arrive, in order: stopping at the first Devices element would lose Step 2, and keeping one
// command per device would lose Step 1.
TEST_F(CommandTest, EveryElementIsAppliedInDocumentOrder) {
  Command(R"(<Tolm><Devices ID="1638400"><Device Number="3" Step="1"/><Device Number="1"/></Devices>)"
          R"(<Devices ID="1638400"><Device Number="3" Step="2"/></Devices></Tolm>)");
  EXPECT_EQ(device(3).commands,
            (std::vector<std::string>{R"(<Device Number="3" Step="1" />)", R"(<Device Number="3" Step="2" />)"}));
  EXPECT_EQ(device(1).commands.size(), 1u);
}

TEST_F(CommandTest, PtzElementsNeedTheFourthVersionWord) {
  // The document below has the same IDs as the ptz case above, which does reach device 1, so the
  // descriptor's version word alone makes the difference.
  Descriptor().version_word4 = 0;
  Command(R"(<Tolm><PTZ ID="1638400"><Devices ID="1638400"><Device Number="1"/></Devices></PTZ></Tolm>)");
  EXPECT_TRUE(device(1).commands.empty());
}

// Turns each call into one line of text, so a single vector comparison checks the kind of call,
// its arguments, the order and the count.
class FakeStorage final : public ipcam::ITidepoolPlugIn {
 public:
  void ReserveStorage(const boost::uuids::uuid& id, const std::string& tmp_dir, const std::string& out_dir) override {
    calls.push_back("reserve " + boost::uuids::to_string(id) + " " + tmp_dir + " " + out_dir);
  }
  void ReleaseStorage(const boost::uuids::uuid& id) override {
    calls.push_back("release " + boost::uuids::to_string(id));
  }
  std::vector<std::string> calls;
};

// A reservation needs a size from 1 to 4294967295 and both directories. A size of zero, an
// unreadable one or a missing directory releases the GUID instead, while a missing size or GUID
// attribute leads to no call at all.
TEST(StorageReservation, ReachesTheInterfaceAsSizeAndDirectoriesAllow) {
  struct Case {
    const char* name;
    const char* reservation;
    std::vector<std::string> calls;
  };
  // The form in which boost prints a UUID, lower case with dashes. The GUID given in braces
  // without dashes must come out the same, which shows that it was parsed and not passed on as
  // text.
  const std::string id = "12345678-9abc-def0-1234-56789abcdef0";
  // The sizes probe the limits of 32 bits. Were -1 wrapped to unsigned, it would become
  // 4294967295, the largest size that reserves, yet a release is expected.
  const Case cases[] = {
      {"reserve",
       R"(GUID="12345678-9abc-def0-1234-56789abcdef0" ReserveGB="20" TmpDir="/t" OutDir="/o")",
       {"reserve " + id + " /t /o"}},
      {"braces, no dashes",
       R"(GUID="{123456789abcdef0123456789abcdef0}" ReserveGB="1" TmpDir="t" OutDir="o")",
       {"reserve " + id + " t o"}},
      {"zero size",
       R"(GUID="12345678-9abc-def0-1234-56789abcdef0" ReserveGB="0" TmpDir="t" OutDir="o")",
       {"release " + id}},
      {"size not a number",
       R"(GUID="12345678-9abc-def0-1234-56789abcdef0" ReserveGB="lots" TmpDir="t" OutDir="o")",
       {"release " + id}},
      {"size with a plus sign",
       R"(GUID="12345678-9abc-def0-1234-56789abcdef0" ReserveGB="+7" TmpDir="t" OutDir="o")",
       {"reserve " + id + " t o"}},
      {"size with a plus sign alone",
       R"(GUID="12345678-9abc-def0-1234-56789abcdef0" ReserveGB="+" TmpDir="t" OutDir="o")",
       {"release " + id}},
      {"negative size",
       R"(GUID="12345678-9abc-def0-1234-56789abcdef0" ReserveGB="-1" TmpDir="t" OutDir="o")",
       {"release " + id}},
      {"size beyond 32 bits",
       R"(GUID="12345678-9abc-def0-1234-56789abcdef0" ReserveGB="4294967296" TmpDir="t" OutDir="o")",
       {"release " + id}},
      {"largest size",
       R"(GUID="12345678-9abc-def0-1234-56789abcdef0" ReserveGB="4294967295" TmpDir="t" OutDir="o")",
       {"reserve " + id + " t o"}},
      {"no output directory",
       R"(GUID="12345678-9abc-def0-1234-56789abcdef0" ReserveGB="3" TmpDir="t")",
       {"release " + id}},
      {"no size", R"(GUID="12345678-9abc-def0-1234-56789abcdef0" TmpDir="t" OutDir="o")", {}},
      {"no GUID", R"(ReserveGB="3" TmpDir="t" OutDir="o")", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case and before the call, so the log count below belongs to this case
    // alone.
    HostCapture host;
    TiXmlDocument document;
    document.Parse((std::string("<Reservation ") + c.reservation + "/>").c_str());
    FakeStorage storage;
    corvane::xml::ApplyStorageReservation(*document.RootElement(), storage);
    EXPECT_EQ(storage.calls, c.calls);
    // The log line goes with the call: one for a reserve or a release, none when the size or the
    // GUID is absent.
    EXPECT_EQ(host.Logs().size(), c.calls.empty() ? 0u : 1u);
  }
}

TEST(StorageReservation, LogsTheRequestAndRefusesAMalformedGuid) {
  HostCapture host;
  TiXmlDocument document;
  document.Parse(R"(<Reservation GUID="not-a-guid" ReserveGB="2" TmpDir="t" OutDir="o"/>)");
  FakeStorage storage;
  // Caught by hand so that the message can be compared as well. FAIL returns from the test, so the
  // checks after the handler run only when the exception came.
  try {
    corvane::xml::ApplyStorageReservation(*document.RootElement(), storage);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "invalid uuid string");
  }
  EXPECT_TRUE(storage.calls.empty());
  // The line is there although the call threw, so it is written before the GUID is parsed, and it
  // quotes the GUID as received.
  EXPECT_EQ(host.Logs(), std::vector<std::string>{"Tidepool - Storage reservation GUID not-a-guid space 2"});
}

}  // namespace
}  // namespace corvane::test
