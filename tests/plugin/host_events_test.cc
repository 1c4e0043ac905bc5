// What corvane-host reads in the plug-in's documents, and how a recording run judges its cameras by it.
// The event documents come from the plug-in's own senders.
#include "host/host_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/descriptor/plugin_instance.h"
#include "framework/events/connection_status.h"
#include "framework/events/event_senders.h"
#include "host/camera_watch.h"
#include "support/host_capture.h"

namespace corvane::test {
namespace {

using host::CameraIdentity;
using host::CameraWatch;
using host::HostEvent;

// A fixed event time. None of the expected lines contains it, so the compared text is the same
// whenever the tests run.
constexpr std::uint64_t kTime = 1'700'000'000;

// The documents that a sender hands to the host.
std::vector<std::string> Sent(const std::function<void()>& send) {
  // 0x190000 is 1638400 in decimal, the ID that the Devices elements in the documents below carry.
  // The check is an EXPECT because gtest's ASSERT macros need a function that returns void.
  EXPECT_EQ(GetPluginInstance().GetPluginId(), 0x190000u) << "the Devices ID of every event";
  // The capture has to exist before send() runs, since it keeps what the senders hand to the host.
  // It lives for this one call, so documents of an earlier call cannot mix with these.
  HostCapture capture;
  send();
  return capture.Documents(kHostRecordEvent);
}

// Gives one line for each event read from the document. An empty result means the document held no
// event the host reads, which is what OtherDocumentsGiveNoEvent expects.
std::vector<std::string> Described(const std::string& xml) {
  std::vector<std::string> lines;
  for (const HostEvent& event : host::EventsOf(xml)) lines.push_back(host::Describe(event));
  return lines;
}

TEST(HostEvents, EveryEventThePlugInSendsReadsAsOneLine) {
  struct Case {
    const char* name;
    // Kept as a function, not called while the table is built, so that Sent can run it once its
    // capture is in place.
    std::function<void()> send;
    const char* line;
  };
  // The leading arguments of the motion sender are device, input, stream and state: (1, 2, 2, 0)
  // must read as "device 1 input 2 stream 2: motion off". Stream 0 is left out of a line, so (1,
  // 0, 0, 1) reads as "device 1 input 0: motion on".
  const Case cases[] = {
      {"motion", [] { SendMotionEventWithContext(1, 0, 0, 1, kTime, 5); }, "device 1 input 0: motion on"},
      {"motion of a second stream", [] { SendMotionEventWithContext(1, 2, 2, 0, kTime, 5); },
       "device 1 input 2 stream 2: motion off"},
      {"video loss", [] { SendVideoLossEvent(3, 1, 1, kTime, 0); }, "device 3 input 1: video lost"},
      {"video back", [] { SendVideoLossEvent(3, 1, 0, kTime, 0); }, "device 3 input 1: video back"},
      {"digital input", [] { SendInputAlarm(1, 2, 1, kTime, 0); }, "device 1 digital input 2: on"},
      {"digital output", [] { SendOutputAlarm(1, 0, 0, kTime, 0); }, "device 1 digital output 0: off"},
      {"PIR", [] { SendAnalyticsRuleEvent(1, 0, 0, 1, kTime, 0); }, "device 1 input 0: PIR on"},
      {"another rule", [] { SendAnalyticsRuleEvent(1, 0, 3, 0, kTime, 0); }, "device 1 input 0: analytics rule 3 off"},
      {"audio connected", [] { SendAudioConnectedEvent(2, 0, 1, kTime, 0); }, "device 2 audio input 0: connected"},
      {"stream connected",
       [] {
         // The first number in the braces sets what the line is about: 2 gives a line that names
         // an input, 0 one that names the device alone. The second is the device and the fourth
         // the stream, so {2, 1, 0, 1} further down reads as "device 1 input 0 stream 1".
         SendChannelConnectionState({2, 1, 0, 0}, 0, true);
       },
       "device 1 input 0: connected, status 0 (ok)"},
      {"second stream lost",
       [] {
         SendChannelConnectionState({2, 1, 0, 1}, 1, false);
       },
       "device 1 input 0 stream 1: not connected, status 1 (not connected)"},
      {"stream status",
       [] {
         SendChannelStatus({2, 1, 0, 0}, 10054);
       },
       "device 1 input 0: status 10054 (connection reset)"},
      {"device refused",
       [] {
         SendChannelStatus({0, 1, 0, 0}, 401);
       },
       "device 1: status 401 (the camera refused the user name or password)"},
      {"device unreachable",
       [] {
         SendChannelStatus({0, 7, 0, 0}, 10061);
       },
       "device 7: status 10061 (connection refused)"},
      {"device answering",
       [] {
         SendChannelStatus({0, 1, 0, 0}, 0);
       },
       "device 1: status 0 (ok)"},
      {"an errno of its own",
       [] {
         // An errno without a status of its own travels as 12000 plus its number. The line shows
         // the whole status, 12028, but the text belongs to errno 28, which Linux words as "No
         // space left on device".
         SendChannelStatus({0, 1, 0, 0}, 12000 + 28);
       },
       "device 1: status 12028 (No space left on device)"},
      {"an HTTP answer",
       [] {
         // 401 has a wording of its own in the case for a refused device, while 404 gets the
         // general one with the HTTP number filled in.
         SendChannelStatus({0, 1, 0, 0}, 404);
       },
       "device 1: status 404 (the camera answered HTTP 404)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> documents = Sent(c.send);
    // Has to be an ASSERT: with no document, documents[0] below would read past the end of the
    // vector.
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(Described(documents[0]), std::vector<std::string>{c.line}) << documents[0];
  }
}

// The samples fail at different depths: no XML at all, a Device with status 401 under a root that
// is not Tolm, a Tolm without Devices, and a proper Device whose only child is a PTZ element. The
// third shows that a matching Device is not enough; the root counts too.
TEST(HostEvents, OtherDocumentsGiveNoEvent) {
  const char* documents[] = {
      "",
      "not xml",
      "<?xml ?><Other><Devices><Device Number=\"1\" Status=\"401\"/></Devices></Other>",
      R"(<?xml ?><Tolm Delta="0"><Modules><Module Name="Corvane" ID="1638400" /></Modules></Tolm>)",
      R"(<?xml ?><Tolm><Devices ID="1638400"><Device Number="1"><PTZ><AuxCommands Input="0"/></PTZ></Device></Devices></Tolm>)",
  };
  for (const char* document : documents) EXPECT_EQ(Described(document), std::vector<std::string>{}) << document;
}

// A description as the plug-in writes it: the identified camera, and one it has not identified yet.
constexpr char kDescription[] =
    R"(<?xml ?><Tolm Delta="0"><Devices ID="1638400" Description="Vivotek" MaxDevices="255">)"
    R"(<Device Number="1" Enabled="1" ipAddress="127.0.0.1" Port="8080" username="root" password="s3cret")"
    R"( Name="SD9000" Serial="02CA00000002" Firmware="SD9000-SIM-0310a"><Video Inputs="1"><Input Number="0"/></Video>)"
    R"(<Audio Inputs="1"/><Trigger/></Device>)"
    R"(<Device Number="2" Enabled="1" ipAddress="10.0.0.9#transport=tcp" Port="80" username="root" password="")"
    R"( Name="" Serial="" Firmware=""><Video Inputs="0"/><Audio Inputs="0"/></Device></Devices></Tolm>)";

// The second camera has empty Name, Serial and Firmware attributes, and its line must say "not
// identified yet" instead of listing blanks. Its address keeps the "#transport=tcp" suffix as
// written, with the port added behind it.
TEST(HostEvents, TheDescriptionNamesEachCamera) {
  const std::vector<CameraIdentity> cameras = host::CamerasOf(kDescription);
  ASSERT_EQ(cameras.size(), 2u);
  EXPECT_EQ(host::Describe(cameras[0]),
            "device 1 at 127.0.0.1:8080: SD9000, serial 02CA00000002, firmware SD9000-SIM-0310a, 1 video input, "
            "1 audio input");
  EXPECT_EQ(host::Describe(cameras[1]), "device 2 at 10.0.0.9#transport=tcp:80: not identified yet");
  // A Tolm document without a Devices element is no error; it yields an empty list.
  EXPECT_EQ(host::CamerasOf("<?xml ?><Tolm Delta=\"0\"><Modules/></Tolm>").size(), 0u);
}

// OnDescription compares each description with what the watch already knows and returns the
// cameras that are new or different. The same two cameras give 2 the first time and 0 the second;
// after one model changes, device 2 alone comes back.
TEST(CameraWatch, PrintsACameraOnlyWhenWhatIsKnownOfItChanges) {
  CameraWatch watch;
  std::vector<CameraIdentity> cameras = host::CamerasOf(kDescription);
  EXPECT_EQ(watch.OnDescription(cameras).size(), 2u);
  EXPECT_EQ(watch.OnDescription(cameras).size(), 0u);
  cameras[1].model = "IP9000";
  const std::vector<CameraIdentity> changed = watch.OnDescription(cameras);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].device, 2);
}

// What the plug-in reports, in the order it reports it, and the watch's verdict.
struct Report {
  // Report::kDescription is the kind of report, while plain kDescription is the sample document
  // above, hence the pair {Report::kDescription, kDescription} in the cases.
  enum { kDescription, kEvent, kLog, kVideo } what;
  std::string text;  // the document or log line; the device number for video
};

// Replays the reports, in order, into a fresh watch, so no case sees the state of another. An
// empty result means the watch found no failure.
std::optional<std::string> Judge(const std::vector<Report>& reports) {
  CameraWatch watch;
  for (const Report& report : reports) {
    switch (report.what) {
      case Report::kDescription: watch.OnDescription(host::CamerasOf(report.text)); break;
      case Report::kEvent:
        for (const HostEvent& event : host::EventsOf(report.text)) watch.OnEvent(event);
        break;
      case Report::kLog: watch.OnLog(report.text); break;
      // For video the text must be a number, because std::stoi throws on anything else.
      case Report::kVideo: watch.OnVideo(std::stoi(report.text)); break;
    }
  }
  return watch.Failure();
}

// Builds a real event document through the plug-in's sender at device level. If nothing was sent,
// at(0) throws and the test fails there, where [0] would be undefined behaviour.
std::string Status(int device, int status) {
  return Sent([&] { SendChannelStatus({0, device, 0, 0}, status); }).at(0);
}
// The same status reported for a stream, not for the device. The expected failure still names just
// the device.
std::string StreamStatus(int device, int status) {
  return Sent([&] { SendChannelStatus({2, device, 0, 0}, status); }).at(0);
}

// A refused login (401 or 403) is a failure even after video has arrived. A lost or refused
// connection is one only while that camera has sent no video: status 10054 from device 1 is
// forgiven after its video, but the same status from device 2 is not. Statuses 404 and 1 are no
// failure, and a later failure does not replace the first.
TEST(CameraWatch, ARefusedLoginOrAnUnreachableCameraIsAFailure) {
  // This log line carries no device number, so the expected failure quotes the whole line instead
  // of starting with "device N".
  const std::string connect_failed =
      "Device(127.0.0.1:9): Failed to establish HTTP channel to 127.0.0.1 (failed to establish connection to "
      "127.0.0.1 (error 111)).";
  struct Case {
    const char* name;
    std::vector<Report> reports;
    std::optional<std::string> failure;
  };
  // Where a description is reported first, the message adds the camera's address and port, as in
  // the first case. Without one it can name the device number alone.
  const Case cases[] = {
      {"wrong password",
       {{Report::kDescription, kDescription}, {Report::kEvent, Status(1, 401)}},
       "device 1 at 127.0.0.1:8080: the camera refused the user name or password (status 401)"},
      {"a user without the rights",
       {{Report::kEvent, Status(1, 403)}},
       "device 1: the camera refused this user the access it needs (status 403)"},
      {"wrong password, after video",
       {{Report::kVideo, "1"}, {Report::kEvent, Status(1, 401)}},
       "device 1: the camera refused the user name or password (status 401)"},
      {"the stream refused the login",
       {{Report::kLog, "Device(127.0.0.1) Video 1: [401] RTSP DESCRIBE: Unauthorized."}},
       "the camera's stream refused the user name or password (Device(127.0.0.1) Video 1: [401] RTSP DESCRIBE: "
       "Unauthorized.)"},
      {"connection refused",
       {{Report::kDescription, kDescription}, {Report::kEvent, Status(1, 10061)}},
       "device 1 at 127.0.0.1:8080: the camera cannot be reached: connection refused (status 10061)"},
      {"the stream's connection timed out",
       {{Report::kEvent, StreamStatus(2, 10060)}},
       "device 2: the camera cannot be reached: connection timed out (status 10060)"},
      {"connecting failed at once",
       {{Report::kLog, connect_failed}},
       "the camera cannot be reached (" + connect_failed + ")"},
      {"a dropout after video", {{Report::kVideo, "1"}, {Report::kEvent, Status(1, 10054)}}, std::nullopt},
      {"a failed connect after video", {{Report::kVideo, "1"}, {Report::kLog, connect_failed}}, std::nullopt},
      {"another camera's dropout",
       {{Report::kVideo, "1"}, {Report::kEvent, Status(2, 10054)}},
       "device 2: the camera cannot be reached: connection reset (status 10054)"},
      {"an answer that is no login matter", {{Report::kEvent, Status(1, 404)}}, std::nullopt},
      {"a stream not connected yet", {{Report::kEvent, StreamStatus(1, 1)}}, std::nullopt},
      {"the first failure is the one told",
       {{Report::kEvent, Status(1, 10061)}, {Report::kEvent, Status(1, 401)}},
       "device 1: the camera cannot be reached: connection refused (status 10061)"},
      {"all well", {{Report::kEvent, Status(1, 0)}, {Report::kVideo, "1"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Judge(c.reports), c.failure);
  }
}

// Covers the four explanations: no camera configured, identified but silent, never answered, and
// answered but not identified. The seconds are simply the number to print, so nothing here waits.
// With several cameras the explanations are joined by "; ".
TEST(CameraWatch, SaysWhyARunBroughtNoVideo) {
  CameraWatch none;
  EXPECT_EQ(none.WhyNoVideo(10), "no video in 10 seconds: no camera is configured");

  CameraWatch silent;
  silent.OnDescription(host::CamerasOf(kDescription));
  EXPECT_EQ(silent.WhyNoVideo(10),
            "device 1 at 127.0.0.1:8080: the camera (SD9000) was identified but sent no video in 10 seconds; "
            "device 2 at 10.0.0.9#transport=tcp:80: the camera did not answer in 10 seconds");

  CameraWatch answered;
  // No description is given here, so the watch knows device 4 from its status 0 event alone.
  for (const HostEvent& event : host::EventsOf(Status(4, 0))) answered.OnEvent(event);
  EXPECT_EQ(answered.WhyNoVideo(3), "device 4: the camera answered but was not identified in 3 seconds");
}

}  // namespace
}  // namespace corvane::test
