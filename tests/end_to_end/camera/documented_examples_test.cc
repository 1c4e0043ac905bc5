// The XML examples of docs/host-interface.md, taken from the document itself and handed to the real library
// as written, against the simulated dome: each must be accepted and do what the document says of it (the
// camera requests it makes, the documents the plug-in answers with). An example the document gains without a
// case here fails the first test, so that no example goes unproven.
//
// Examples are the fenced blocks whose info string is "xml NAME". The document's camera address and port
// (192.0.2.10, port 80) are replaced by the simulated camera's; everything else goes as it stands.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "end_to_end/camera/camera_system.h"
#include "support/media_clips.h"

namespace corvane::test {
namespace {

constexpr char kPassword[] = "secret";  // the examples' password
constexpr char kIdentified[] = "Device(127.0.0.1): Identified camera - SD9000, MAC 02CA00000002, FW SD9000-SIM-0310a.";
const std::string kSetParameters = "GET /cgi-bin/admin/setparam.cgi?";

// Every example of the document, by name.
std::map<std::string, std::string> ReadExamples() {
  std::ifstream file(CORVANE_HOST_INTERFACE_DOC);
  std::map<std::string, std::string> examples;
  std::string line;
  std::string name;
  std::string text;
  bool inside = false;
  while (std::getline(file, line)) {
    if (!inside && line.starts_with("```xml ")) {
      inside = true;
      name = line.substr(7);
      text.clear();
    } else if (inside && line.starts_with("```")) {
      inside = false;
      examples[name] = text;
    } else if (inside) {
      text += line + "\n";
    }
  }
  return examples;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The document's root element, printed compactly; without the Time and Milliseconds attributes of every
// element when `without_times`. Empty when the text is not XML.
void DropTimes(TiXmlElement& element) {
  element.RemoveAttribute("Time");
  element.RemoveAttribute("Milliseconds");
  for (TiXmlElement* child = element.FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    DropTimes(*child);
}

std::string Canonical(const std::string& text, bool without_times = false) {
  TiXmlDocument document;
  document.Parse(text.c_str());
  TiXmlElement* root = document.RootElement();
  if (document.Error() || root == nullptr) return "";
  if (without_times) DropTimes(*root);
  TiXmlPrinter printer;
  printer.SetStreamPrinting();
  root->Accept(&printer);
  return printer.CStr();
}

class DocumentedExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BuildDir().empty()) << "CORVANE_BUILD_DIR names the build folder";
    examples_ = ReadExamples();
    ASSERT_FALSE(examples_.empty()) << "no examples in " << CORVANE_HOST_INTERFACE_DOC;
    // The dome streams: pan/tilt/zoom moves go out only for an input whose stream is connected.
    std::string error;
    const std::filesystem::path clip = e2e::MakeClip(e2e::ClipKind::kH264Long, error);
    ASSERT_FALSE(clip.empty()) << error;
    camera_ = StartCamera("dome", kPassword, 0, clip.string());
    ASSERT_TRUE(camera_);
    plugin_ = std::make_unique<RunningPlugin>();
    ASSERT_TRUE(plugin_->started()) << plugin_->failure();
  }

  void TearDown() override {
    if (plugin_) plugin_->Stop();
  }

  // The example as the host sends it here.
  std::string Example(const std::string& name) const {
    const auto found = examples_.find(name);
    EXPECT_NE(found, examples_.end()) << "the document has no example " << name;
    if (found == examples_.end()) return "";
    return Replace(Replace(found->second, "192.0.2.10", "127.0.0.1"), "Port=\"80\"",
                   "Port=\"" + std::to_string(camera_->http_port()) + "\"");
  }

  // The camera's request lines from `mark` on that contain `part`, once `count` of them came.
  std::vector<std::string> Requests(std::size_t mark, const std::string& part, std::size_t count) const {
    return AwaitLines(
        *camera_, mark, count, [&](const std::string& line) { return line.find(part) != std::string::npos; },
        kRetryPatience);
  }

  // Whether an event from position `from` on is the example's document.
  bool AwaitEvent(const std::string& expected, std::size_t from, bool without_times = false) const {
    const std::string wanted = Canonical(expected, without_times);
    EXPECT_FALSE(wanted.empty()) << "not XML: " << expected;
    return plugin_->host().WaitUntil(
        [&] {
          const std::vector<std::string> events = plugin_->Events();
          for (std::size_t i = from; i < events.size(); ++i)
            if (Canonical(events[i], without_times) == wanted) return true;
          return false;
        },
        kPatience);
  }

  void AddCamera() {
    ASSERT_TRUE(plugin_->Configure(Example("add-camera")));
    ASSERT_TRUE(plugin_->WaitForLog(kIdentified, kPatience)) << Listing(plugin_->Logs());
  }

  std::map<std::string, std::string> examples_;
  WorkDir dir_;
  std::unique_ptr<camera_sim::SimulatedCamera> camera_;
  std::unique_ptr<RunningPlugin> plugin_;
};

TEST(DocumentedExampleList, EveryExampleHasItsCase) {
  std::set<std::string> names;
  for (const auto& [name, text] : ReadExamples()) names.insert(name);
  const std::set<std::string> run = {"module-information", "add-camera", "status-ok", "frame-rate",
                                     "remove-camera",      "globals",    "output-on", "output-off",
                                     "output-alarm",       "pan-right",  "pan-stop"};
  EXPECT_EQ(names, run) << "an example of " << CORVANE_HOST_INTERFACE_DOC
                        << " has no case here, or a case lost its example";
}

TEST_F(DocumentedExamples, ConfigurationDocumentsDoWhatTheyAreDocumentedToDo) {
  // Open's first document.
  const std::vector<std::string> documents = plugin_->host().Documents(kHostRecordDocument);
  ASSERT_FALSE(documents.empty());
  EXPECT_EQ(Canonical(documents.front()), Canonical(Example("module-information")));

  // Added: identified through getparam, then described with its model; the status names a camera that answered.
  std::size_t events = plugin_->Events().size();
  ASSERT_NO_FATAL_FAILURE(AddCamera());
  const std::vector<std::string> getparam = Requests(0, "getparam.cgi", 1);
  ASSERT_FALSE(getparam.empty());
  EXPECT_EQ(getparam.front(), "GET /cgi-bin/admin/getparam.cgi");
  EXPECT_TRUE(AwaitEvent(Example("status-ok"), events)) << Listing(plugin_->Events());
  EXPECT_TRUE(Eventually(
      [&] {
        const std::vector<std::string> descriptions = plugin_->Descriptions();
        return !descriptions.empty() && descriptions.back().find("<Device Number=\"1\"") != std::string::npos &&
               descriptions.back().find("Name=\"SD9000\"") != std::string::npos;
      },
      kPatience))
      << Listing(plugin_->Descriptions());

  // The frame rate goes to every codec the dome offers.
  std::size_t mark = camera_->RequestCount();
  ASSERT_TRUE(plugin_->Configure(Example("frame-rate")));
  EXPECT_EQ(Requests(mark, "maxframe=", 1),
            std::vector<std::string>{kSetParameters + "videoin_c0_s0_h265_maxframe=15&videoin_c0_s0_h264_maxframe=15"
                                                      "&videoin_c0_s0_mjpeg_maxframe=15"})
      << Listing(RequestLines(*camera_, mark));

  // The new time server reaches the identified camera at once. The host's globals are the process's: they are
  // put back afterwards.
  mark = camera_->RequestCount();
  ASSERT_TRUE(plugin_->Configure(Example("globals")));
  const std::vector<std::string> ntp = Requests(mark, "system_ntp=", 1);
  ASSERT_EQ(ntp.size(), 1u) << Listing(RequestLines(*camera_, mark));
  EXPECT_NE(ntp.front().find("system_ntp=192.0.2.123&"), std::string::npos) << ntp.front();
  ASSERT_TRUE(
      plugin_->Configure("<Tolm Delta=\"0\"><Servers><Server><Globals IPCameraNTPAddress=\"\" SecondsPerConnect=\"" +
                         std::to_string(kSecondsPerConnect) + "\"/></Server></Servers></Tolm>"));

  // Removed: the next description has no device.
  const std::size_t described = plugin_->Descriptions().size();
  ASSERT_TRUE(plugin_->Configure(Example("remove-camera")));
  EXPECT_TRUE(Eventually(
      [&] {
        const std::vector<std::string> descriptions = plugin_->Descriptions();
        return descriptions.size() > described && descriptions.back().find("<Device Number") == std::string::npos;
      },
      kPatience))
      << Listing(plugin_->Descriptions());
}

TEST_F(DocumentedExamples, CommandDocumentsDoWhatTheyAreDocumentedToDo) {
  ASSERT_NO_FATAL_FAILURE(AddCamera());
  ASSERT_TRUE(plugin_->WaitForLog("SD9000 1 receiving video", kPatience)) << Listing(plugin_->Logs());

  // Output 0 on: the camera's outputs are written, and the host hears the alarm with the request's time.
  std::size_t mark = camera_->RequestCount();
  std::size_t events = plugin_->Events().size();
  ASSERT_TRUE(plugin_->Command(Example("output-on")));
  EXPECT_EQ(Requests(mark, "setdo.cgi", 1), std::vector<std::string>{"GET /cgi-bin/dido/setdo.cgi?do0=1"})
      << Listing(RequestLines(*camera_, mark));
  EXPECT_TRUE(AwaitEvent(Example("output-alarm"), events)) << Listing(plugin_->Events());

  // Off: the request ends at its time, already past, so the next tick lets the output go.
  mark = camera_->RequestCount();
  events = plugin_->Events().size();
  ASSERT_TRUE(plugin_->Command(Example("output-off")));
  EXPECT_EQ(Requests(mark, "setdo.cgi", 1), std::vector<std::string>{"GET /cgi-bin/dido/setdo.cgi?do0=0"})
      << Listing(RequestLines(*camera_, mark));
  EXPECT_TRUE(AwaitEvent(Replace(Example("output-alarm"), "Alarm=\"1\"", "Alarm=\"0\""), events, true))
      << Listing(plugin_->Events());

  // Pan right at speed 5, then stop.
  const std::string camctrl = "GET /cgi-bin/viewer/camctrl.cgi?channel=0&camid=1&";
  mark = camera_->RequestCount();
  ASSERT_TRUE(plugin_->Command(Example("pan-right")));
  EXPECT_EQ(Requests(mark, "camctrl.cgi", 1), std::vector<std::string>{camctrl + "vx=9&vy=0&vs=9"})
      << Listing(RequestLines(*camera_, mark));
  mark = camera_->RequestCount();
  ASSERT_TRUE(plugin_->Command(Example("pan-stop")));
  EXPECT_EQ(Requests(mark, "camctrl.cgi", 1), std::vector<std::string>{camctrl + "vx=0&vy=0&vs=0"})
      << Listing(RequestLines(*camera_, mark));
}

}  // namespace
}  // namespace corvane::test
