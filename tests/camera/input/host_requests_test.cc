// The host's request maps as both streaming implementations keep them: when a request ends, when an output
// goes on and off, and which video-loss changes the host hears of.
#include "camera/input/host_requests.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "camera/input/input_fixture.h"
#include "support/host_capture.h"

namespace corvane::input_test {
namespace {

// In seconds. The event texts below spell it out as 1700000000 and 1700000003, so they have to
// change with it.
constexpr std::int32_t kTime = 1'700'000'000;

// Gives the input two outputs by setting the fields directly instead of parsing a camera answer.
// With zeroBased at 1 the number put into the formats is the array index, so output 1 goes out as
// do1.
class HostRequestsTest : public InputFixture {
 protected:
  HostRequestsTest() : input(Input()) {
    input.dio.outputs[0].present = 1;
    input.dio.outputs[1].present = 1;
    input.dio.setOutputPrefix = "GET /cgi-bin/dido/setdo.cgi?";
    input.dio.lowFormat = "do%d=0";
    input.dio.highFormat = "do%d=1";
    input.dio.zeroBased = 1;
  }
  // Counts the record events that contain the text anywhere, over everything captured since the
  // last Clear. Earlier steps of a test therefore still count.
  std::size_t Alarms(const std::string& text) const {
    const std::vector<std::string> events = host.Documents(kHostRecordEvent);
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](const std::string& event) { return event.find(text) != std::string::npos; }));
  }

  test::HostCapture host;
  CInput& input;
};

// A stamp holds the seconds in its upper 32 bits, and a tick compares as a whole second. An end at
// 10 s is reached by tick 10, while an end at 10 s and 500 ms is still ahead of tick 10 and goes
// at tick 11.
TEST_F(HostRequestsTest, ARequestEndsOnTheFirstTickAtOrPastItsEnd) {
  const struct Case {
    const char* name;
    std::int32_t endSeconds;
    std::int32_t endMilliseconds;
    std::int64_t lastTickKept;  // seconds after kTime
  } cases[] = {
      {"at a whole second: removed at that second", 10, 0, 9},
      {"within a second: removed at the next one", 10, 500, 10},
  };
  for (const Case& c : cases) {
    // True here means that no other request was held before the call, which is why the second id
    // gets false.
    EXPECT_TRUE(RecordStreamRequest(input, 7, true, RequestStamp(kTime, 0))) << c.name << ": the first request";
    EXPECT_FALSE(RecordStreamRequest(input, 8, true, RequestStamp(kTime, 0))) << c.name;
    RecordStreamRequest(input, 7, false, RequestStamp(kTime + c.endSeconds, c.endMilliseconds));
    RecordStreamRequest(input, 8, false, RequestStamp(kTime + c.endSeconds, c.endMilliseconds));
    // Expiring returns whether requests are left. Both ids share one end, so they disappear on the
    // same tick.
    EXPECT_TRUE(ExpireStreamRequests(input, kTime + c.lastTickKept)) << c.name;
    EXPECT_FALSE(ExpireStreamRequests(input, kTime + c.lastTickKept + 1)) << c.name;
    EXPECT_TRUE(input.streamRequests.empty()) << c.name;
  }
  // A stop without its start records nothing, and an open request never ends.
  EXPECT_TRUE(RecordStreamRequest(input, 9, false, RequestStamp(kTime, 0)));
  EXPECT_TRUE(input.streamRequests.empty());
  RecordStreamRequest(input, 9, true, RequestStamp(kTime, 0));
  EXPECT_TRUE(ExpireStreamRequests(input, kTime + 1'000'000));
  EXPECT_EQ(input.streamRequests.at(9).start, std::uint64_t{kTime} << 32);
}

// The camera is written only when an output's driven state changes, not for each request. Every
// line names both present outputs, so the idle output 0 goes out as do0=0 along with output 1.
TEST_F(HostRequestsTest, AnOutputIsDrivenWhileAnyRequestHoldsIt) {
  RecordOutputRequest(input, 1, 10, true, kTime, 250, &requests);
  EXPECT_EQ(requests.Take(), std::vector<std::string>{"GET /cgi-bin/dido/setdo.cgi?do0=0&do1=1"});
  EXPECT_EQ(Alarms("<Output Number=\"1\" Alarm=\"1\" Time=\"1700000000\" Milliseconds=\"250\""), 1u);

  // A second request for the held output changes nothing on the camera.
  RecordOutputRequest(input, 1, 11, true, kTime, 0, &requests);
  EXPECT_TRUE(requests.Take().empty());
  EXPECT_EQ(Alarms("Alarm=\"1\""), 1u);

  // A stop only notes the end time and sends nothing. At +2 request 10 is gone but request 11 runs
  // until +3, so the output stays on until the last holder expires.
  RecordOutputRequest(input, 1, 10, false, kTime + 1, 0, &requests);
  RecordOutputRequest(input, 1, 11, false, kTime + 3, 0, &requests);
  ExpireOutputRequests(input, kTime + 2, &requests);
  EXPECT_TRUE(requests.Take().empty());
  EXPECT_EQ(Alarms("Alarm=\"0\""), 0u);
  ExpireOutputRequests(input, kTime + 3, &requests);
  EXPECT_EQ(requests.Take(), std::vector<std::string>{"GET /cgi-bin/dido/setdo.cgi?do0=0&do1=0"});
  EXPECT_EQ(Alarms("<Output Number=\"1\" Alarm=\"0\" Time=\"1700000003\""), 1u);
  EXPECT_TRUE(input.outputRequests.empty());

  // An output the camera lacks: the camera's outputs are written, the host hears nothing.
  host.Clear();
  // Output 5 was never marked present. The capture was cleared just before, so the check at the
  // end can demand that there is no event at all.
  RecordOutputRequest(input, 5, 12, true, kTime, 0, &requests);
  EXPECT_EQ(requests.Take().size(), 1u);
  RecordOutputRequest(input, 5, 12, false, kTime, 0, &requests);
  ExpireOutputRequests(input, kTime, &requests);
  EXPECT_TRUE(requests.Take().empty()) << "no alarm went off, so nothing is written";
  EXPECT_TRUE(host.Documents(kHostRecordEvent).empty());
}

TEST_F(HostRequestsTest, OutputsBelongToCameraChannelZero) {
  CInput& second = Input(1, 0);
  // The ports are copied so that the channel is the only difference, and the refusal cannot come
  // from a missing output.
  second.dio = input.dio;
  RecordOutputRequest(second, 0, 1, true, kTime, 0, &requests);
  EXPECT_TRUE(second.outputRequests.empty());
  input.channelBase = 4;  // the second half of a video server
  RecordOutputRequest(input, 0, 1, true, kTime, 0, &requests);
  EXPECT_TRUE(input.outputRequests.empty());
  EXPECT_TRUE(requests.Take().empty());
  EXPECT_TRUE(host.Documents(kHostRecordEvent).empty());
}

// A multi-channel device reports each real change, including the first one from -1. A
// single-channel one reports only the step from 1 to 0.
TEST_F(HostRequestsTest, WhichVideoLossChangesTheHostHearsOf) {
  const struct Case {
    bool multiChannel;
    std::int32_t from;
    std::int32_t to;
    bool heard;
  } cases[] = {
      {true, -1, 0, true},   {true, 0, 1, true},    {true, 1, 0, true},   {true, 1, 1, false},
      {false, -1, 0, false}, {false, -1, 1, false}, {false, 0, 1, false}, {false, 1, 0, true},
  };
  for (const Case& c : cases) {
    input.multiChannel = c.multiChannel ? 1 : 0;
    input.videoLossState = c.from;
    EXPECT_EQ(TakeVideoLossChange(input, c.to), c.heard) << c.multiChannel << " " << c.from << "->" << c.to;
    // The new state is stored even when the host is not told, because the next change is judged
    // against it.
    EXPECT_EQ(input.videoLossState, c.to);
  }
}

}  // namespace
}  // namespace corvane::input_test
