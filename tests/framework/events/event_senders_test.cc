/*
 * Checks, character for character, the XML documents that the event senders hand to the host. A
 * table pairs deferred calls with the documents they must produce, and one parameterised test runs
 * each pair against a captured host. Where such a document holds a time, the call passes it in;
 * the channel senders at the end take none, so their test sets the clock first. Both tests need
 * the capture in place before a sender is called, since they read the records from it.
 */
#include "framework/events/event_senders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/events/connection_status.h"
#include "platform/clock.h"
#include "support/host_capture.h"

namespace {

using corvane::test::HostCapture;

constexpr std::uint64_t kTime = 1700000000;
// The same number as the ID 1638400 in the documents (25 * 65536), so a change here also needs the
// literals in Envelope and in the analytics case.
constexpr std::uint64_t kPluginId = 0x190000;

// Adds the wrapper around a Device element; the analytics document has another and is written out
// in full. Whole strings are compared, so attribute order and the space before a closing slash
// count.
std::string Envelope(const std::string& device) {
  return "<?xml ?><Tolm><Devices ID=\"1638400\">" + device + "</Devices></Tolm>";
}

// The call is stored as a function because the table is built before any test's capture exists; it
// runs in the test body. The document is the whole text expected from that one call.
struct Case {
  const char* name;
  std::function<void()> send;
  std::string document;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Arguments held in variables of the callers' wider types, so that the senders' own narrowing is what shows.
std::uint32_t motion_256 = 256;  // not a constant, so that the call narrows it at run time
// The low 32 bits are 0x80000005 = 2147483653, which as a signed number is 2147483653 - 4294967296
// = -2147483643, the Time expected in the row that uses it.
const std::uint64_t kTimeBeyond32Bits = 0x1'8000'0005;

// SendConnectionStatus takes kind, mode, device, channel, context, connected, status, time and
// milliseconds. Kind 0 describes the device, so channel 4 and context 2 leave no trace; kind 1
// drops context 5; kind 2 writes a Context element for 3 but none for 0. The mode selects
// Connected with its time, Status, or both. Motion events treat context 0 differently: they name
// it in an attribute of Input.
const Case kCases[] = {
    {"motion without context names context 0 on the input", [] { SendMotionEventWithContext(3, 1, 0, 1, kTime, 250); },
     Envelope("<Device Number=\"3\"><Video><Input Number=\"1\" Motion=\"1\" Time=\"1700000000\" Milliseconds=\"250\" "
              "Context=\"0\" /></Video></Device>")},
    {"motion with context wraps the video in a Context element",
     [] { SendMotionEventWithContext(3, 1, 2, 1, kTime, 250); },
     Envelope("<Device Number=\"3\"><Context Number=\"2\"><Video><Input Number=\"1\" Motion=\"1\" Time=\"1700000000\" "
              "Milliseconds=\"250\" /></Video></Context></Device>")},
    {"plain motion event is the context-0 form", [] { SendMotionEvent(4, 2, 0, kTime, 999); },
     Envelope("<Device Number=\"4\"><Video><Input Number=\"2\" Motion=\"0\" Time=\"1700000000\" Milliseconds=\"999\" "
              "Context=\"0\" /></Video></Device>")},
    {"a motion value of 256 is its low byte", [] { SendMotionEvent(1, 0, motion_256, kTime, 0); },
     Envelope("<Device Number=\"1\"><Video><Input Number=\"0\" Motion=\"0\" Time=\"1700000000\" Milliseconds=\"0\" "
              "Context=\"0\" /></Video></Device>")},
    {"time is written as a signed 32-bit number", [] { SendVideoLossEvent(1, 0, 1, kTimeBeyond32Bits, 0); },
     Envelope("<Device Number=\"1\"><Video><Input Number=\"0\" Loss=\"1\" Time=\"-2147483643\" Milliseconds=\"0\" "
              "/></Video></Device>")},
    {"video loss", [] { SendVideoLossEvent(2, 3, 0, kTime, 5); },
     Envelope("<Device Number=\"2\"><Video><Input Number=\"3\" Loss=\"0\" Time=\"1700000000\" Milliseconds=\"5\" "
              "/></Video></Device>")},
    {"audio channel connected", [] { SendAudioConnectedEvent(2, 1, 1, kTime, 7); },
     Envelope("<Device Number=\"2\"><Codec><Encoder Number=\"0\"><AudioChannel Number=\"1\" Connected=\"1\" "
              "Time=\"1700000000\" Milliseconds=\"7\" /></Encoder></Codec></Device>")},
    {"video channel connected", [] { SendChannelConnectedEvent(2, 1, 0, kTime, 7); },
     Envelope("<Device Number=\"2\"><Codec><Encoder Number=\"0\"><Channel Number=\"1\" Connected=\"0\" "
              "Time=\"1700000000\" Milliseconds=\"7\" /></Encoder></Codec></Device>")},
    {"video channel connected in context 3", [] { SendChannelConnectedEventWithContext(2, 1, 3, 1, kTime, 7); },
     Envelope("<Device Number=\"2\"><Context Number=\"3\"><Codec><Encoder Number=\"0\"><Channel Number=\"1\" "
              "Connected=\"1\" Time=\"1700000000\" Milliseconds=\"7\" /></Encoder></Codec></Context></Device>")},
    {"HTTP status", [] { SendHttpStatusEvent(5, 401); },
     Envelope("<Device Number=\"5\" HttpStatus=\"401\" Status=\"0\" />")},
    {"transport status", [] { SendTransportStatusEvent(5, 10061); },
     Envelope("<Device Number=\"5\" TransportStatus=\"10061\" Status=\"0\" />")},
    {"digital input alarm", [] { SendInputAlarm(6, 1, 1, kTime, 10); },
     Envelope("<Device Number=\"6\"><Trigger><Input Number=\"1\" Alarm=\"1\" Time=\"1700000000\" Milliseconds=\"10\" "
              "/></Trigger></Device>")},
    {"digital output alarm", [] { SendOutputAlarm(6, 2, 0, kTime, 10); },
     Envelope("<Device Number=\"6\"><Trigger><Output Number=\"2\" Alarm=\"0\" Time=\"1700000000\" Milliseconds=\"10\" "
              "/></Trigger></Device>")},
    {"auxiliary commands in list order, escaped",
     [] {
       // The second value holds a less-than sign, an ampersand and double quotes. The expected
       // text escapes all of them and also delimits that attribute with apostrophes, unlike the
       // others.
       SendAuxCommands(7, 1, {{"wiper", "on"}, {"light", "a<b & \"c\""}});
     },
     Envelope("<Device Number=\"7\"><PTZ><AuxCommands Input=\"1\"><AuxCommand Name=\"wiper\" Value=\"on\" />"
              "<AuxCommand Name=\"light\" Value='a&lt;b &amp; &quot;c&quot;' /></AuxCommands></PTZ></Device>")},
    {"auxiliary commands, empty list", [] { SendAuxCommands(7, 0, {}); },
     Envelope("<Device Number=\"7\"><PTZ><AuxCommands Input=\"0\" /></PTZ></Device>")},
    {"analytics rule has a document of its own", [] { SendAnalyticsRuleEvent(8, 2, 17, 1, kTime, 300); },
     "<?xml ?><Tolm><Analytics ID=\"1638400\"><Device Number=\"8\"><Input Number=\"2\"><Rule ID=\"17\" Alarm=\"1\" "
     "Time=\"1700000000\" Milliseconds=\"300\" /></Input></Device></Analytics></Tolm>"},
    {"device connection and status",
     [] { SendConnectionStatus(0, StatusEventMode::kConnectionAndStatus, 9, 4, 2, 1, 401, kTime, 20); },
     Envelope("<Device Number=\"9\" Connected=\"1\" Time=\"1700000000\" Milliseconds=\"20\" Status=\"401\" />")},
    {"device status only", [] { SendConnectionStatus(0, StatusEventMode::kStatusOnly, 9, 4, 2, 1, -1, kTime, 20); },
     Envelope("<Device Number=\"9\" Status=\"-1\" />")},
    {"device connection only",
     [] { SendConnectionStatus(0, StatusEventMode::kConnectionOnly, 9, 4, 2, 0, 401, kTime, 20); },
     Envelope("<Device Number=\"9\" Connected=\"0\" Time=\"1700000000\" Milliseconds=\"20\" />")},
    {"connection values are written whole",
     [] { SendConnectionStatus(0, StatusEventMode::kConnectionAndStatus, 9, 0, 0, 257, 10060, kTime, 1500); },
     Envelope("<Device Number=\"9\" Connected=\"257\" Time=\"1700000000\" Milliseconds=\"1500\" Status=\"10060\" />")},
    {"channel of kind 1 never carries a context",
     [] { SendConnectionStatus(1, StatusEventMode::kConnectionAndStatus, 9, 4, 5, 1, 0, kTime, 0); },
     Envelope("<Device Number=\"9\"><Codec><Encoder Number=\"0\"><Channel Number=\"4\" Connected=\"1\" "
              "Time=\"1700000000\" Milliseconds=\"0\" Status=\"0\" /></Encoder></Codec></Device>")},
    {"channel of kind 2 in context 3",
     [] { SendConnectionStatus(2, StatusEventMode::kConnectionAndStatus, 9, 4, 3, 1, 0, kTime, 0); },
     Envelope("<Device Number=\"9\"><Context Number=\"3\"><Codec><Encoder Number=\"0\"><Channel Number=\"4\" "
              "Connected=\"1\" Time=\"1700000000\" Milliseconds=\"0\" Status=\"0\" /></Encoder></Codec></Context>"
              "</Device>")},
    {"channel of kind 2 in context 0",
     [] { SendConnectionStatus(2, StatusEventMode::kStatusOnly, 9, 4, 0, 1, 503, 0, 0); },
     Envelope("<Device Number=\"9\"><Codec><Encoder Number=\"0\"><Channel Number=\"4\" Status=\"503\" /></Encoder>"
              "</Codec></Device>")},
};

class EventSendersTest : public testing::TestWithParam<Case> {
 protected:
  // Built anew for each row before the body calls send, so the count of one record covers that row
  // alone.
  HostCapture host_;
};

TEST_P(EventSendersTest, SendsOneEventDocument) {
  GetParam().send();
  const auto records = host_.Records();
  // Stops the test before records[0] is touched when nothing was sent; a second document from one
  // call fails too.
  ASSERT_EQ(records.size(), 1u);
  const HostRecord& record = records[0].record;
  EXPECT_EQ(record.kind, kHostRecordEvent);
  EXPECT_EQ(record.format, kFormatXml);
  EXPECT_EQ(record.source, kPluginId);
  EXPECT_EQ(records[0].data, GetParam().document);
  EXPECT_EQ(record.length, GetParam().document.size());
}

INSTANTIATE_TEST_SUITE_P(Senders, EventSendersTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // GoogleTest does not accept spaces or punctuation in these names, so
                           // they are dropped: "HTTP status" becomes HTTPstatus. Rows whose names
                           // differ only in dropped characters would clash.
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

// The channel senders stamp the event with the wall clock's current second.
TEST(ChannelEventsTest, ChannelSendersUseTheCurrentSecond) {
  HostCapture host;
  // The wall clock stands at 1700000123.9 seconds, given in nanoseconds. The documents expect Time
  // 1700000123 and Milliseconds 0, so the fraction is neither rounded up nor passed on as 900.
  corvane::clock::ManualClock clock(0, 1'700'000'123'900'000'000);

  // The block runs kind, device, channel, context, as the last call shows with channel 0 in
  // context 2. The status comes before the connected flag here, the reverse of
  // SendConnectionStatus.
  SendChannelConnectionState(ChannelIdBlock{2, 3, 1, 1}, 0, true);
  SendChannelConnectionState(ChannelIdBlock{1, 3, 1, 1}, 10061, false);
  SendChannelStatus(ChannelIdBlock{0, 3, 0, 0}, 401);
  SendChannelStatus(ChannelIdBlock{2, 3, 0, 2}, -1);

  EXPECT_EQ(
      host.Documents(kHostRecordEvent),
      (std::vector<std::string>{
          Envelope("<Device Number=\"3\"><Context Number=\"1\"><Codec><Encoder Number=\"0\"><Channel Number=\"1\" "
                   "Connected=\"1\" Time=\"1700000123\" Milliseconds=\"0\" Status=\"0\" /></Encoder></Codec>"
                   "</Context></Device>"),
          Envelope("<Device Number=\"3\"><Codec><Encoder Number=\"0\"><Channel Number=\"1\" Connected=\"0\" "
                   "Time=\"1700000123\" Milliseconds=\"0\" Status=\"10061\" /></Encoder></Codec></Device>"),
          Envelope("<Device Number=\"3\" Status=\"401\" />"),
          Envelope("<Device Number=\"3\"><Context Number=\"2\"><Codec><Encoder Number=\"0\"><Channel Number=\"0\" "
                   "Status=\"-1\" /></Encoder></Codec></Context></Device>"),
      }));
}

}  // namespace
