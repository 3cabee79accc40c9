/*
 * Checks the calendar and stats commands, whose results depend on where local days and weeks
 * begin. The calendar cases compare whole JSON outputs around the two clock changes, and a
 * separate fixture covers the zone taken from the system. The stats test first reads an empty
 * store, then puts sessions straight into the store file and runs the command again at two
 * different times. The commands get their time from --now, so the expected dates do not depend on
 * the day the tests run.
 */
#include "cli_fixture.h"
#include "host/cli/cli.h"

#include "common/json.h"
#include "common/time_zone.h"
#include "records/local_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace nomeva::cli {
namespace {

// Holds the Rome zone for the whole life of a test; SetUp and TearDown only forward to the base.
// Unlike the other fixtures with a zone it sets no common --now, since the tests here pass their
// own.
class StatsCommands : public CliTest {
protected:
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    void SetUp() override
    {
        CliTest::SetUp();
    }
    void TearDown() override
    {
        CliTest::TearDown();
    }
};

TEST_F(StatsCommands, CalendarPrintsTheHelpersForATimeInTheLocalZone)
{
    struct Case {
        const char* now;
        const char* time;
        const char* output;
    };
    // A week runs from Monday 00:00 to the next Monday 00:00 in local time, so its length in UTC
    // varies. The first case spans 167 hours because an hour is lost in spring, the second 169
    // because one is gained in autumn. Adding a fixed seven days of 24 hours would miss both ends.
    const Case cases[] = {
        // A late Sunday on the spring change day, seen from the Wednesday after.
        {"2026-04-01T10:00:00Z", "2026-03-29T21:30:00Z",
         R"({"time":"2026-03-29T21:30:00.000Z","now":"2026-04-01T10:00:00.000Z",)"
         R"("getWeekStart":"2026-03-22T23:00:00.000Z","getWeekEnd":"2026-03-29T22:00:00.000Z",)"
         R"("toDayKey":"2026-03-29","formatDateStamp":"2026-03-29","daysSince":3})"},
        // 23:30 in Rome on the autumn change day is still Sunday 25 October.
        {"2026-10-26T08:00:00Z", "2026-10-25T22:30:00Z",
         R"({"time":"2026-10-25T22:30:00.000Z","now":"2026-10-26T08:00:00.000Z",)"
         R"("getWeekStart":"2026-10-18T22:00:00.000Z","getWeekEnd":"2026-10-25T23:00:00.000Z",)"
         R"("toDayKey":"2026-10-25","formatDateStamp":"2026-10-25","daysSince":1})"},
        // A time after now is 0 days ago, never negative.
        {"2026-10-26T08:00:00Z", "2026-11-02T08:00:00Z",
         R"({"time":"2026-11-02T08:00:00.000Z","now":"2026-10-26T08:00:00.000Z",)"
         R"("getWeekStart":"2026-11-01T23:00:00.000Z","getWeekEnd":"2026-11-08T23:00:00.000Z",)"
         R"("toDayKey":"2026-11-02","formatDateStamp":"2026-11-02","daysSince":0})"},
    };
    for (const auto& c : cases) {
        const auto r = run({"--now", c.now, "calendar", c.time});
        ASSERT_EQ(r.code, 0) << r.err;
        // Parsing and dumping again evens out the whitespace but keeps the order of members, so
        // the text comparison also pins that order. Days are counted by local date: in the second
        // case only nine and a half hours have passed, yet midnight lies between and daysSince is
        // 1.
        EXPECT_EQ(dumpJson(Json::parse(r.out)), c.output);
    }
    // Without a time the helpers describe now.
    const auto now = run({"--now", "2026-03-30T00:30:00+02:00", "calendar"});
    ASSERT_EQ(now.code, 0) << now.err;
    EXPECT_EQ(Json::parse(now.out)["getWeekStart"], "2026-03-29T22:00:00.000Z");

    const auto bad = run({"calendar", "ieri"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("La data non è leggibile"), std::string::npos) << bad.err;
    EXPECT_TRUE(bad.out.empty());
}

#ifndef _WIN32
// Without a zone set by the program, the command line takes the system's, so TZ on Linux.
class SystemZoneCalendar : public CliTest {};

// Uses its own fixture because the rome_ member of StatsCommands would set a zone and TZ would not
// be consulted.
TEST_F(SystemZoneCalendar, ReadsTheZoneFromTzWhenNoneIsSet)
{
    ::setenv("TZ", "Asia/Tokyo", 1);
    const auto r = run({"--now", "2026-03-29T16:30:00Z", "calendar"});
    ::unsetenv("TZ");
    // TZ is removed and the zone read again before the first ASSERT, which would leave the test on
    // failure and let Tokyo leak into later tests.
    reloadSystemTimeZone();
    ASSERT_EQ(r.code, 0) << r.err;
    const Json result = Json::parse(r.out);
    // Tokyo is nine hours ahead: 16:30 UTC on Sunday is 01:30 on Monday the 30th, and that Monday
    // began at 15:00 UTC.
    EXPECT_EQ(result["toDayKey"], "2026-03-30");
    EXPECT_EQ(result["getWeekStart"], "2026-03-29T15:00:00.000Z");
}
#endif

TEST_F(StatsCommands, StatsPrintsEveryMemberInOrderAndHonoursNow)
{
    const auto empty = run({"--now", "2026-06-14T18:00:00Z", "stats"});
    ASSERT_EQ(empty.code, 0) << empty.err;
    const Json none = Json::parse(empty.out);
    std::vector<std::string> members;
    for (const auto& [key, value] : none.items())
        members.push_back(key);
    // Compared as a list, so a renamed, moved or extra member fails. The store is still empty
    // here, which shows that members without a value are printed as null rather than left out.
    EXPECT_EQ(members, (std::vector<std::string>{
                           "totalSessions", "milestones", "totalItems", "totalCorrect", "totalCues", "averageAccuracy",
                           "totalMinutes", "lastSession", "profile", "weeklyProgress", "continuity", "dosageInsight",
                           "content", "recommendation", "microPath", "baselineProfile", "severityProfile",
                           "communicationSignals", "assistedReading", "errorDiary", "patterns", "caregiver",
                           "typeSummaries", "insights"}));
    EXPECT_EQ(none["lastSession"], nullptr);
    EXPECT_EQ(none["profile"], nullptr);
    EXPECT_EQ(none["continuity"]["lastPracticeDate"], nullptr);

    {
        // The block destroys this store object before run opens the same file.
        LocalStore store(dir_ / kStoreFileName);
        store.put("sessions",
                  Json::array({
                      Json{{"id", "a"},
                           {"type", "naming"},
                           {"startedAt", "2026-06-13T21:20:00.000Z"},
                           {"endedAt", "2026-06-13T21:30:00.000Z"},
                           {"durationSeconds", 600},
                           {"responses", Json::array({Json{{"isCorrect", true}, {"cuesUsed", 1}},
                                                      Json{{"isCorrect", false}, {"cuesUsed", 2}},
                                                      Json{{"isCorrect", true}, {"nearMatch", true}}})}},
                      Json{{"id", "b"},
                           {"type", "reading"},
                           {"startedAt", "2026-06-14T06:50:00.000Z"},
                           {"endedAt", "2026-06-14T07:00:00.000Z"},
                           {"durationSeconds", 630},
                           {"totalCues", 99},
                           {"responses", Json::array({Json{{"isCorrect", true}, {"cuesUsed", "3"}}})}},
                  }));
    }
    // 21:30 UTC on 13 June is 23:30 in Rome: Saturday and Sunday make a streak of two.
    const Json stats = Json::parse(run({"--now", "2026-06-14T18:00:00Z", "stats"}).out);
    EXPECT_EQ(stats["totalSessions"], 2);
    // Three responses in session a and one in b make four items, three of them correct, hence 75
    // percent.
    EXPECT_EQ(stats["totalItems"], 4);
    EXPECT_EQ(stats["totalCorrect"], 3);
    // Only numeric cuesUsed values count: 1 and 2 from session a. The text "3" in session b adds
    // nothing, and neither does that session's own totalCues of 99.
    EXPECT_EQ(stats["totalCues"], 3);
    EXPECT_EQ(stats["averageAccuracy"], 75);
    // 600 and 630 seconds make 1230, or 20.5 minutes, and the half is rounded up.
    EXPECT_EQ(stats["totalMinutes"], 21);
    EXPECT_EQ(stats["lastSession"]["id"], "b");
    EXPECT_EQ(stats["weeklyProgress"]["sessionsCompleted"], 2);
    EXPECT_EQ(stats["weeklyProgress"]["minutesCompleted"], 21);
    EXPECT_EQ(stats["continuity"], (Json{{"currentStreakDays", 2}, {"activeDaysThisWeek", 2},
                                         {"lastPracticeDate", "2026-06-14T07:00:00.000Z"}}));
    // On the Monday the week begins again, while the streak still counts the weekend.
    const Json monday = Json::parse(run({"--now", "2026-06-15T05:00:00Z", "stats"}).out);
    // It is 07:00 on Monday in Rome, and both sessions ended before the local midnight that opened
    // this week.
    EXPECT_EQ(monday["weeklyProgress"]["sessionsCompleted"], 0);
    EXPECT_EQ(monday["continuity"]["currentStreakDays"], 0);
    EXPECT_EQ(monday["continuity"]["activeDaysThisWeek"], 0);
}

} // namespace
} // namespace nomeva::cli
