#include "platform/media/session/parameter_set_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/payload/payload_test_util.h"

namespace {

using media::test::Hex;

struct DecodeCase {
  const char* name;
  const char* text;
  const char* expected_hex;
};

const DecodeCase kDecodeCases[] = {
    {"an SPS", "Z0IAH5WoFAFuQA==", "67 42 00 1f 95 a8 14 01 6e 40"},
    {"padding left out", "aM48gA", "68 ce 3c 80"},
    {"trailing zero bytes trimmed", "aM48gAAA", "68 ce 3c 80"},
    {"only zeros: nothing", "AAA=", ""},
    {"not Base64", "aM4*gA==", ""},
    {"empty", "", ""},
};

TEST(ParameterSetText, Base64DecodeTable) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base64Decode(c.text), Hex(c.expected_hex));
  }
}

TEST(ParameterSetText, SPropParameterSetsGiveTheUnitsInOrderSkippingUnusableOnes) {
  const auto units = parseSPropParameterSets("Z0IAH5WoFAFuQA==, ,aM48gAAA,not*base64,AAA=,aM48gA==");
  EXPECT_EQ(units, (std::vector<media::NalUnit>{Hex("67 42 00 1f 95 a8 14 01 6e 40"), Hex("68 ce 3c 80"),
                                                Hex("68 ce 3c 80")}));
  EXPECT_TRUE(parseSPropParameterSets("").empty());
}

}  // namespace
