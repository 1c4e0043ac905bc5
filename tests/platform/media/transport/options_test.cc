/*
 * Checks the comma-separated key=value text behind the transport options: parsing into ordered
 * pairs, changing and finding entries, and reading the receive buffer size out of them. The parse
 * table compares whole pair lists, so order and duplicates count as well as values.
 */
#include "platform/media/transport/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace transport {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct ParseCase {
  const char* name;
  const char* text;
  Pairs expected;
};

const ParseCase kParseCases[] = {
    {"the driver's base text",
     "IP=V4,Protocol=tcp,RBuffSize=50000",
     {{"IP", "V4"}, {"Protocol", "tcp"}, {"RBuffSize", "50000"}}},
    {"blanks around keys and values", " IP = V4 ,\tProtocol= tcp ", {{"IP", "V4"}, {"Protocol", "tcp"}}},
    {"a key without a value", "secure,IP=V4", {{"secure", ""}, {"IP", "V4"}}},
    {"an empty value", "user_agent=", {{"user_agent", ""}}},
    {"the value keeps later equals signs", "a=b=c", {{"a", "b=c"}}},
    {"a repeated key: first place, last value", "a=1,b=2,a=3", {{"a", "3"}, {"b", "2"}}},
    {"empty pieces and empty keys skipped", ",,=x, ,a=1,", {{"a", "1"}}},
    {"empty text", "", {}},
};

TEST(TransportOptions, ParseTable) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Options(c.text).pairs(), c.expected);
  }
}

// Protocol keeps its second place when its value changes, while secure, not there before, goes to
// the end.
TEST(TransportOptions, UpsertReplacesInPlaceOrAppendsAndFindMatchesExactly) {
  Options options("IP=V4,Protocol=tcp");
  options.Upsert("Protocol", "udp");
  options.Upsert("secure", "true");
  EXPECT_EQ(options.pairs(), (Pairs{{"IP", "V4"}, {"Protocol", "udp"}, {"secure", "true"}}));

  std::pair<std::string, std::string> found;
  ASSERT_TRUE(options.Find("secure", found));
  EXPECT_EQ(found, (std::pair<std::string, std::string>{"secure", "true"}));
  // Neither case nor a trailing blank is forgiven in a lookup, though the parser itself trims
  // blanks around keys.
  EXPECT_FALSE(options.Find("Secure", found));
  EXPECT_FALSE(options.Find("secure ", found));
  EXPECT_EQ(options.Get("IP"), "V4");
  // The second argument is what a missing key yields; without it the result is an empty string.
  EXPECT_EQ(options.Get("http_version", "1.1"), "1.1");
  EXPECT_EQ(options.Get("missing"), "");
}

TEST(TransportOptions, ReceiveBufferFloorIsAPositiveDecimalRBuffSize) {
  // Anything but a whole positive number that fits an int gives 0: "50k" is not read as 50, and
  // 99999999999 is not cut down to a smaller value.
  const std::pair<const char*, int> cases[] = {
      {"IP=V4,Protocol=tcp,RBuffSize=50000", 50000},
      {"IP=V4", 0},
      {"RBuffSize=0", 0},
      {"RBuffSize=-5", 0},
      {"RBuffSize=50k", 0},
      {"RBuffSize=99999999999", 0},
      {"rbuffsize=50000", 0},
  };
  for (const auto& [text, floor] : cases) EXPECT_EQ(ReceiveBufferFloor(Options(text)), floor) << text;
}

}  // namespace
}  // namespace transport
