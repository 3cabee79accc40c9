#include "common/json.h"
#include "common/numbers.h"
#include "common/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace nomeva {
namespace {

// Calendar helpers read the zone from the environment; Rome has a DST change to cross.
class RomeTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "Europe/Rome", 1);
        tzset();
    }
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
    }
    static TimeMs at(const char* iso) { return *parseIsoTime(iso); }
};

TEST(IsoTime, WritesUtcWithMillisecondsAndReadsItBack)
{
    EXPECT_EQ(toIsoTime(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(toIsoTime(1781532245123), "2026-06-15T14:04:05.123Z");
    EXPECT_EQ(parseIsoTime("2026-06-15T14:04:05.123Z"), 1781532245123);
    EXPECT_EQ(parseIsoTime("2026-06-15T16:04:05.123+02:00"), 1781532245123);
    EXPECT_EQ(parseIsoTime("2026-06-15"), 1781481600000);
}

TEST(IsoTime, RefusesWhatIsNotATime)
{
    for (const char* text : {"", "ieri", "2026-13-01T00:00:00Z", "2026-02-30", "2026-06-15T25:00:00Z",
                             "2026-06-15T10:00:00.Z", "2026-06-15T10:00:00Zjunk"})
        EXPECT_FALSE(parseIsoTime(text).has_value()) << text;
}

TEST_F(RomeTime, WeekRunsFromMondayMidnightAcrossDaylightSaving)
{
    // 29 March 2026 is the Sunday on which Rome moves to summer time.
    const TimeMs sunday = at("2026-03-29T12:00:00+02:00");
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
    EXPECT_EQ(daysSince("2026-03-23T10:00:00.000Z", now), 7);
    EXPECT_EQ(daysSince("2026-04-02T10:00:00.000Z", now), 0); // future never below 0
    EXPECT_FALSE(daysSince("", now).has_value());
    EXPECT_FALSE(daysSince("non una data", now).has_value());
}

TEST(FormatDuration, SecondsMinutesAndBoth)
{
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
    EXPECT_EQ(jsonNumber(3.0).dump(), "3");
    EXPECT_EQ(jsonNumber(66.7).dump(), "66.7");
}

TEST(Json, KeepsMemberOrderAndRejectsInvalidText)
{
    const auto parsed = parseJson(R"({"z":1,"a":{"y":2,"b":3}})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(dumpJson(*parsed), R"({"z":1,"a":{"y":2,"b":3}})");
    EXPECT_FALSE(parseJson("{non json").has_value());
    EXPECT_EQ(jsonString(*parsed, "z", "fallback"), "fallback");
    EXPECT_EQ(jsonInt(*parsed, "z"), 1);
}

} // namespace
} // namespace nomeva
