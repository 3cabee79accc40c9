/*
 * Checks how stored sessions are grouped into Monday-based local weeks, and how those weeks are
 * put into words. The tests hand JSON sessions, a profile and a fixed present moment to
 * buildPracticeWeeks, then read the weeks, oldest first, and the goal from the result. The fixture
 * pins the time zone to Rome, because week limits are local midnights and the expected values
 * depend on its two clock changes.
 */
#include "engine/practice_weeks.h"

#include "common/time.h"
#include "common/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace nomeva {
namespace {

class PracticeWeeksRome : public ::testing::Test {
protected:
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    // Dereferences the parse result unchecked, so pass readable ISO text only; unreadable dates go
    // straight into the session JSON instead.
    static TimeMs at(const char* iso) { return *parseIsoTime(iso); }
    // The duration is a Json value rather than a number so that tests can also store a string, a
    // negative or a huge value.
    static Json session(const char* endedAt, Json duration = 600)
    {
        return Json{{"type", "naming"}, {"endedAt", endedAt}, {"durationSeconds", std::move(duration)}};
    }
};

TEST_F(PracticeWeeksRome, TwelveMondayWeeksStayOnMidnightAcrossBothClockChanges)
{
    // From the week of the autumn change (169 hours) back past the spring change (167 hours).
    const PracticeWeeks result = buildPracticeWeeks(Json::array(), Json::object(), at("2026-10-28T10:00:00+01:00"));
    ASSERT_EQ(result.weeks.size(), 12u);
    EXPECT_EQ(result.weeks.front().dayKey, "2026-08-10");
    EXPECT_EQ(result.weeks.back().dayKey, "2026-10-26");
    for (std::size_t i = 0; i < result.weeks.size(); ++i) {
        EXPECT_EQ(localMidnight(result.weeks[i].start), result.weeks[i].start) << i;
        if (i > 0) {
            // Stepping by local days matters: adding a fixed 168 hours would leave midnight by an
            // hour in a week with a clock change.
            EXPECT_EQ(result.weeks[i].start, addLocalDays(result.weeks[i - 1].start, 7)) << i;
        }
    }
    // The week before holds the change: one hour longer than seven days.
    EXPECT_EQ(result.weeks[11].start - result.weeks[10].start, 169 * 3600 * 1000LL);

    // 1 April 2026 is a Wednesday, so the last week starts on 30 March and the one before it
    // contains the change on Sunday 29 March.
    const PracticeWeeks spring = buildPracticeWeeks(Json::array(), Json::object(), at("2026-04-01T12:00:00+02:00"));
    EXPECT_EQ(spring.weeks[11].start - spring.weeks[10].start, 167 * 3600 * 1000LL);
    EXPECT_EQ(spring.weeks[10].dayKey, "2026-03-23");
}

TEST_F(PracticeWeeksRome, SessionsFallInTheLocalWeekOfTheirEndOrStart)
{
    // The twelve weeks run from 12 January to 5 April 2026, which leaves out both the session of 4
    // January and the one of 6 April.
    const Json sessions = Json::array({
        session("2026-03-29T23:30:00+02:00", 90),  // Sunday night on the spring change day: week of 23 March
        session("2026-03-30T00:30:00+02:00", 600), // Monday 00:30: the new week
        session("2026-03-30T08:00:00+02:00", 29),
        Json{{"startedAt", "2026-03-31T09:00:00+02:00"}, {"durationSeconds", 60}}, // no end: its start counts
        session("2026-01-04T10:00:00+01:00"),      // before the twelve weeks
        session("2026-04-06T00:00:00+02:00"),      // the week after this one
        session("domenica"),                       // unreadable: counts nowhere
        Json{{"endedAt", 12}, {"startedAt", "2026-03-31T10:00:00+02:00"}, {"durationSeconds", 30}},
        Json::object(),
    });
    const PracticeWeeks result = buildPracticeWeeks(sessions, Json::object(), at("2026-04-01T12:00:00+02:00"));
    const PracticeWeek& current = result.weeks[11];
    const PracticeWeek& previous = result.weeks[10];
    EXPECT_EQ(previous.sessions, 1);
    EXPECT_EQ(previous.minutes, 2); // 90 seconds round up to 2 minutes
    EXPECT_EQ(current.sessions, 4);
    // That is 719 seconds, just under twelve minutes. The entry whose endedAt is the number 12
    // counts through its startedAt.
    EXPECT_EQ(current.minutes, 12); // 600 + 29 + 60 + 30 seconds
    int total = 0;
    for (const auto& week : result.weeks)
        total += week.sessions;
    // Five of the nine entries are counted; the two outside the range, the unreadable one and the
    // empty object add nothing to any week.
    EXPECT_EQ(total, 5);
}

TEST_F(PracticeWeeksRome, DamagedDurationsAndGoalsReadAsMissing)
{
    const Json sessions = Json::array({
        session("2026-04-01T09:00:00+02:00", "600"),
        session("2026-04-01T10:00:00+02:00", -3600),
        session("2026-04-01T11:00:00+02:00", 1e300),
        session("2026-04-01T11:30:00+02:00", 120),
    });
    const TimeMs now = at("2026-04-01T12:00:00+02:00");
    const PracticeWeeks result = buildPracticeWeeks(sessions, Json{{"weeklyGoalSessions", 5}}, now);
    // An unusable duration costs only its minutes: all four sessions count, while the 2 minutes
    // come from the 120-second one alone.
    EXPECT_EQ(result.weeks.back().sessions, 4);
    EXPECT_EQ(result.weeks.back().minutes, 2);
    EXPECT_EQ(result.goal, 5);
    // Zero, text, negative, huge and null goals all fall back to the default of 4.
    for (const Json& goal : {Json(0), Json("5"), Json(-2), Json(1e12), Json(nullptr)})
        EXPECT_EQ(buildPracticeWeeks(sessions, Json{{"weeklyGoalSessions", goal}}, now).goal, 4) << goal.dump();
}

TEST_F(PracticeWeeksRome, TextEquivalentNamesEveryWeekAndTheWeeksOnGoal)
{
    const Json sessions = Json::array({
        session("2026-03-24T10:00:00+01:00", 1200),
        session("2026-03-25T10:00:00+01:00", 1200),
        session("2026-03-31T10:00:00+02:00", 60),
    });
    const PracticeWeeks result
        = buildPracticeWeeks(sessions, Json{{"weeklyGoalSessions", 2}}, at("2026-04-01T12:00:00+02:00"), 3);
    // Pins plural and singular forms as well as the figures: 2 x 1200 seconds give 40 minutes, and
    // only the week of 23 March reaches the goal of 2.
    EXPECT_EQ(describePracticeWeeks(result),
              "Ultime 3 settimane, obiettivo 2 sessioni a settimana. Settimana dal 16 marzo: 0 sessioni, 0 minuti. "
              "Settimana dal 23 marzo: 2 sessioni, 40 minuti. Questa settimana: 1 sessione, 1 minuto. "
              "Obiettivo raggiunto in 1 settimana su 3.");
    EXPECT_EQ(shortWeekLabel(result.weeks[1].start), "23 mar");
}

} // namespace
} // namespace nomeva
