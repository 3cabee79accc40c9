/*
 * Checks the practice figures drawn from a list of stored sessions: weekly progress, day streaks,
 * milestones and dosage. The fixture puts the process on Rome time, and its helpers turn local
 * times with offsets into the UTC text of session records. Those records go to getWeeklyProgress,
 * getContinuityStats and buildDosageInsight together with a fixed "now", so no result hangs on the
 * real clock. The milestone tests go one step further and feed the continuity and dosage results,
 * or hand-made ones, into buildMilestones. Lists are given newest first wherever the order
 * matters.
 */
#include "common/time.h"
#include "common/time_zone.h"
#include "records/progress_stats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace nomeva {
namespace {

// The figures follow local calendar days; Rome changes its clocks twice a year.
class RomeStats : public ::testing::Test {
protected:
    // As a fixture member the zone is set before each test body and released after it, so local
    // days are Rome days for the whole test.
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    // The text must be a readable ISO time with its offset, because the optional is dereferenced
    // directly.
    static TimeMs at(const char* iso) { return *parseIsoTime(iso); }
    // A session ended at a local time given with its offset, stored as UTC text like the app does.
    static Json endedAt(const char* iso, Json extra = Json::object())
    {
        // The start lies ten minutes (600,000 ms) before the end. No durationSeconds is written,
        // so a test that needs minutes passes it in extra, which can also replace the type.
        Json session = {{"type", "naming"}, {"startedAt", toIsoTime(at(iso) - 600'000)}, {"endedAt", toIsoTime(at(iso))}};
        for (const auto& [key, value] : extra.items())
            session[key] = value;
        return session;
    }
    // Puts sessions in the order the continuity figures expect, since lastPracticeDate is compared
    // with the first entry.
    static Json newestFirst(std::vector<Json> sessions)
    {
        // A session without a readable time sorts as 0 and goes last; equal times keep the order
        // they were written in.
        std::stable_sort(sessions.begin(), sessions.end(), [](const Json& a, const Json& b) {
            return sessionTime(a).value_or(0) > sessionTime(b).value_or(0);
        });
        return Json(sessions);
    }
};

// A local week runs from Monday 00:00 to the next Monday 00:00, not for a fixed 168 hours. In
// autumn, 168 hours from Monday 19 October 00:00+02:00 end on Sunday at 23:00+01:00, which would
// lose the 23:30 session. In spring they end on Monday at 01:00+02:00, which would pull the 00:30
// session into the old week.
TEST_F(RomeStats, WeeksOf167And169HoursHoldTheirLateSundaySessions)
{
    struct Case {
        const char* now;
        const char* session;
        // Is 1 or 0, and serves as the expected session count, the active days and, times ten, the
        // minutes.
        long long inWeek;
    };
    const Case cases[] = {
        // Spring change on Sunday 29 March 2026: that week lasts 167 hours.
        {"2026-03-29T23:45:00+02:00", "2026-03-29T23:30:00+02:00", 1},
        {"2026-03-29T23:45:00+02:00", "2026-03-23T00:00:00+01:00", 1},
        {"2026-03-29T23:45:00+02:00", "2026-03-22T23:59:59+01:00", 0},
        {"2026-03-30T00:45:00+02:00", "2026-03-29T23:30:00+02:00", 0},
        {"2026-03-30T00:45:00+02:00", "2026-03-30T00:30:00+02:00", 1},
        // Autumn change on Sunday 25 October 2026: that week lasts 169 hours.
        {"2026-10-25T23:45:00+01:00", "2026-10-25T23:30:00+01:00", 1},
        {"2026-10-25T23:45:00+01:00", "2026-10-19T00:00:00+02:00", 1},
        {"2026-10-26T00:10:00+01:00", "2026-10-25T23:30:00+01:00", 0},
        {"2026-10-26T00:10:00+01:00", "2026-10-26T00:00:00+01:00", 1},
    };
    for (const auto& c : cases) {
        // One session of 600 seconds, so a hit gives exactly 1 session, 10 minutes and 1 active
        // day.
        const Json sessions = Json::array({endedAt(c.session, {{"durationSeconds", 600}})});
        const Json progress = getWeeklyProgress(nullptr, sessions, at(c.now));
        EXPECT_EQ(progress["sessionsCompleted"], c.inWeek) << c.now << " / " << c.session;
        EXPECT_EQ(progress["minutesCompleted"], c.inWeek * 10) << c.now << " / " << c.session;
        const Json continuity = getContinuityStats(sessions, at(c.now));
        EXPECT_EQ(continuity["activeDaysThisWeek"], c.inWeek) << c.now << " / " << c.session;
    }
}

// The sessions at 23:30 on 28 and 29 March are only 23 hours apart, so the streak has to step by
// calendar date and not by 24-hour blocks.
TEST_F(RomeStats, StreakCountsLocalDaysAcrossTheSpringChange)
{
    const Json sessions = newestFirst({
        endedAt("2026-03-27T09:00:00+01:00"),
        endedAt("2026-03-28T23:30:00+01:00"),
        endedAt("2026-03-29T23:30:00+02:00"),
        endedAt("2026-03-30T08:00:00+02:00"),
        endedAt("2026-03-30T09:00:00+02:00"),
    });
    struct Case {
        const char* now;
        long long streak;
        long long activeDays;
    };
    // The streak counts back from today, while activeDays looks only at the current
    // Monday-to-Sunday week. On Monday 30 March the streak reaches back to Friday 27 (4 days), but
    // the new week holds one day.
    const Case cases[] = {
        {"2026-03-30T10:00:00+02:00", 4, 1},  // two sessions today make one day
        {"2026-03-29T23:50:00+02:00", 3, 3},  // 23:30 on the change day is still that Sunday
        {"2026-03-31T10:00:00+02:00", 0, 1},  // no practice yet today
        {"2026-03-22T10:00:00+01:00", 0, 0},
    };
    for (const auto& c : cases) {
        const Json continuity = getContinuityStats(sessions, at(c.now));
        EXPECT_EQ(continuity["currentStreakDays"], c.streak) << c.now;
        EXPECT_EQ(continuity["activeDaysThisWeek"], c.activeDays) << c.now;
    }
    // The newest session, 30 March at 09:00 local time, gives the date, and its stored UTC text is
    // passed on unchanged.
    EXPECT_EQ(getContinuityStats(sessions, at("2026-03-30T10:00:00+02:00"))["lastPracticeDate"],
              sessions[0]["endedAt"]);
}

// 11 June has no session, so counting back from the 14th stops after the 14th, 13th and 12th. The
// session of the 10th still counts for the week, which shows that the two figures are independent.
TEST_F(RomeStats, StreakStopsAtTheFirstGap)
{
    const Json sessions = newestFirst({
        endedAt("2026-06-10T10:00:00+02:00"),
        endedAt("2026-06-12T10:00:00+02:00"),
        endedAt("2026-06-13T10:00:00+02:00"),
        endedAt("2026-06-14T10:00:00+02:00"),
    });
    const Json continuity = getContinuityStats(sessions, at("2026-06-14T20:00:00+02:00"));
    EXPECT_EQ(continuity["currentStreakDays"], 3);
    // Monday 8 June to Sunday 14 June holds four of them.
    EXPECT_EQ(continuity["activeDaysThisWeek"], 4);
}

// The minute target is the session goal times the preferred minutes, with defaults of 4 sessions
// and 20 minutes: 5 x 20 = 100, 1 x 15 = 15, 4 x 20 = 80. The rows place the step to "in linea"
// around half the goal: 2 of 5 is too few, 3 of 5 and 2 of 4 are enough.
TEST_F(RomeStats, WeeklyStatusFollowsTheGoal)
{
    struct Case {
        Json profile;
        int sessions;
        const char* status;
        long long target;
        long long minuteTarget;
    };
    const Case cases[] = {
        {Json{{"weeklyGoalSessions", 5}}, 2, "da rinforzare", 5, 100},
        {Json{{"weeklyGoalSessions", 5}}, 3, "in linea", 5, 100},
        {Json{{"weeklyGoalSessions", 5}}, 5, "completato", 5, 100},
        {Json{{"weeklyGoalSessions", 1}, {"preferredSessionMinutes", 15}}, 1, "completato", 1, 15},
        {Json{{"weeklyGoalSessions", 1}}, 0, "da rinforzare", 1, 20},
        {Json::object(), 1, "da rinforzare", 4, 80},
        {Json::object(), 2, "in linea", 4, 80},
        {Json::object(), 4, "completato", 4, 80},
        // Goals that cannot be read fall back to their defaults.
        {Json{{"weeklyGoalSessions", 0}, {"preferredSessionMinutes", 0}}, 2, "in linea", 4, 80},
        {Json{{"weeklyGoalSessions", "5"}, {"preferredSessionMinutes", "30"}}, 2, "in linea", 4, 80},
        {Json{{"weeklyGoalSessions", -3}, {"preferredSessionMinutes", -20}}, 2, "in linea", 4, 80},
        {Json{{"weeklyGoalSessions", 1e300}, {"preferredSessionMinutes", 1e300}}, 2, "in linea", 4, 80},
        {Json{{"weeklyGoalSessions", nullptr}, {"preferredSessionMinutes", true}}, 2, "in linea", 4, 80},
    };
    const TimeMs now = at("2026-06-14T20:00:00+02:00");
    for (const auto& c : cases) {
        // Identical sessions at the same moment each count towards the goal; nothing merges them.
        std::vector<Json> list;
        for (int i = 0; i < c.sessions; ++i)
            list.push_back(endedAt("2026-06-14T10:00:00+02:00"));
        const Json progress = getWeeklyProgress(&c.profile, Json(list), now);
        EXPECT_EQ(progress["status"], c.status) << c.profile.dump() << " " << c.sessions;
        EXPECT_EQ(progress["sessionTarget"], c.target) << c.profile.dump();
        EXPECT_EQ(progress["minuteTarget"], c.minuteTarget) << c.profile.dump();
    }
    // No profile at all gives the same targets as an empty one. Comparing the dumped text also
    // fixes the order of the keys.
    const Json none = getWeeklyProgress(nullptr, Json::array(), now);
    EXPECT_EQ(dumpJson(none), R"({"sessionsCompleted":0,"minutesCompleted":0,"sessionTarget":4,"minuteTarget":80,)"
                              R"("status":"da rinforzare"})");
}

// Seconds are added up first and rounded once. For 45 and 44 the sum of 89 seconds gives 1 minute,
// whereas rounding each session by itself would give 1 + 1 = 2.
TEST_F(RomeStats, WeeklyMinutesRoundHalvesUpAndSkipUnreadableDurations)
{
    const TimeMs now = at("2026-06-14T20:00:00+02:00");
    struct Case {
        Json durations;
        long long minutes;
    };
    // In the rows with a bad value the 90 seconds beside it still give 2 minutes, so one
    // unreadable duration adds nothing and does not spoil the rest of the week.
    const Case cases[] = {
        {Json::array({89}), 1},
        {Json::array({90}), 2},
        {Json::array({45, 44}), 1},
        {Json::array({45, 45}), 2},
        {Json::array({"600", 90}), 2},
        {Json::array({-600, 90}), 2},
        {Json::array({1e300, 90}), 2},
        {Json::array({nullptr, Json::object(), 90}), 2},
        // Three days recorded for one session cannot be a practice duration.
        {Json::array({259'200, 90}), 2},
    };
    for (const auto& c : cases) {
        std::vector<Json> list;
        for (const auto& d : c.durations)
            list.push_back(endedAt("2026-06-14T10:00:00+02:00", {{"durationSeconds", d}}));
        EXPECT_EQ(getWeeklyProgress(nullptr, Json(list), now)["minutesCompleted"], c.minutes) << c.durations.dump();
    }
}

// A session needs a readable time to belong to a day, but bad entries must not stop the others
// from being counted.
TEST_F(RomeStats, UnreadableTimesAreNeverAPracticeDay)
{
    const TimeMs now = at("2026-06-14T20:00:00+02:00");
    // The number in the second entry is 15 June in milliseconds. Read as a time it would fall in
    // the following week, so the count of 1 below proves that startedAt was used. The last entry
    // is time 0, a real date that must not be mistaken for a missing one.
    const Json sessions = Json::array({
        Json{{"type", "naming"}, {"endedAt", "ieri"}, {"durationSeconds", 600}},
        Json{{"type", "naming"}, {"endedAt", 1781532245123}, {"startedAt", "2026-06-14T08:00:00.000Z"}},
        Json{{"type", "naming"}, {"endedAt", "2026-02-30T10:00:00.000Z"}},
        Json{{"type", "naming"}},
        Json("not a session"),
        Json{{"type", "naming"}, {"endedAt", "1970-01-01T00:00:00.000Z"}},
    });
    const Json progress = getWeeklyProgress(nullptr, sessions, now);
    // Only the session whose wrong-typed endedAt falls back to a readable startedAt counts.
    EXPECT_EQ(progress["sessionsCompleted"], 1);
    const Json continuity = getContinuityStats(sessions, now);
    EXPECT_EQ(continuity["currentStreakDays"], 1);
    EXPECT_EQ(continuity["activeDaysThisWeek"], 1);
    // The first entry ends at "ieri", which gives null even though later entries hold readable
    // times.
    EXPECT_EQ(continuity["lastPracticeDate"], nullptr);
    const SessionDigest digest = digestSessions(sessions);
    // The count takes in all six list entries, even the plain string, while the practice days come
    // only from readable times, as local dates in ascending order.
    EXPECT_EQ(digest.sessionCount, 6u);
    EXPECT_EQ(digest.practiceDays, (std::vector<std::string>{"1970-01-01", "2026-06-14"}));
}

TEST_F(RomeStats, MilestonesFollowTheTableOrder)
{
    // Ten sessions of three types, three linked to real life, 1.5 hours, a streak of two days.
    std::vector<Json> list;
    const char* types[] = {"naming", "reading", "functional"};
    // The ten sessions give 4 naming, 3 reading and 3 functional, and 10 x 540 s = 5400 s = 1.5
    // hours. The first five fall on the 14th and the rest on the 13th, so the list is already
    // newest first.
    for (int i = 0; i < 10; ++i) {
        Json extra = {{"type", types[i % 3]}, {"durationSeconds", 540}};
        if (i < 3)
            extra["generalizationSignal"] = "yes";
        list.push_back(endedAt(i < 5 ? "2026-06-14T10:00:00+02:00" : "2026-06-13T10:00:00+02:00", extra));
    }
    const Json sessions(list);
    const TimeMs now = at("2026-06-14T20:00:00+02:00");
    const Json continuity = getContinuityStats(sessions, now);
    const Json dosage = buildDosageInsight(sessions, now);
    EXPECT_EQ(continuity["currentStreakDays"], 2);
    EXPECT_EQ(dosage["cumulativeHours"], 1.5);
    const Json milestones = buildMilestones(sessions, continuity, dosage);
    std::vector<std::string> ids;
    for (const auto& m : milestones["achieved"])
        ids.push_back(m["id"]);
    // The streak of 2 earns nothing, as the streak milestone needs 3.
    EXPECT_EQ(ids, (std::vector<std::string>{"first-session", "10-sessions", "1h", "three-types", "generalization-3"}));
    EXPECT_EQ(milestones["total"], 5);
    // "Latest" is the last achieved entry in table order, not the one reached most recently in
    // time.
    EXPECT_EQ(milestones["latest"]["id"], "generalization-3");
    EXPECT_EQ(milestones["headline"], "Ultima tappa: Generalizzazione attiva: 3 sessioni collegate alla vita reale");

    // Empty continuity and dosage objects are accepted: a missing figure simply achieves nothing.
    const Json none = buildMilestones(Json::array(), Json::object(), Json::object());
    EXPECT_EQ(dumpJson(none),
              R"({"achieved":[],"latest":null,"total":0,"headline":"Le tappe della pratica appariranno qui."})");
}

// Case matters, and empty, unknown or numeric types add no domain. Naming, comprehension and
// reading are the three that earn "three-types".
TEST_F(RomeStats, OnlyTheSixExerciseTypesCountAsDomains)
{
    std::vector<Json> list;
    for (const char* type : {"naming", "comprehension", "reading", "dictation", "", "NAMING"})
        list.push_back(endedAt("2026-06-14T10:00:00+02:00", {{"type", type}}));
    list.push_back(endedAt("2026-06-14T10:00:00+02:00", {{"type", 7}}));
    // Seven sessions stay below the ten-session milestone, and the hand-made streak of 3 earns
    // "streak-3" without any matching dates.
    const Json milestones = buildMilestones(Json(list), Json{{"currentStreakDays", 3}}, Json::object());
    std::vector<std::string> ids;
    for (const auto& m : milestones["achieved"])
        ids.push_back(m["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"first-session", "streak-3", "three-types"}));
}

TEST_F(RomeStats, DosageInsightTable)
{
    const TimeMs now = at("2026-06-14T20:00:00+02:00");
    // Builds evenly spaced sessions and reverses them to newest first. Each ends one minute after
    // its start whatever its durationSeconds, so the expected minutes can only come from the
    // recorded duration.
    const auto sessionsOf = [&](int count, double seconds, TimeMs firstStart, TimeMs step) {
        std::vector<Json> list;
        for (int i = 0; i < count; ++i) {
            const TimeMs start = firstStart + step * i;
            list.push_back({{"type", "naming"},
                            {"startedAt", toIsoTime(start)},
                            {"endedAt", toIsoTime(start + 60'000)},
                            {"durationSeconds", seconds}});
        }
        std::reverse(list.begin(), list.end());
        return Json(list);
    };
    const TimeMs week = 604'800'000;

    const Json none = buildDosageInsight(Json::array(), now);
    EXPECT_EQ(dumpJson(none),
              R"({"cumulativeHours":0,"weeksActive":0,"avgSessionsPerWeek":0,"avgSessionMinutes":0,)"
              R"("projectedWeeksToThreshold":null,"insights":[{"area":"cumulativo","signal":"in-costruzione",)"
              R"("text":"Pratica cumulativa: 0 ore su 20, traguardo indicativo.",)"
              R"("detail":"Servono più sessioni per stimare i tempi.","progressPercent":0}],)"
              R"("headline":"Pratica cumulativa: 0h su 20h, traguardo indicativo."})");

    // Ten sessions of ten minutes over four weeks: 2.5 a week, short sessions.
    const Json slow = buildDosageInsight(sessionsOf(10, 600, now - 4 * week + 3'600'000, week * 4 / 10), now);
    // The first start is one hour short of four weeks old, and a begun week counts as a whole one,
    // so 10 sessions / 4 weeks = 2.5.
    EXPECT_EQ(slow["weeksActive"], 4);
    EXPECT_EQ(slow["avgSessionsPerWeek"], 2.5);
    EXPECT_EQ(slow["avgSessionMinutes"], 10);
    EXPECT_EQ(slow["cumulativeHours"], 1.7); // 100 minutes = 1.666 h
    // Twenty hours are 1200 minutes and 100 are done; 2.5 sessions of 10 minutes make 25 minutes a
    // week.
    EXPECT_EQ(slow["projectedWeeksToThreshold"], 44); // ceil(1100 / 25)
    // Stops the test here if entries are missing, because the lines below index into the list.
    ASSERT_EQ(slow["insights"].size(), 4u);
    EXPECT_EQ(slow["insights"][0]["signal"], "sotto-soglia");
    EXPECT_EQ(slow["insights"][0]["text"],
              "Media 2.5 sessioni a settimana. Il riferimento di Nomeva è 4-5 sessioni a settimana, un ritmo sostenibile a casa.");
    EXPECT_EQ(slow["insights"][0]["suggestion"], "Prova ad aggiungere una sessione breve in un momento diverso della giornata.");
    EXPECT_EQ(slow["insights"][1]["signal"], "troppo-breve");
    EXPECT_EQ(slow["insights"][1]["suggestion"], "Aggiungi 1-2 item in più per sessione se la fatica lo permette.");
    EXPECT_EQ(slow["insights"][2]["detail"], "Al ritmo attuale, la soglia si raggiunge in circa 44 settimane.");
    // 9 matches the rounded hours: 1.7 of 20 is 8.5 percent, and the half goes up. The exact 100
    // of 1200 minutes would round to 8.
    EXPECT_EQ(slow["insights"][2]["progressPercent"], 9);
    EXPECT_EQ(slow["insights"][3], (Json{{"area", "ciclo"},
                                        {"signal", "in-corso"},
                                        {"text", "Settimana 4: Nomeva propone di continuare per almeno 10 settimane."},
                                        {"progressPercent", 40}}));

    // Forty sessions of thirty minutes: twenty hours reached.
    const Json done = buildDosageInsight(sessionsOf(40, 1800, now - 10 * week, week / 4), now);
    // 40 x 1800 s is exactly 20 hours, so reaching the threshold is enough. The first start is
    // exactly ten weeks old and counts as 10 weeks, not 11, hence 40 / 10 = 4.
    EXPECT_EQ(done["cumulativeHours"], 20);
    EXPECT_EQ(done["avgSessionsPerWeek"], 4);
    EXPECT_EQ(done["headline"], "Dosaggio cumulativo raggiunto. Mantieni la continuità.");
    // Only two entries are left: neither the "troppo-breve" nor the "in-corso" signal appears for
    // thirty-minute sessions after ten weeks.
    ASSERT_EQ(done["insights"].size(), 2u);
    EXPECT_EQ(done["insights"][0]["signal"], "in-linea");
    EXPECT_EQ(done["insights"][1], (Json{{"area", "cumulativo"},
                                        {"signal", "raggiunto"},
                                        {"text", "Traguardo raggiunto: 20 ore. Puoi continuare con il ritmo che preferisci."},
                                        {"progressPercent", 100}}));

    // Halves of the decimal value go up: 75 minutes are 1.25 h, five sessions in four weeks 1.25.
    const Json halves = buildDosageInsight(sessionsOf(5, 900, now - 4 * week + 1000, week / 2), now);
    // 1.25 is exact in binary, so rounding halves to even, as printf usually does, would show 1.2
    // here and in the headline.
    EXPECT_EQ(halves["cumulativeHours"], 1.3);
    EXPECT_EQ(halves["avgSessionsPerWeek"], 1.3);
    EXPECT_EQ(halves["headline"], "Pratica cumulativa: 1.3h su 20h, traguardo indicativo.");

    // A session an hour old is in its first week; one starting in the future is too.
    EXPECT_EQ(buildDosageInsight(sessionsOf(1, 60, now - 3'600'000, 0), now)["weeksActive"], 1);
    EXPECT_EQ(buildDosageInsight(sessionsOf(1, 60, now + week, 0), now)["weeksActive"], 1);
    // A start that cannot be read does not stretch the weeks back to 1970.
    const Json odd = Json::array({Json{{"type", "naming"}, {"startedAt", "??"}, {"durationSeconds", 60}},
                                  Json{{"type", "naming"}, {"startedAt", toIsoTime(now - 2 * week - 1)}}});
    // One millisecond past two weeks already opens the third. The session with the unreadable
    // start is left out of the age.
    EXPECT_EQ(buildDosageInsight(odd, now)["weeksActive"], 3);
}

} // namespace
} // namespace nomeva
