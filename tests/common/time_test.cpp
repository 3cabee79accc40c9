/*
 * Pins the conversions between TimeMs, ISO text and local calendar dates, and with them some
 * duration, number and JSON helpers. TimeMs counts milliseconds from the start of 1970 in UTC and
 * is negative before it. toIsoTime writes UTC, while day keys, week bounds and times written
 * without an offset follow the zone in force. ScopedTimeZone sets that zone for as long as it
 * lives, so a test that depends on local dates holds one before its first conversion.
 */
#include "common/json.h"
#include "common/numbers.h"
#include "common/time.h"
#include "common/time_zone.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>

namespace nomeva {
namespace {

// Rome has a summer time change to cross.
class RomeTime : public ::testing::Test {
protected:
    // The offset is given in minutes east of UTC and is the winter one; the zone adds the summer
    // hour itself.
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    // Dereferences without a check, so the text must be a valid time. With Z or an offset in it,
    // the result does not depend on the zone.
    static TimeMs at(const char* iso) { return *parseIsoTime(iso); }
};

TEST(IsoTime, WritesUtcWithMillisecondsAndReadsItBack)
{
    EXPECT_EQ(toIsoTime(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(toIsoTime(1781532245123), "2026-06-15T14:04:05.123Z");
    EXPECT_EQ(parseIsoTime("2026-06-15T14:04:05.123Z"), 1781532245123);
    EXPECT_EQ(parseIsoTime("2026-06-15T16:04:05.123+02:00"), 1781532245123);
    // A date alone is read as midnight UTC, unlike a date with a time and no offset, which is
    // local.
    EXPECT_EQ(parseIsoTime("2026-06-15"), 1781481600000);
}

TEST(IsoTime, RefusesWhatIsNotATime)
{
    // The whole text has to be used and the date has to exist. A point with no digits after it and
    // letters after the Z are refused, as are month 13, 30 February and hour 25.
    for (const char* text : {"", "ieri", "2026-13-01T00:00:00Z", "2026-02-30", "2026-06-15T25:00:00Z",
                             "2026-06-15T10:00:00.Z", "2026-06-15T10:00:00Zjunk"})
        EXPECT_FALSE(parseIsoTime(text).has_value()) << text;
}

TEST(IsoTime, UtcArithmeticHoldsFrom1900To2100)
{
    // Times before 1970 need division that rounds down. -1 is the last millisecond of 1969;
    // cutting towards zero would place it in the first second of 1970.
    const std::pair<const char*, TimeMs> cases[] = {
        {"1900-01-01T00:00:00.000Z", -2208988800000},
        {"1900-02-28T23:59:59.999Z", -2203891200001}, // 1900 is not a leap year
        {"1969-12-31T23:59:59.999Z", -1},
        {"1969-12-31T23:59:59.000Z", -1000},
        {"1970-01-01T00:00:00.000Z", 0},
        {"2000-02-29T12:00:00.000Z", 951825600000},
        {"2038-01-19T03:14:08.000Z", 2147483648000}, // past 32-bit seconds
        {"2100-02-28T23:59:59.999Z", 4107542399999},
        {"2100-12-31T23:59:59.000Z", 4133980799000},
    };
    for (const auto& [text, ms] : cases) {
        EXPECT_EQ(toIsoTime(ms), text) << ms;
        EXPECT_EQ(parseIsoTime(text), ms) << text;
    }
    EXPECT_FALSE(parseIsoTime("1900-02-29").has_value());
    EXPECT_TRUE(parseIsoTime("2000-02-29").has_value());
    EXPECT_FALSE(parseIsoTime("2100-02-29").has_value());

    // Every day of the two centuries: a day apart, written and read back unchanged.
    TimeMs previous = *parseIsoTime("1899-12-31T18:30:15.250Z");
    // The loop covers some 73,000 days, and the ASSERT checks end it at the first failure. UTC has
    // no clock changes, so steps of kDayMs keep the time of day at 18:30:15.250.
    for (TimeMs ms = previous + kDayMs; ms < *parseIsoTime("2101-01-01"); ms += kDayMs) {
        const std::string text = toIsoTime(ms);
        ASSERT_EQ(text.substr(10), "T18:30:15.250Z") << text;
        ASSERT_EQ(parseIsoTime(text), ms) << text;
        // Compares the dates without their times, which would reveal a day skipped or written
        // twice.
        ASSERT_EQ(*parseIsoTime(text.substr(0, 10)) - *parseIsoTime(toIsoTime(previous).substr(0, 10)), kDayMs) << text;
        previous = ms;
    }
}

TEST(LocalCalendar, FollowsTheGivenZoneFrom1900To2100)
{
    // 1 January 1900 was a Monday and 31 December 2100 is a Friday.
    const ScopedTimeZone zone(std::make_shared<FixedTimeZone>("UTC-5", -300));
    struct Case {
        const char* at;
        const char* dayKey;
        const char* midnight;
        const char* weekStart;
    };
    // Five hours behind UTC, local midnight is 05:00Z. At 04:59:59Z on 1 January 1900 it is
    // therefore still Sunday 31 December, in the week that began on Monday 25 December; one second
    // later the day, the year and the week all change.
    const Case cases[] = {
        {"1900-01-01T04:59:59Z", "1899-12-31", "1899-12-31T05:00:00.000Z", "1899-12-25T05:00:00.000Z"},
        {"1900-01-01T05:00:00Z", "1900-01-01", "1900-01-01T05:00:00.000Z", "1900-01-01T05:00:00.000Z"},
        {"1969-12-31T23:59:59Z", "1969-12-31", "1969-12-31T05:00:00.000Z", "1969-12-29T05:00:00.000Z"},
        {"1970-01-01T03:00:00Z", "1969-12-31", "1969-12-31T05:00:00.000Z", "1969-12-29T05:00:00.000Z"},
        {"2000-02-29T23:00:00Z", "2000-02-29", "2000-02-29T05:00:00.000Z", "2000-02-28T05:00:00.000Z"},
        {"2100-12-31T23:00:00Z", "2100-12-31", "2100-12-31T05:00:00.000Z", "2100-12-27T05:00:00.000Z"},
    };
    for (const auto& c : cases) {
        const TimeMs at = *parseIsoTime(c.at);
        EXPECT_EQ(toDayKey(at), c.dayKey) << c.at;
        EXPECT_EQ(toIsoTime(localMidnight(at)), c.midnight) << c.at;
        EXPECT_EQ(toIsoTime(getWeekStart(at)), c.weekStart) << c.at;
        // Seven times 24 hours holds only because this zone has a fixed offset.
        EXPECT_EQ(getWeekEnd(at) - getWeekStart(at), 7 * kDayMs) << c.at;
        EXPECT_EQ(parseIsoTime(std::string(c.dayKey) + "T00:00:00"), localMidnight(at)) << c.at;
    }
}

TEST_F(RomeTime, WallClockTimesThatRepeatOrNeverHappen)
{
    // 29 March 2026 02:30 does not exist in Rome; 25 October 02:30 happens twice.
    EXPECT_EQ(parseIsoTime("2026-03-29T02:30:00"), at("2026-03-29T03:30:00+02:00"));
    // Of the two, the first is chosen, the one still on summer time.
    EXPECT_EQ(parseIsoTime("2026-10-25T02:30:00"), at("2026-10-25T02:30:00+02:00"));
    // The same wall clock time on the next day falls in the gap, so it moves on to 03:30 just as
    // the parser does.
    EXPECT_EQ(addLocalDays(at("2026-03-28T02:30:00+01:00"), 1), at("2026-03-29T03:30:00+02:00"));
    // Noon stays noon although 49 hours pass between the two.
    EXPECT_EQ(addLocalDays(at("2026-10-24T12:00:00+02:00"), 2), at("2026-10-26T12:00:00+01:00"));
    EXPECT_EQ(toDayKey(at("2026-10-24T23:30:00Z")), "2026-10-25");
    EXPECT_EQ(toDayKey(at("2026-10-25T23:30:00Z")), "2026-10-26");
}

TEST_F(RomeTime, WeekRunsFromMondayMidnightAcrossDaylightSaving)
{
    // 29 March 2026 is the Sunday on which Rome moves to summer time.
    const TimeMs sunday = at("2026-03-29T12:00:00+02:00");
    // This week lasts 167 hours. Adding 168 to its start would end it at 01:00 on Monday instead
    // of midnight.
    EXPECT_EQ(getWeekStart(sunday), at("2026-03-23T00:00:00+01:00"));
    EXPECT_EQ(getWeekEnd(sunday), at("2026-03-30T00:00:00+02:00"));
    EXPECT_EQ(getWeekStart(at("2026-03-23T00:00:00+01:00")), at("2026-03-23T00:00:00+01:00"));
    EXPECT_EQ(getWeekStart(at("2026-03-28T23:59:59+01:00")), at("2026-03-23T00:00:00+01:00"));
    EXPECT_EQ(getWeekStart(at("2026-03-30T08:00:00+02:00")), at("2026-03-30T00:00:00+02:00"));
}

TEST_F(RomeTime, DayKeyAndDaysSinceUseLocalDates)
{
    // 23:30 UTC on 14 June is already 15 June in Rome.
    EXPECT_EQ(toDayKey(at("2026-06-14T23:30:00Z")), "2026-06-15");
    const TimeMs now = at("2026-03-30T09:00:00+02:00");
    EXPECT_EQ(daysSince("2026-03-28T23:00:00.000Z", now), 1); // 29 March local
    // Only 6 days and 21 hours have passed, but the count goes by dates: from 23 to 30 March is 7.
    EXPECT_EQ(daysSince("2026-03-23T10:00:00.000Z", now), 7);
    EXPECT_EQ(daysSince("2026-04-02T10:00:00.000Z", now), 0); // future never below 0
    EXPECT_FALSE(daysSince("", now).has_value());
    EXPECT_FALSE(daysSince("non una data", now).has_value());
}

TEST_F(RomeTime, LocalDateTimeCrossesYearEndsAndSummerTime)
{
    struct Case {
        const char* at;
        LocalDateTime local;
    };
    // The two rows of 25 October give the same local fields for different instants, so the fields
    // alone cannot be turned back into a time.
    const Case cases[] = {
        {"2026-03-04T23:30:00Z", {2026, 3, 5, 0, 30, 0}},     // already tomorrow in Rome
        {"2026-03-29T00:59:59Z", {2026, 3, 29, 1, 59, 59}},   // the last second of winter time
        {"2026-03-29T01:00:00Z", {2026, 3, 29, 3, 0, 0}},     // clocks jump to 03:00
        {"2026-10-25T00:30:00Z", {2026, 10, 25, 2, 30, 0}},   // 02:30 summer time
        {"2026-10-25T01:30:00Z", {2026, 10, 25, 2, 30, 0}},   // 02:30 again, winter time
        {"2026-12-31T23:00:00Z", {2027, 1, 1, 0, 0, 0}},
        {"1950-01-31T23:30:05Z", {1950, 2, 1, 0, 30, 5}},     // before 1970
    };
    for (const Case& c : cases) {
        const LocalDateTime got = toLocalDateTime(at(c.at));
        EXPECT_EQ((std::array{got.year, got.month, got.day, got.hour, got.minute, got.second}),
                  (std::array{c.local.year, c.local.month, c.local.day, c.local.hour, c.local.minute, c.local.second}))
            << c.at;
    }
}

TEST(FormatDuration, SecondsMinutesAndBoth)
{
    // Zero seconds are dropped once there are minutes, but 0 alone still prints. Hours are not
    // used, so 3600 gives 60 min.
    const std::pair<long long, const char*> cases[] = {
        {0, "0 sec"}, {59, "59 sec"}, {60, "1 min"}, {125, "2 min 5 sec"}, {3600, "60 min"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), text) << seconds;
}

TEST(Numbers, HalvesRoundUpAndWholeValuesHaveNoFraction)
{
    EXPECT_EQ(roundHalfUp(2.5), 3);
    EXPECT_EQ(roundHalfUp(-2.5), -2);
    EXPECT_EQ(roundHalfUp(2.49), 2);
    EXPECT_EQ(roundTo(1.005, 2), 1.01);
    EXPECT_EQ(roundTo(66.666, 1), 66.7);
    EXPECT_EQ(formatNumber(3.0), "3");
    EXPECT_EQ(formatNumber(2.5), "2.5");
    EXPECT_EQ(formatNumber(0.1), "0.1");
    // A double of 3.0 would be dumped as 3.0, so whole values have to be stored as integers.
    EXPECT_EQ(jsonNumber(3.0).dump(), "3");
    EXPECT_EQ(jsonNumber(66.7).dump(), "66.7");
}

TEST(Json, KeepsMemberOrderAndRejectsInvalidText)
{
    const auto parsed = parseJson(R"({"z":1,"a":{"y":2,"b":3}})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(dumpJson(*parsed), R"({"z":1,"a":{"y":2,"b":3}})");
    EXPECT_FALSE(parseJson("{non json").has_value());
    // z is present but holds a number, which jsonString does not turn into text; the fallback
    // comes back.
    EXPECT_EQ(jsonString(*parsed, "z", "fallback"), "fallback");
    EXPECT_EQ(jsonInt(*parsed, "z"), 1);
}

} // namespace
} // namespace nomeva
