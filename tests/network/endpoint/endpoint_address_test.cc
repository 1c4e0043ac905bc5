/*
 * Checks how an endpoint address and its option set are written as text, parsed, compared and
 * swapped. An address combines scheme, host and port with an OptionSet, which holds name and value
 * items and, optionally, a schema that Parse checks them against. The address tests reach through
 * options() the same set that ParseOptions fills; the option tests then exercise that class alone.
 * Parse starts from an empty set each time, whereas Set adds to what is there.
 */
#include "network/endpoint/endpoint_address.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using ipcam::EndpointAddress;
using ipcam::OptionSet;

// An explicit port is written even when it equals the scheme's own, as 443 does for https.
// kDefaultPort and 0 both leave it out, and the 8080 passed as fourth argument does not appear
// either.
TEST(EndpointAddressTest, ToStringShowsTheGivenPortOnly) {
  const struct {
    EndpointAddress address;
    const char* text;
  } cases[] = {
      {EndpointAddress(2, "cam1", EndpointAddress::kDefaultPort, 8080), "https://cam1/"},
      {EndpointAddress(1, "cam1", EndpointAddress::kDefaultPort, 8080), "http://cam1/"},
      {EndpointAddress(EndpointAddress::kHttp, "cam1", 8080), "http://cam1:8080/"},
      {EndpointAddress(EndpointAddress::kHttps, "10.0.0.5", 443), "https://10.0.0.5:443/"},
      {EndpointAddress(EndpointAddress::kHttp, "cam1", 0), "http://cam1/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.address.ToString(), c.text);
    std::ostringstream out;
    out << c.address;
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST(EndpointAddressTest, KindOneIsHttpAndTheDefaultPortFollowsTheScheme) {
  const EndpointAddress http(1, "cam1", EndpointAddress::kDefaultPort, 1);
  EXPECT_EQ(http.scheme(), EndpointAddress::kHttp);
  EXPECT_EQ(http.port(), 80);
  const EndpointAddress https(0, "cam1", EndpointAddress::kDefaultPort, 1);
  EXPECT_EQ(https.scheme(), EndpointAddress::kHttps);
  EXPECT_EQ(https.port(), 443);
  // A port of 0 takes the fourth argument, here 8443, which kDefaultPort ignored above. This
  // constructor also leaves the options without a schema, unlike the three-argument one.
  const EndpointAddress given(0, "cam1", 0, 8443);
  EXPECT_EQ(given.port(), 8443);
  EXPECT_FALSE(given.options().validates());
}

TEST(EndpointAddressTest, DefaultSchemaAcceptsOnlyTheTransportOption) {
  EndpointAddress address(EndpointAddress::kHttp, "cam1", 80);
  EXPECT_TRUE(address.options().validates());
  EXPECT_EQ(address.ParseOptions("#Transport=UDP"), OptionSet::kNone);
  EXPECT_EQ(address.options().Value("transport"), "udp");
  EXPECT_EQ(address.OptionsToString(), "#transport=udp");

  // A rejected value is remembered as invalid: Get reports it and leaves the caller's string
  // alone, and Value gives an empty string. An unknown name, by contrast, is not stored and reads
  // as absent.
  EXPECT_EQ(address.ParseOptions("#transport=rtp"), OptionSet::kInvalidValue);
  EXPECT_TRUE(address.options().invalid());
  std::string value = "kept";
  EXPECT_EQ(address.options().Get("transport", value), OptionSet::kGetInvalid);
  EXPECT_EQ(value, "kept");
  EXPECT_EQ(address.options().Value("transport"), "");
  EXPECT_EQ(address.OptionsToString(), "") << "the invalid value is not written";

  EXPECT_EQ(address.ParseOptions("#speed=1"), OptionSet::kUnknownName);
  EXPECT_EQ(address.options().Get("speed", value), OptionSet::kGetAbsent);
  EXPECT_EQ(address.OptionsToString(), "");
}

TEST(EndpointAddressTest, ComparesAndReportsDifferences) {
  EndpointAddress a(EndpointAddress::kHttp, "cam1", 80);
  EndpointAddress b = a;
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.Difference(b), 0u);

  b.ParseOptions("#transport=tcp");
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.SameAddress(b));
  EXPECT_EQ(a.Difference(b), EndpointAddress::kOptionsDiffer);

  // The result is a bit mask. Neither address has options here, so kOptionsDiffer must stay out of
  // it.
  const EndpointAddress c(EndpointAddress::kHttps, "cam2", 81);
  EXPECT_EQ(a.Difference(c),
            EndpointAddress::kSchemeDiffers | EndpointAddress::kHostDiffers | EndpointAddress::kPortDiffers);
  EXPECT_FALSE(a.SameAddress(c));

  swap(a, b);
  EXPECT_EQ(a.OptionsToString(), "#transport=tcp");
  EXPECT_EQ(b.OptionsToString(), "");
}

TEST(OptionSetTest, ParseItems) {
  const struct {
    const char* name;
    const char* text;
    std::int32_t result;
    const char* stored;
  } cases[] = {
      {"empty", "", 0, ""},
      {"items split at # and &", "#a=1&b=2#c=3", 0, "#a=1#b=2#c=3"},
      {"lower-cased", "#Name=VALUE", 0, "#name=value"},
      {"later item wins", "#a=1#a=2", 0, "#a=2"},
      {"three pieces: ignored", "#a=1=2#b=3", 0, "#b=3"},
      {"no value: ignored", "#a#b=", 0, "#b="},
      {"no leading #", "a=1", 0, "#a=1"},
  };
  // One set serves all rows, so each row also shows that Parse drops what the row before left. An
  // item is kept only if it splits at = into two pieces: "#b=" does, with an empty value, while
  // "#a" and "#a=1=2" do not.
  OptionSet set;
  for (const auto& c : cases) {
    EXPECT_EQ(set.Parse(c.text), c.result) << c.name;
    EXPECT_EQ(set.ToString(), c.stored) << c.name;
  }
}

TEST(OptionSetTest, SchemaDecidesWhatParseKeeps) {
  // A colon or a space may follow the name, and a comma, bar or space may separate the values; the
  // * lets mode take a value that is not listed. Values are lower-cased before the check, so HIGH
  // matches high.
  const char* schema[] = {"transport:udp,tcp", "mode any|*", "profile:main high"};
  OptionSet set(schema, std::size(schema));
  EXPECT_TRUE(set.validates());
  EXPECT_EQ(set.Parse("#mode=whatever#profile=HIGH#transport=tcp"), OptionSet::kNone);
  EXPECT_EQ(set.ToString(), "#mode=whatever#profile=high#transport=tcp");
  EXPECT_FALSE(set.invalid());

  // The result is the code of the last rejected item.
  EXPECT_EQ(set.Parse("#speed=1#transport=rtp"), OptionSet::kInvalidValue);
  // The unknown name decides the result, yet the bad transport value before it still sets the
  // invalid flag.
  EXPECT_EQ(set.Parse("#transport=rtp#speed=1"), OptionSet::kUnknownName);
  EXPECT_TRUE(set.invalid());
  EXPECT_EQ(set.Parse("#transport=udp"), OptionSet::kNone);
  EXPECT_FALSE(set.invalid()) << "each Parse starts clean";

  const char* none[] = {nullptr};
  EXPECT_FALSE(OptionSet(none, 1).validates());
  EXPECT_FALSE(OptionSet(nullptr, 0).validates());
}

TEST(OptionSetTest, SetGetEraseClear) {
  const char* schema[] = {"transport:udp,tcp"};
  OptionSet set(schema, 1);
  // Set and Get use the text as given, without the lower-casing that Parse does, so Speed and
  // speed are different names.
  EXPECT_EQ(set.Set("Speed", "Fast"), OptionSet::kAdded) << "Set does not validate";
  EXPECT_EQ(set.Set("Speed", "Slow"), OptionSet::kReplaced);
  std::string value;
  EXPECT_EQ(set.Get("Speed", value), OptionSet::kGetFound);
  EXPECT_EQ(value, "Slow");
  EXPECT_EQ(set.Get("speed", value), OptionSet::kGetAbsent);
  EXPECT_EQ(set.Erase("Speed"), OptionSet::kErased);
  EXPECT_EQ(set.Erase("Speed"), OptionSet::kNone);
  set.Set("a", "1");
  set.Clear();
  EXPECT_EQ(set.ToString(), "");
  EXPECT_EQ(set.Parse("#x=1"), OptionSet::kUnknownName) << "the schema survives Clear";
}

TEST(OptionSetTest, TextFormDoesNotDependOnInsertionOrder) {
  OptionSet a;
  OptionSet b;
  // Both sets get the same six items in opposite order, since address equality must not depend on
  // how the options were filled.
  for (const char* name : {"zeta", "alpha", "mid", "beta", "omega", "gamma"}) a.Set(name, "1");
  for (const char* name : {"gamma", "omega", "beta", "mid", "alpha", "zeta"}) b.Set(name, "1");
  EXPECT_EQ(a.ToString(), b.ToString());
  EndpointAddress x(EndpointAddress::kHttp, "cam1", 80);
  EndpointAddress y = x;
  x.options() = a;
  y.options() = b;
  EXPECT_TRUE(x == y);
}

}  // namespace
