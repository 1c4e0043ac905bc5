/*
 * Checks how a camera address with trailing options is taken apart and read back. Parse replaces
 * the address and all options, after which Find looks up by key and GetOption by position.
 */
#include "camera/device/address_options.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Options = std::map<std::string, std::string>;

Options All(const AddressOptions& parsed) { return {parsed.options().begin(), parsed.options().end()}; }

TEST(AddressOptionsTest, ParseSplitsAddressAndOptions) {
  // The first hash ends the address. After it hash, colon and ampersand all separate items, so a
  // colon before it, as in cam:8080, stays in the address. An item counts only with exactly one
  // equals sign.
  const struct {
    const char* name;
    const char* text;
    const char* address;
    Options options;
  } cases[] = {
      {"no options", "cam", "cam", {}},
      {"two options", "cam#transport=udp&support=legacy", "cam", {{"support", "legacy"}, {"transport", "udp"}}},
      {"hash and colon separate too", "cam#a:1#b=2", "cam", {{"a", "1"}, {"b", "2"}}},
      {"three parts: none", "cam#a=1=2", "cam", {}},
      {"no separator: none", "cam#a", "cam", {}},
      {"empty value", "cam#a=", "cam", {{"a", ""}}},
      {"empty key", "cam#=b", "cam", {{"", "b"}}},
      {"later key wins", "cam#a=1&a=2", "cam", {{"a", "2"}}},
      {"empty items ignored", "cam#&&a=1", "cam", {{"a", "1"}}},
      {"bare hash", "cam#", "cam", {}},
      {"no address", "#a=1", "", {{"a", "1"}}},
      {"port stays in the address", "cam:8080#a=1", "cam:8080", {{"a", "1"}}},
      {"nothing trimmed", "cam # A = b ", "cam ", {{" A ", " b "}}},
  };
  // One object serves all cases, so anything left from an earlier text would show.
  AddressOptions parsed("old#x=1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    parsed.Parse(c.text);
    EXPECT_EQ(parsed.address(), c.address);
    EXPECT_EQ(All(parsed), c.options);
  }
}

TEST(AddressOptionsTest, FindAndGetOptionReadInKeyOrder) {
  const AddressOptions parsed("cam#b=2&a=1");
  EXPECT_EQ(parsed.Find("a"), "1");
  EXPECT_FALSE(parsed.Find("c").has_value());
  std::string key = "k";
  std::string value = "v";
  ASSERT_TRUE(parsed.GetOption(0, key, value));
  EXPECT_EQ(key, "a");
  EXPECT_EQ(value, "1");
  // Two options make 2 the first position out of range; the key keeps its earlier text.
  EXPECT_FALSE(parsed.GetOption(2, key, value));
  EXPECT_EQ(key, "a");
}

}  // namespace
