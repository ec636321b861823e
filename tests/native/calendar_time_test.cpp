/*
 * Checks the conversion between seconds since the Unix epoch and UTC timestamp texts ending in Z,
 * and the two date formats. The parser accepts an optional fraction of a second and refuses any
 * other shape.
 */
#include "core/calendar_time.hpp"

#include <gtest/gtest.h>

#include "command_harness.hpp"

namespace {

using namespace parlivo::core;

TEST(CalendarTime, UtcTimestampsRoundTrip) {
    EXPECT_EQ(utc_timestamp(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(utc_timestamp(1797154200), "2026-12-13T09:30:00Z");
    EXPECT_EQ(parse_utc_timestamp("2026-12-13T09:30:00Z"), 1797154200);
    // The fraction is truncated, not rounded: .999 gives the same second.
    EXPECT_EQ(parse_utc_timestamp("2026-12-13T09:30:00.999Z"), 1797154200);
}

struct TimestampCase {
    std::string_view name;
    std::string_view text;
};

class RefusedTimestamp : public testing::TestWithParam<TimestampCase> {};

TEST_P(RefusedTimestamp, IsNoTimestamp) { EXPECT_EQ(parse_utc_timestamp(GetParam().text), std::nullopt); }

// Rows cover a missing or non-Z zone, a dot with no digits, an impossible day of the month,
// trailing text and a date without a time.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedTimestamp,
                         testing::Values(TimestampCase{"no_zone", "2026-12-13T09:30:00"},
                                         TimestampCase{"another_zone", "2026-12-13T09:30:00+01:00"},
                                         TimestampCase{"empty_fraction", "2026-12-13T09:30:00.Z"},
                                         TimestampCase{"no_such_day", "2026-02-30T09:30:00Z"},
                                         TimestampCase{"text_after", "2026-12-13T09:30:00Zx"},
                                         TimestampCase{"a_date_only", "2026-12-13"}),
                         parlivo::test::case_name<TimestampCase>);

// The long form spells out the month and gives the day no leading zero, while the ISO form pads
// month and day to two digits.
TEST(CalendarTime, DatesReadTheSameEverywhere) {
    EXPECT_EQ(iso_date({2026, 3, 7}), "2026-03-07");
    EXPECT_EQ(long_date({2026, 3, 7}), "7 March 2026");
    EXPECT_EQ(long_date({2026, 12, 31}), "31 December 2026");
}

}  // namespace
