#include "framework/util/iso_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/clock.h"

namespace {

constexpr std::int64_t kNs = 1'000'000'000;
constexpr std::int64_t k20240301T123045 = 1'709'296'245;
constexpr std::int64_t k20240229T100000 = 1'709'200'800;

TEST(IsoTime, FormatsTheBasicFormInWholeSeconds) {
  struct Case {
    std::int64_t time;
    const char* text;
  };
  const Case cases[] = {
      {0, "19700101T000000Z"},
      {k20240301T123045 * kNs + 678'000'000, "20240301T123045Z"},
      {k20240301T123045 * kNs + 999'999'999, "20240301T123045Z"},
      {2'147'483'648 * kNs, "20380119T031408Z"},
      {-1, "19691231T235959Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatIso8601(c.time), c.text) << c.time;
  }
}

TEST(IsoTime, FormatsFractionAndZone) {
  struct Case {
    const char* name;
    IsoTimeFormatOptions options;
    const char* text;
  };
  const std::int64_t t = k20240301T123045 * kNs;
  const Case cases[] = {
      {"milliseconds, negative offset", {t + 7'000'000, 1, 1, -90, 1}, "2024-03-01T12:30:45.007-01:30"},
      {"microseconds", {t + 123'456, 1, 1, -90, 2}, "2024-03-01T12:30:45.000123-01:30"},
      {"microseconds are truncated", {t + 999'999, 1, 0, 0, 2}, "2024-03-01T12:30:45.000999Z"},
      {"zone flag with offset 0", {t, 1, 1, 0, 0}, "2024-03-01T12:30:45+00:00"},
      {"positive offset", {t, 0, 1, 330, 0}, "20240301T123045+05:30"},
      {"offset is not applied", {t, 0, 1, -600, 1}, "20240301T123045.000-10:00"},
      {"other precision: no fraction", {t + 5'000'000, 0, 0, 0, 3}, "20240301T123045Z"},
      {"before the epoch", {-1'000'000, 1, 0, 0, 1}, "1969-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatIso8601Utc(c.options), c.text) << c.name;
  }
}

TEST(IsoTime, ParsesIso8601IntoUtc) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> time;
  };
  const std::int64_t t = k20240229T100000 * kNs;
  const std::int64_t hour = 3600 * kNs;
  const Case cases[] = {
      {"2024-02-29T10:00:00Z", t},
      {"20240229T100000Z", t},
      {"20240229T100000+0100", t - hour},
      {"2024-02-29T10:00:00+01:00", t - hour},
      {"2024-02-29T10:00:00-02", t + 2 * hour},
      {"2024-02-29 10:00:00Z", t},
      {"2024-02-29_10:00:00Z", t},
      {"2024-02-29|10:00:00Z", t},
      {"2024-02-29T10:00:00.5Z", t + 500'000'000},
      {"2024-02-29T10:00:00.57Z", t + 570'000'000},
      {"2024-02-29T10:00:00.007Z", t + 7'000'000},
      {"2024-02-29T10:00:00.1234567Z", t + 123'456'000},
      {"2024-02-29T10:00:00.1234Z", t + 123'400'000},
      {"99-01-01T00:00:00Z", 915'148'800 * kNs},
      {"69-12-31T00:00:00Z", 3'155'673'600 * kNs},
      {"1970-01-01T00:30:00+01:00", -1800 * kNs},
      {"2024-02-29T10:00:00", std::nullopt},
      {"2024-02-29T24:00:00Z", std::nullopt},
      {"2024-13-01T10:00:00Z", std::nullopt},
      {"2024-02-29T10:00:00Z ", std::nullopt},
      {"2023-02-29T10:00:00Z", std::nullopt},
      {"2024-04-31T10:00:00Z", std::nullopt},
      {"1969-12-31T23:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIso8601(c.text), c.time) << c.text;
  }
}

TEST(IsoTime, ParseSecondsFallsBackToFiveMinutesAgo) {
  corvane::clock::ManualClock clock(0, k20240301T123045 * kNs + 900'000'000);
  EXPECT_EQ(ParseIso8601Seconds(nullptr), k20240301T123045 - 300);
  EXPECT_EQ(ParseIso8601Seconds("yesterday"), k20240301T123045 - 300);
  EXPECT_EQ(ParseIso8601Seconds("2023-02-29T10:00:00Z"), k20240301T123045 - 300);
  EXPECT_EQ(ParseIso8601Seconds("2024-02-29T10:00:00.999Z"), k20240229T100000);
}

// Runs with a fixed local zone and puts the old one back.
class LocalZone : public ::testing::Test {
 protected:
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void Use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  std::optional<std::string> saved_ = getenv("TZ") != nullptr ? std::optional<std::string>(getenv("TZ")) : std::nullopt;
};

TEST_F(LocalZone, CompactTimestampIsLocalTime) {
  Use("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(ParseCompactTimestamp("20240229_100000"), (k20240229T100000 - 3600) * kNs);
  EXPECT_EQ(ParseCompactTimestamp("20240701_120000"), 1'719'828'000 * kNs) << "summer time is found by itself";
}

TEST_F(LocalZone, UnreadableCompactTimestampIsFiveMinutesAgo) {
  Use("UTC0");
  corvane::clock::ManualClock clock(0, k20240301T123045 * kNs);
  for (const char* text : {"2024-02-29_100000", "20240229T100000", "20240229_100000 ", ""}) {
    EXPECT_EQ(ParseCompactTimestamp(text), (k20240301T123045 - 300) * kNs) << text;
  }
}

TEST(IsoTime, MakeUtcTimeRefusesFieldsOutOfRange) {
  struct Case {
    const char* name;
    int year, month, day, hour, minute, second;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {"epoch", 1970, 1, 1, 0, 0, 0, 0},
      {"leap day of a year divisible by 400", 2000, 2, 29, 0, 0, 0, 951'782'400},
      {"leap day", 2024, 2, 29, 10, 0, 0, k20240229T100000},
      {"last second of a day", 2024, 3, 1, 23, 59, 59, 1'709'337'599},
      {"no leap day in a common year", 2023, 2, 29, 0, 0, 0, -1},
      {"no leap day in a century", 2100, 2, 29, 0, 0, 0, -1},
      {"31 April", 2024, 4, 31, 0, 0, 0, -1},
      {"day 0", 2024, 4, 0, 0, 0, 0, -1},
      {"month 0", 2024, 0, 1, 0, 0, 0, -1},
      {"month 13", 2024, 13, 1, 0, 0, 0, -1},
      {"hour 24", 2024, 1, 1, 24, 0, 0, -1},
      {"minute 60", 2024, 1, 1, 0, 60, 0, -1},
      {"second 60", 2024, 1, 1, 0, 0, 60, -1},
      {"negative second", 2024, 1, 1, 0, 0, -1, -1},
      {"before 1970", 1969, 12, 31, 23, 59, 59, -1},
      {"before 1900", 1899, 6, 1, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeUtcTimeFromFields(c.year, c.month, c.day, c.hour, c.minute, c.second), c.seconds) << c.name;
  }
}

TEST(IsoTime, MakeUtcTimeAgreesWithTheCLibraryOnEveryDay) {
  std::tm day{};
  day.tm_year = 70;
  day.tm_mday = 1;
  day.tm_hour = 13;
  day.tm_min = 7;
  day.tm_sec = 42;
  for (int i = 0; i < 160'000; ++i) {  // 1970 to about 2408
    std::tm copy = day;
    const std::int64_t expected = timegm(&copy);
    ASSERT_EQ(MakeUtcTime(day), expected) << copy.tm_year + 1900 << "-" << copy.tm_mon + 1 << "-" << copy.tm_mday;
    ++day.tm_mday;
    timegm(&day);  // normalises into the next day
  }
}

}  // namespace
