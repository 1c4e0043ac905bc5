// A camera's life through the real library: identified, its clock set, described to the host, kept in
// corvane.xml with its password sealed by the host, restored from that file alone by a new corvane-host
// process, and removed from the file again. No form of the password reaches a log line or the file.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "end_to_end/camera/camera_system.h"
#include "framework/util/base64.h"
#include "support/child_process.h"

namespace corvane::test {
namespace {

using camera_sim::ReceivedRequest;

// A password with a blank and a colon, which an unescaped query or header would split.
constexpr char kPassword[] = "Tr0ub4dor 3:x";
constexpr char kGetParameters[] = "GET /cgi-bin/admin/getparam.cgi";
constexpr char kIdentified[] = "Device(127.0.0.1): Identified camera - SD9000, MAC 02CA00000002, FW SD9000-SIM-0310a.";
// The dome has the zone, zone index and daylight-enable parameters but no daylight one, and one digital
// input and output of the current family. Its time server is the address by which it reaches this host.
constexpr char kClockAndPorts[] =
    "GET /cgi-bin/admin/setparam.cgi?system_timezone=0&system_timezoneindex=0&system_ntp=127.0.0.1"
    "&system_updateinterval=3600&system_daylight_enable=0&system_time=auto&system_date=auto"
    "&di_i0_normalstate=high&do_i0_normalstate=open";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (std::string::size_type end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

const TiXmlElement* DeviceOf(const TiXmlDocument& document) {
  const TiXmlElement* root = document.RootElement();
  const TiXmlElement* devices = root != nullptr ? root->FirstChildElement("Devices") : nullptr;
  return devices != nullptr ? devices->FirstChildElement("Device") : nullptr;
}

std::string Attribute(const TiXmlElement* element, const char* name) {
  const char* value = element != nullptr ? element->Attribute(name) : nullptr;
  return value != nullptr ? value : "(absent)";
}

// The description that names the identified camera, when one was sent.
std::string IdentifiedDescription(const RunningPlugin& plugin) {
  for (const std::string& document : plugin.Descriptions())
    if (document.find("Name=\"SD9000\"") != std::string::npos) return document;
  return "";
}

void ExpectAuthorized(const ReceivedRequest& request) {
  EXPECT_EQ(request.version, "HTTP/1.0");
  EXPECT_EQ(Header(request, "Authorization"), "Basic " + Base64EncodeString(std::string("root:") + kPassword));
  EXPECT_EQ(request.user, "root");
  EXPECT_EQ(request.status, 200);
}

class CameraLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(BuildDir().empty()) << "CORVANE_BUILD_DIR names the build folder";
    camera_ = StartCamera("dome", kPassword);
    ASSERT_TRUE(camera_);
  }

  std::string Saved() const { return dir_.Read("corvane.xml"); }

  WorkDir dir_;
  std::unique_ptr<camera_sim::SimulatedCamera> camera_;
  const std::vector<std::string> secrets_ = SecretForms("root", kPassword);
};

TEST_F(CameraLifecycle, IdentifiedClockedDescribedSavedRestoredAndRemoved) {
  const std::uint16_t port = camera_->http_port();
  {
    RunningPlugin plugin;
    ASSERT_TRUE(plugin.started()) << plugin.failure();
    ASSERT_TRUE(plugin.Configure(ConfigDocument("<Device " + DeviceAttributes(1, port, "root", kPassword) + "/>")));

    // Identified, with the host's credentials.
    const std::optional<ReceivedRequest> getparam = AwaitRequest(*camera_, 0, kGetParameters, kPatience);
    ASSERT_TRUE(getparam) << "the camera received:" << Listing(RequestLines(*camera_));
    EXPECT_EQ(RequestLine(*getparam), kGetParameters);
    ExpectAuthorized(*getparam);
    EXPECT_TRUE(plugin.WaitForLog(kIdentified, kPatience)) << "the plug-in logged:" << Listing(plugin.Logs());
    EXPECT_TRUE(plugin.WaitForLog("Device(127.0.0.1): PTZ supported, with joystick CGI.", kPatience));

    // Its clock set: pointed at this host's time server, zone reset, time and date automatic.
    const std::optional<ReceivedRequest> clock =
        AwaitRequest(*camera_, 0, "GET /cgi-bin/admin/setparam.cgi", kRetryPatience);
    EXPECT_TRUE(clock) << "no setparam reached the camera; it received:" << Listing(RequestLines(*camera_));
    if (clock) {
      EXPECT_EQ(RequestLine(*clock), kClockAndPorts);
      ExpectAuthorized(*clock);
      EXPECT_EQ(camera_->Parameter("system_ntp"), "127.0.0.1");
      EXPECT_EQ(camera_->Parameter("system_time"), "auto");
    }

    // Described to the host: identity, the stream-0 input, and the pan/tilt/zoom presets it found.
    ASSERT_TRUE(Eventually([&] { return !IdentifiedDescription(plugin).empty(); }, kRetryPatience))
        << "descriptions sent:" << Listing(plugin.Descriptions());
    TiXmlDocument description;
    description.Parse(IdentifiedDescription(plugin).c_str());
    const TiXmlElement* device = DeviceOf(description);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Attribute(device, "Number"), "1");
    EXPECT_EQ(Attribute(device, "Enabled"), "1");
    EXPECT_EQ(Attribute(device, "ipAddress"), "127.0.0.1");
    EXPECT_EQ(Attribute(device, "Port"), std::to_string(port));
    EXPECT_EQ(Attribute(device, "username"), "root");
    EXPECT_EQ(Attribute(device, "Serial"), "02CA00000002");
    EXPECT_EQ(Attribute(device, "Firmware"), "SD9000-SIM-0310a");
    EXPECT_EQ(Attribute(device->FirstChildElement("Video"), "Inputs"), "1");
    const TiXmlElement* ptz = device->FirstChildElement("PTZ");
    ASSERT_NE(ptz, nullptr);
    EXPECT_EQ(Attribute(ptz, "Supported"), "-1");
    const TiXmlElement* presets = ptz->FirstChildElement("Presets");
    EXPECT_EQ(Attribute(presets, "MaxPresets"), "16");
    const TiXmlElement* first = presets != nullptr ? presets->FirstChildElement("Preset") : nullptr;
    EXPECT_EQ(Attribute(first, "Name"), "Preset 1");

    // Saved, with the password sealed by the host's key and marked as such.
    ASSERT_TRUE(Eventually([&] { return Saved().find("Name=\"SD9000\"") != std::string::npos; }, kPatience)) << Saved();
    TiXmlDocument saved;
    saved.Parse(Saved().c_str());
    const TiXmlElement* kept = DeviceOf(saved);
    ASSERT_NE(kept, nullptr) << Saved();
    EXPECT_EQ(Attribute(kept, "encrypt"), "CED2203");
    EXPECT_EQ(Attribute(kept, "username"), "root");
    const std::optional<std::string> unsealed = plugin.key().Open(Base64DecodeString(Attribute(kept, "password")));
    ASSERT_TRUE(unsealed) << "the stored password does not open with the host's key: " << Attribute(kept, "password");
    EXPECT_TRUE(unsealed->ends_with(kPassword)) << "the sealed value holds another password";

    plugin.Stop();
    for (const std::string& line : plugin.Logs()) ExpectNoSecret(line, secrets_, "the log line \"" + line + "\"");
    ExpectNoSecret(Saved(), secrets_, "corvane.xml");
  }

  // Restored by a new process from corvane.xml alone: it asks the camera with the same credentials.
  const std::size_t before = camera_->RequestCount();
  const CommandResult restored =
      RunCommand({(BuildDir() / "corvane-host").string(), "--seconds", "3"}, "", std::chrono::seconds(20));
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_NE(restored.out.find("cipher decrypt: reply 0"), std::string::npos) << restored.out;
  EXPECT_NE(restored.out.find(std::string("log[25] ") + kIdentified), std::string::npos) << restored.out;
  EXPECT_EQ(restored.out.find("configuration "), std::string::npos) << "the new process was given no document";
  const std::optional<ReceivedRequest> again = AwaitRequest(*camera_, before, kGetParameters, kPatience);
  ASSERT_TRUE(again) << "the restored device asked nothing:" << Listing(RequestLines(*camera_, before));
  ExpectAuthorized(*again);
  // Its log lines; the descriptions it prints are the host's own records, which carry the password.
  for (const std::string& line : Lines(restored.out))
    if (line.starts_with("log[")) ExpectNoSecret(line, secrets_, "corvane-host's line \"" + line + "\"");
  ExpectNoSecret(Saved(), secrets_, "corvane.xml as the new process left it");
  EXPECT_NE(Saved().find("encrypt=\"CED2203\""), std::string::npos) << Saved();

  // Removed: a second load of the library in this process restores the device, then the host clears its
  // address.
  RunningPlugin plugin;
  ASSERT_TRUE(plugin.started()) << plugin.failure();
  ASSERT_TRUE(Eventually([&] { return !plugin.Descriptions().empty(); }, kPatience));
  EXPECT_NE(plugin.Descriptions().front().find("<Device Number=\"1\""), std::string::npos)
      << "the file did not restore the device: " << plugin.Descriptions().front();
  ASSERT_TRUE(plugin.Configure(ConfigDocument("<Device Number=\"1\" ipAddress=\"\"/>")));
  EXPECT_TRUE(
      Eventually([&] { return plugin.Descriptions().back().find("<Device Number") == std::string::npos; }, kPatience))
      << plugin.Descriptions().back();
  EXPECT_TRUE(Eventually([&] { return Saved().find("<Device Number") == std::string::npos; }, kPatience)) << Saved();
  EXPECT_NE(Saved().find("<Devices "), std::string::npos) << "the file still holds the description: " << Saved();
  plugin.Stop();
  for (const std::string& line : plugin.Logs()) ExpectNoSecret(line, secrets_, "the log line \"" + line + "\"");
}

}  // namespace
}  // namespace corvane::test
