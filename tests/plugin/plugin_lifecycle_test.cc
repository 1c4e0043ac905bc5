// The real libcorvane.so, driven through its seven exports the way the recording server drives it.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/host_core.h"
#include "plugin_test_support.h"

namespace corvane::test {
namespace {

using host::PluginHost;
using host::PluginLibrary;
using namespace std::chrono_literals;

// 0x190000 is 1638400 in decimal, the form in which the documents give it as their ID attribute.
constexpr std::uint64_t kPluginId = 0x190000;
constexpr auto kPatience = 30s;  // only a broken plug-in makes a wait take this long
constexpr char kExitLine[] = "Plug-in Read thread exiting.";
// Holds no device, so the plug-in must take it and release its buffer without sending a new
// description.
constexpr char kGlobalsOnly[] =
    R"(<Tolm Delta="0"><Servers><Server><Globals SecondsPerConnect="30"/></Server></Servers></Tolm>)";

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Keeps the attributes in document order, so comparing the result with a list checks names,
// values, order and that there is no extra attribute.
Attributes AttributesOf(const TiXmlElement* element) {
  Attributes out;
  for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
    out.emplace_back(a->Name(), a->Value());
  }
  return out;
}

// Lists direct child elements and skips text and comments, so an unexpected extra element shows up
// in a comparison.
std::vector<std::string> ChildNames(const TiXmlElement* element) {
  std::vector<std::string> out;
  for (const TiXmlElement* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
    out.push_back(c->Value());
  }
  return out;
}

// Returns nullptr when the library does not open, so callers check before use. The host takes over
// the library, and destroying the host closes it. keep_records is set because the tests look
// through the records afterwards.
std::unique_ptr<PluginHost> MakeHost() {
  std::string error;
  std::unique_ptr<PluginLibrary> library = PluginLibrary::Open(LibraryPath().string(), &error);
  EXPECT_TRUE(library) << error;
  if (!library) return nullptr;
  return std::make_unique<PluginHost>(std::move(library), PluginHost::Options{.keep_records = true});
}

bool WaitForReleases(const PluginHost& host, std::uint64_t count) {
  // Waits for at least count releases, so one too many does not hang the wait; the tests compare
  // the exact number afterwards. The result is false when the time runs out.
  return host.WaitUntil([&] { return host.Buffers().released >= count; }, kPatience);
}

void ExpectPluginRecord(const PluginInfoRecord& info) {
  EXPECT_EQ(info.plugin_id, kPluginId);
  EXPECT_EQ(info.version_word1, 0x1000068u);
  EXPECT_EQ(info.version_word2, 0x1000080u);
  EXPECT_EQ(info.version_word3, 0x2000010u);
  EXPECT_EQ(info.version_word4, 0x2000010u);
  EXPECT_EQ(info.capability_bytes[0], 1);
  EXPECT_EQ(info.capability_bytes[1], 1);
}

// A document sent to the host: compact, led by a declaration, and parsed here.
void Parse(const std::string& text, TiXmlDocument* document) {
  EXPECT_TRUE(text.starts_with("<?xml")) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  document->Parse(text.c_str());
  // A failed ASSERT leaves this function but not its caller. That is why callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE, without which they would go on to use a root element that may be
  // null.
  ASSERT_FALSE(document->Error()) << document->ErrorDesc() << ": " << text;
  ASSERT_NE(document->RootElement(), nullptr);
}

void ExpectModuleDocument(const std::string& text) {
  TiXmlDocument document;
  ASSERT_NO_FATAL_FAILURE(Parse(text, &document));
  const TiXmlElement* tolm = document.RootElement();
  EXPECT_EQ(std::string(tolm->Value()), "Tolm");
  EXPECT_EQ(AttributesOf(tolm), (Attributes{{"Delta", "0"}}));
  // If Modules is missing this gives nullptr, and the check below prints the document instead of
  // the test crashing.
  const TiXmlElement* module = tolm->FirstChildElement("Modules") != nullptr
                                   ? tolm->FirstChildElement("Modules")->FirstChildElement("Module")
                                   : nullptr;
  ASSERT_NE(module, nullptr) << text;
  EXPECT_EQ(AttributesOf(module), (Attributes{{"Name", "Corvane"}, {"ID", "1638400"}, {"Version", "26.1.3.0"}}));
}

// The description of a plug-in without cameras.
void ExpectEmptyDeviceDescription(const std::string& text) {
  TiXmlDocument document;
  ASSERT_NO_FATAL_FAILURE(Parse(text, &document));
  const TiXmlElement* tolm = document.RootElement();
  EXPECT_EQ(std::string(tolm->Value()), "Tolm");
  EXPECT_EQ(AttributesOf(tolm), (Attributes{{"Delta", "0"}}));
  EXPECT_EQ(ChildNames(tolm), (std::vector<std::string>{"Devices", "Analytics"})) << text;
  const TiXmlElement* devices = tolm->FirstChildElement("Devices");
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(AttributesOf(devices), (Attributes{{"ID", "1638400"},
                                               {"Description", "Vivotek"},
                                               {"MaxDevices", "255"},
                                               {"DefaultUsername", "root"},
                                               {"DefaultPassword", ""},
                                               {"SupportsInitialInfo", "-1"},
                                               {"SupportsSerialPTZ", "-1"},
                                               {"SupportsCertValidation", "0"},
                                               {"DefaultPort", "80"}}));
  // Without cameras the Devices element must be present but have no child element.
  EXPECT_EQ(devices->FirstChildElement(), nullptr) << text;
  const TiXmlElement* analytics = tolm->FirstChildElement("Analytics");
  ASSERT_NE(analytics, nullptr);
  EXPECT_EQ(AttributesOf(analytics), (Attributes{{"ID", "1638400"}}));
}

// The header fields that every non-media record carries, whatever its content.
void ExpectWellFormedRecords(const std::vector<host::ReceivedRecord>& records) {
  for (const host::ReceivedRecord& received : records) {
    const HostRecord& r = received.record;
    SCOPED_TRACE("record of kind " + std::to_string(r.kind) + ": " + received.data);
    EXPECT_EQ(r.size, 224u);
    EXPECT_EQ(r.version, 1u);
    EXPECT_EQ(r.source, kPluginId);
    EXPECT_EQ(r.inner_size, 0u);
    switch (r.kind) {
      case kHostRecordLog:
        EXPECT_EQ(r.format, static_cast<std::uint64_t>(kFormatLogText));
        // The stored text leaves out the NUL that the record counts: the 28 characters of
        // kExitLine come with a length of 29. Documents and events, below, are counted without
        // one.
        EXPECT_EQ(r.length, received.data.size() + 1) << "a log's length counts its NUL";
        break;
      case kHostRecordDocument:
      case kHostRecordEvent:
        EXPECT_EQ(r.format, static_cast<std::uint64_t>(kFormatXml));
        EXPECT_EQ(r.length, received.data.size());
        break;
      case kHostRecordRelease:
        EXPECT_EQ(r.format, 0u);
        EXPECT_EQ(r.length, 0u);
        break;
      // Any other kind, media included, is an error here, since there is no camera that could have
      // caused it.
      default: ADD_FAILURE() << "a plug-in without cameras sent a record of kind " << r.kind;
    }
  }
}

// The level must match exactly, but the text only at its start, so a caller need not know the
// details that follow, such as the parser's message.
bool HasLog(const PluginHost& host, std::uint64_t level, const std::string& prefix) {
  const auto logs = host.Records(kHostRecordLog);
  return std::any_of(logs.begin(), logs.end(), [&](const host::ReceivedRecord& log) {
    return log.record.value == level && log.data.starts_with(prefix);
  });
}

class PluginLifecycle : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so a missing build folder is
  // reported by this message alone.
  void SetUp() override { ASSERT_FALSE(BuildDir().empty()) << "CORVANE_BUILD_DIR names the build folder"; }

  ScratchDir dir_;  // the plug-in's own file goes here
};

TEST_F(PluginLifecycle, LoadOpenReadCloseUnloadThroughTheLibrary) {
  // Sanitizer runtimes start their helper threads with the first thread; let that happen before counting.
  std::thread([] {}).join();
  // The baseline for the thread checks: later calls report threads that are not in this set. It is
  // taken before dlopen so that a thread started by loading the library would count as new.
  const std::set<int> threads = Threads();

  std::unique_ptr<PluginHost> host = MakeHost();
  ASSERT_TRUE(host);
  EXPECT_EQ(NewThreads(threads), std::set<int>{}) << "after dlopen";
  std::string error;
  const std::optional<PluginInfoRecord> info = host->Load(&error);
  ASSERT_TRUE(info) << error;
  ExpectPluginRecord(*info);
  EXPECT_EQ(NewThreads(threads), std::set<int>{}) << "after Load";

  host->Open();
  EXPECT_EQ(NewThreads(threads), std::set<int>{}) << "after Open";
  const std::vector<std::string> documents = host->Documents(kHostRecordDocument);
  // Open alone produces these, before any reading starts, and in this order: the module first,
  // then its devices.
  ASSERT_EQ(documents.size(), 2u);
  ExpectModuleDocument(documents[0]);
  ExpectEmptyDeviceDescription(documents[1]);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "corvane.xml")) << "the description is kept in its own file";

  host->StartReading();
  EXPECT_TRUE(host->SendConfiguration(kGlobalsOnly));
  EXPECT_TRUE(host->SendCommand("<Tolm/>", 0));
  // Two buffers were accepted, so two releases are due. Waiting for them before Close makes sure
  // that both were handled by a running plug-in, and the counts at the end can be exact.
  ASSERT_TRUE(WaitForReleases(*host, 2));
  EXPECT_EQ(NewThreads(threads).size(), 1u) << "while reading: the host's Read thread and nothing else";

  // Close comes first and StopReading second. Once both are done, the thread set has to be back at
  // the baseline and the exit line has to be the last log.
  host->Close();
  host->StopReading();
  // A thread that has been joined can still be listed by the system for a moment, so this check is
  // not the plain NewThreads used elsewhere.
  EXPECT_EQ(NewThreadsAfterJoin(threads), std::set<int>{}) << "after Read returned";
  const std::vector<std::string> logs = host->Logs();
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.back(), kExitLine);
  EXPECT_TRUE(HasLog(*host, 0, kExitLine));

  host->Unload();
  EXPECT_EQ(NewThreads(threads), std::set<int>{}) << "after Unload";
  EXPECT_EQ(host->Documents(kHostRecordDocument).size(), 2u) << "a Delta=0 document changes no device";
  const host::BufferCounts buffers = host->Buffers();
  EXPECT_EQ(buffers.handed_over, 2u);
  EXPECT_EQ(buffers.released, 2u);
  EXPECT_EQ(buffers.unexpected, 0u);
  EXPECT_EQ(buffers.abandoned, 0u);
  ExpectWellFormedRecords(host->Records());
}

TEST_F(PluginLifecycle, SurvivesDlcloseAndASecondDlopen) {
  // Holds copies of what a cycle produced, because the host is gone, and the library closed, by
  // the time the checks run.
  struct Cycle {
    PluginInfoRecord info{};
    std::vector<std::string> documents;
    std::vector<std::string> logs;
    host::BufferCounts buffers;
  };
  // The lambda returns a value, so it uses EXPECT and early returns where a test body would use
  // ASSERT. A cycle cut short comes back without documents and then fails the size check below.
  auto run_cycle = [] {
    Cycle cycle;
    std::unique_ptr<PluginHost> host = MakeHost();
    if (!host) return cycle;
    std::string error;
    std::optional<PluginInfoRecord> info = host->Load(&error);
    EXPECT_TRUE(info) << error;
    if (!info) return cycle;
    cycle.info = *info;
    host->Open();
    host->StartReading();
    EXPECT_TRUE(host->SendConfiguration(kGlobalsOnly));
    EXPECT_TRUE(WaitForReleases(*host, 1));
    // The results are collected after Shutdown, so that the exit line is already among the logs.
    host->Shutdown();
    cycle.documents = host->Documents(kHostRecordDocument);
    cycle.logs = host->Logs();
    cycle.buffers = host->Buffers();
    return cycle;  // the host goes, and dlclose with it
  };

  const Cycle first = run_cycle();
  const Cycle second = run_cycle();  // this one also restores from the file the first one left
  // Both cycles must meet the same expectations: neither state from the first load nor the
  // restored file may change the documents, the logs or the buffer counts.
  for (const Cycle* cycle : {&first, &second}) {
    SCOPED_TRACE(cycle == &first ? "first cycle" : "second cycle");
    ExpectPluginRecord(cycle->info);
    ASSERT_EQ(cycle->documents.size(), 2u);
    ExpectModuleDocument(cycle->documents[0]);
    ExpectEmptyDeviceDescription(cycle->documents[1]);
    ASSERT_FALSE(cycle->logs.empty());
    EXPECT_EQ(cycle->logs.back(), kExitLine);
    EXPECT_EQ(cycle->buffers.released, 1u);
    EXPECT_EQ(cycle->buffers.unexpected, 0u);
    EXPECT_EQ(cycle->buffers.abandoned, 0u);
  }
}

TEST_F(PluginLifecycle, GivesBackEveryAcceptedBufferExactlyOnce) {
  std::unique_ptr<PluginHost> host = MakeHost();
  ASSERT_TRUE(host);
  std::string error;
  ASSERT_TRUE(host->Load(&error)) << error;
  host->Open();
  host->StartReading();

  struct Case {
    const char* name;
    std::string xml;
    std::uint32_t address;
    bool accepted;
  };
  // An address is taken when it is 0 or names a device of this module. In 0x190100 the module byte
  // is 0x19 and the device byte 1; 0x190000 has no device, and 0x1A0100 belongs to another module.
  // An empty document is refused even at address 0, but one that does not parse is accepted,
  // because parsing comes later.
  const Case commands[] = {
      {"the module's own address", "<Tolm/>", 0x190000, false},
      {"a device of this module", "<Tolm/>", 0x190100, true},  // raw device data: dropped, still released
      {"a device of another module", "<Tolm/>", 0x1A0100, false},
      {"address 0", "<Tolm/>", 0, true},
      {"an empty document", "", 0, false},
      {"a document that does not parse", "<Tolm", 0, true},
  };
  std::uint64_t accepted = 0;
  for (const Case& c : commands) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(host->SendCommand(c.xml, c.address), c.accepted);
    // Adds 1 for each row that should be accepted, which makes 3. The malformed configuration
    // below brings the total to 4, while the empty one is refused and adds nothing.
    accepted += c.accepted;
  }
  EXPECT_TRUE(host->SendConfiguration("<Tolm"));
  EXPECT_FALSE(host->SendConfiguration(""));
  ++accepted;

  // Waiting for all 4 releases before Shutdown shows that the running plug-in gives the buffers
  // back, not the shutdown. The equality below then also catches a buffer released twice.
  ASSERT_TRUE(WaitForReleases(*host, accepted));
  host->Shutdown();
  const host::BufferCounts buffers = host->Buffers();
  EXPECT_EQ(buffers.handed_over, accepted);
  EXPECT_EQ(buffers.released, accepted);
  EXPECT_EQ(buffers.unexpected, 0u);
  EXPECT_EQ(buffers.abandoned, 0u);
  EXPECT_EQ(buffers.outstanding, 0u);
  // A document that does not parse is still released, and reported.
  EXPECT_TRUE(HasLog(*host, 75, "config xml document error"));
  // The two ways in report separately: the malformed configuration is logged as "config", the
  // malformed command as "write".
  EXPECT_TRUE(HasLog(*host, 75, "write xml document error"));
  ExpectWellFormedRecords(host->Records());
}

}  // namespace
}  // namespace corvane::test
