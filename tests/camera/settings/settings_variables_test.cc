// The stream-settings variables: their XML form, and how a host element's text is read into them.
#include "camera/settings/settings_variables.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <boost/lexical_cast.hpp>
#include <optional>

#include "camera/settings/settings_fixture.h"

namespace corvane::test {
namespace {

using SS::RangeSlot;
using SS::RangeVariable;
using SS::StepSlot;
using SS::StepVariable;

RangeSlot Range(unsigned value, unsigned min, unsigned max, std::uint16_t presence) {
  return RangeSlot(new RangeVariable<unsigned>("Quality", value, min, max, presence));
}

TEST(RangeVariableTest, WritesValueAndOnlyThePresentBounds) {
  struct Case {
    const char* name;
    RangeSlot slot;
    const char* written;
  };
  const Case cases[] = {
      {"no bounds", Range(5, 1, 10, SS::kCreated), R"(<Quality Value="5" />)"},
      {"only max", Range(5, 1, 10, SS::kCreated | SS::kMaxPresent), R"(<Quality Value="5" Max="10" />)"},
      {"both", Range(7, 1, 10, SS::kCreated | SS::kMinPresent | SS::kMaxPresent),
       R"(<Quality Value="7" Min="1" Max="10" />)"},
      {"full range", Range(4294967295u, 0, 4294967295u, SS::kCreated | SS::kMinPresent | SS::kMaxPresent),
       R"(<Quality Value="4294967295" Min="0" Max="4294967295" />)"},
  };
  for (const Case& c : cases) {
    TiXmlElement parent("Mode");
    parent.LinkEndChild(new TiXmlElement("Earlier"));
    EXPECT_TRUE(RangeVariable<unsigned>::WriteXml(c.slot, &parent)) << c.name;
    EXPECT_EQ(Children(parent), std::string("<Earlier />") + c.written) << c.name;
  }
}

TEST(RangeVariableTest, WritesNothingWithoutVariableOrParent) {
  TiXmlElement parent("Mode");
  EXPECT_FALSE(RangeVariable<unsigned>::WriteXml(RangeSlot(), &parent));
  EXPECT_FALSE(RangeVariable<unsigned>::WriteXml(Range(1, 0, 0, SS::kCreated), nullptr));
  EXPECT_EQ(Children(parent), "");
}

struct Expected {
  unsigned value;
  unsigned min;
  unsigned max;
  std::uint16_t presence;
};

TEST(ReadRangeEntryTest, ReadsTheFirstChildOfTheName) {
  struct Case {
    const char* name;
    const char* xml;
    bool existing;  // the slot holds {3, 2, 9, created} before the read
    bool result;
    std::optional<Expected> after;  // nothing: the slot is empty
  };
  const Case cases[] = {
      {"number then text", R"(<M><Quality Value="12abc"/></M>)", false, true, Expected{12, 0, 0, SS::kCreated}},
      {"leading blank", R"(<M><Quality Value=" 7"/></M>)", false, true, Expected{7, 0, 0, SS::kCreated}},
      {"no number empties a new slot", R"(<M><Quality Value="abc"/></M>)", false, false, std::nullopt},
      {"no number empties an existing slot", R"(<M><Quality Value="abc" Min="1"/></M>)", true, false, std::nullopt},
      {"overflow", R"(<M><Quality Value="4294967296"/></M>)", true, false, std::nullopt},
      {"negative min wraps", R"(<M><Quality Value="1" Min="-1"/></M>)", false, true,
       Expected{1, 4294967295u, 0, SS::kCreated | SS::kMinPresent}},
      {"bounds only keep the value", R"(<M><Quality Min="+2" Max="8"/></M>)", true, true,
       Expected{3, 2, 8, SS::kCreated | SS::kMinPresent | SS::kMaxPresent}},
      {"absent bounds stay", R"(<M><Quality Value="4"/></M>)", true, true, Expected{4, 2, 9, SS::kCreated}},
      {"first child only", R"(<M><Quality Value="6"/><Quality Value="x"/></M>)", false, true,
       Expected{6, 0, 0, SS::kCreated}},
  };
  for (const Case& c : cases) {
    auto document = ParseXml(c.xml);
    RangeSlot slot = c.existing ? Range(3, 2, 9, SS::kCreated) : RangeSlot();
    EXPECT_EQ(SS::ReadRangeEntry(slot, document->RootElement(), "Quality"), c.result) << c.name;
    if (!c.after) {
      EXPECT_FALSE(slot) << c.name;
      continue;
    }
    ASSERT_TRUE(slot) << c.name;
    EXPECT_EQ(slot->name, "Quality") << c.name;
    EXPECT_EQ(slot->value, c.after->value) << c.name;
    EXPECT_EQ(slot->presence, c.after->presence) << c.name;
    if (slot->HasMin()) {
      EXPECT_EQ(slot->min, c.after->min) << c.name;
    }
    if (slot->HasMax()) {
      EXPECT_EQ(slot->max, c.after->max) << c.name;
    }
  }
}

TEST(ReadRangeEntryTest, NoChildLeavesTheSlot) {
  auto document = ParseXml(R"(<M><TargetBitrate Value="1"/></M>)");
  RangeSlot existing = Range(3, 0, 0, SS::kCreated);
  RangeSlot slot = existing;
  EXPECT_FALSE(SS::ReadRangeEntry(slot, document->RootElement(), "Quality"));
  EXPECT_EQ(slot, existing);
  RangeSlot empty;
  EXPECT_FALSE(SS::ReadRangeEntry(empty, document->RootElement(), "Quality"));
  EXPECT_FALSE(empty);
}

TEST(ReadRangeEntryTest, BoundsThatAreNotWholeNumbersThrowAfterTheValue) {
  for (const char* bound : {R"(Min="")", R"(Min="1.5")", R"(Min=" 1")", R"(Max="7x")", R"(Max="4294967296")"}) {
    auto document = ParseXml(std::string(R"(<M><Quality Value="9" )") + bound + "/></M>");
    RangeSlot slot = Range(3, 2, 9, SS::kCreated);
    EXPECT_THROW(SS::ReadRangeEntry(slot, document->RootElement(), "Quality"), boost::bad_lexical_cast) << bound;
    ASSERT_TRUE(slot) << bound;
    EXPECT_EQ(slot->value, 9u) << bound;  // read before the bound
  }
}

TEST(StepVariableTest, StepsAreCutAtEverySeparatorAndWrittenWithCommas) {
  struct Case {
    const char* name;
    const char* steps;
    std::vector<std::string> parsed;
    const char* written;
  };
  const Case cases[] = {
      {"empty pieces dropped", "a,,b|c", {"a", "b", "c"}, R"(<Quality Value="v" Steps="a,b,c" />)"},
      {"colon and quote", "low:mid&quot;high", {"low", "mid", "high"}, R"(<Quality Value="v" Steps="low,mid,high" />)"},
      {"blanks are kept", " a , b", {" a ", " b"}, R"(<Quality Value="v" Steps=" a , b" />)"},
      {"empty text", "", {}, R"(<Quality Value="v" Steps="" />)"},
      {"separators only", ",|:", {}, R"(<Quality Value="v" Steps="" />)"},
  };
  for (const Case& c : cases) {
    auto document = ParseXml(std::string(R"(<M><Quality Value="v" Steps=")") + c.steps + R"("/></M>)");
    StepSlot slot;
    EXPECT_TRUE(StepVariable<std::string>::ReadXml(slot, document->RootElement(), "Quality")) << c.name;
    ASSERT_TRUE(slot) << c.name;
    EXPECT_EQ(slot->steps, c.parsed) << c.name;
    EXPECT_EQ(slot->value, "v") << c.name;
    EXPECT_TRUE(slot->HasSteps()) << c.name;
    TiXmlElement parent("Mode");
    EXPECT_TRUE(StepVariable<std::string>::WriteXml(slot, &parent)) << c.name;
    EXPECT_EQ(Children(parent), c.written) << c.name;
  }
}

TEST(StepVariableTest, AnElementWithoutStepsIsTheRangeForm) {
  auto document = ParseXml(R"(<M><Quality Value="5"/></M>)");
  StepSlot empty;
  EXPECT_FALSE(StepVariable<std::string>::ReadXml(empty, document->RootElement(), "Quality"));
  EXPECT_FALSE(empty);

  StepSlot existing(new StepVariable<std::string>("Quality"));
  existing->value = "high";
  existing->steps = {"low", "high"};
  existing->presence |= SS::kStepsPresent;
  EXPECT_TRUE(StepVariable<std::string>::ReadXml(existing, document->RootElement(), "Quality"));
  EXPECT_EQ(existing->value, "high");
  EXPECT_EQ(existing->steps, (std::vector<std::string>{"low", "high"}));
}

TEST(StepVariableTest, ReadReplacesStepsAndKeepsTheValueWhenAbsent) {
  StepSlot slot(new StepVariable<std::string>("Quality"));
  slot->value = "old";
  slot->steps = {"x", "y", "z"};
  auto document = ParseXml(R"(<M><Quality Steps="p|q"/></M>)");
  EXPECT_TRUE(StepVariable<std::string>::ReadXml(slot, document->RootElement(), "Quality"));
  EXPECT_EQ(slot->value, "old");
  EXPECT_EQ(slot->steps, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(slot->presence, SS::kCreated | SS::kStepsPresent);
}

TEST(StepVariableTest, WritesOnlyTheValueWithoutSteps) {
  StepSlot slot(new StepVariable<std::string>("Quality"));
  slot->value = "a&b";
  slot->steps = {"ignored"};
  TiXmlElement parent("Mode");
  EXPECT_TRUE(StepVariable<std::string>::WriteXml(slot, &parent));
  EXPECT_EQ(Children(parent), R"(<Quality Value="a&amp;b" />)");
  EXPECT_FALSE(StepVariable<std::string>::WriteXml(StepSlot(), &parent));
  EXPECT_FALSE(StepVariable<std::string>::WriteXml(slot, nullptr));
}

}  // namespace
}  // namespace corvane::test
