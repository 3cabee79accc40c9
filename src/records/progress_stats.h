#pragma once

#include "common/clock.h"
#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nomeva {

// Reading stored sessions defensively: a member of the wrong type, or a number that is not a
// finite, sensible value, reads as missing.

// The session's endedAt, else its startedAt, as the first of them that reads as a time.
std::optional<TimeMs> sessionTime(const Json& session);
// The stored text behind sessionTime, for showing it back as it was written.
std::optional<std::string> readableTimeText(const Json& session);
// durationSeconds when it is a finite number between 0 and one day.
std::optional<double> sessionSeconds(const Json& session);
// A whole count between 0 and a million (cuesUsed, readingAssistAudioUses); 0 otherwise.
long long readCount(const Json& object, std::string_view key);
// The session's responses when they are a list, else an empty list.
const Json& responsesOf(const Json& session);
// The member when it is a string that names one of the six exercise types.
std::optional<std::string> knownExerciseType(const Json& object, std::string_view key);

// `weeklyGoalSessions` and `preferredSessionMinutes`, with their defaults when missing, 0 or not sensible.
int weeklyGoalSessions(const Json* profile);
int preferredSessionMinutes(const Json* profile);

// What the statistics need from one snapshot of the session list, gathered in one pass so that
// a dashboard render does not walk ten years of history again.
struct SessionDigest {
    std::size_t sessionCount = 0;
    long long totalItems = 0;
    long long totalCorrect = 0;
    long long totalCues = 0;
    double totalSeconds = 0;
    // (time, seconds) of every session whose time reads, oldest first.
    std::vector<std::pair<TimeMs, double>> timed;
    // Local dates with practice, YYYY-MM-DD, sorted, without repeats.
    std::vector<std::string> practiceDays;
    int knownTypeCount = 0;
    int generalizationYes = 0;
    // The earliest readable startedAt (else endedAt) of any session.
    std::optional<TimeMs> oldestStart;
    // Day keys depend on the zone the digest was made in.
    std::string timeZone;
};

// sessions newest first, as getSessions returns them.
SessionDigest digestSessions(const Json& sessions);
// The zone the calendar helpers use now, to tell whether a digest still fits.
std::string currentTimeZoneName();

Json getWeeklyProgress(const Json* profile, const SessionDigest& digest, TimeMs now);
Json getWeeklyProgress(const Json* profile, const Json& sessions, TimeMs now);

Json getContinuityStats(const Json& sessions, const SessionDigest& digest, TimeMs now);
Json getContinuityStats(const Json& sessions, TimeMs now);

Json buildDosageInsight(const SessionDigest& digest, TimeMs now);
Json buildDosageInsight(const Json& sessions, TimeMs now);

Json buildMilestones(const SessionDigest& digest, const Json& continuity, const Json& dosageInsight);
Json buildMilestones(const Json& sessions, const Json& continuity, const Json& dosageInsight);

// "completato", "in linea" or "da rinforzare".
std::string weeklyStatus(long long sessionsCompleted, long long sessionTarget);

} // namespace nomeva
