/*
 * Counts practice sessions and minutes per calendar week and describes them in Italian.
 * buildPracticeWeeks lays out the week bounds, sorts each session into its week, and then turns
 * the summed seconds into minutes. Damaged records are tolerated: a session without a readable
 * time is left out, a bad duration adds nothing, and an unusable goal becomes 4.
 * describePracticeWeeks relies on the weeks running from oldest to newest, because it calls the
 * last one the current week.
 */
#include "engine/practice_weeks.h"

#include "common/numbers.h"
#include "common/text.h"
#include "common/time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace nomeva {

namespace {

// The session's time: `endedAt` when it is text, else `startedAt`; nothing when unreadable.
std::optional<TimeMs> sessionTime(const Json& session)
{
    if (!session.is_object())
        return std::nullopt;
    for (const char* key : {"endedAt", "startedAt"}) {
        const auto it = session.find(key);
        if (it != session.end() && it->is_string())
            return parseIsoTime(it->get<std::string>());
    }
    return std::nullopt;
}

// A result of 0 affects only the minutes; the session itself is still counted.
double durationSeconds(const Json& session)
{
    const auto it = session.find("durationSeconds");
    if (it == session.end() || !it->is_number())
        return 0;
    const double seconds = it->get<double>();
    // Ten years of daily sessions stay far below this; anything beyond is a damaged record.
    return std::isfinite(seconds) && seconds > 0 && seconds < 1e9 ? seconds : 0;
}

int weeklyGoal(const Json& profile)
{
    if (!profile.is_object())
        return 4;
    const auto it = profile.find("weeklyGoalSessions");
    if (it == profile.end() || !it->is_number())
        return 4;
    // Rounded before the range check, so 2.6 becomes 3, while 0.4 becomes 0 and falls back to 4.
    // The bounds also keep the cast to int defined.
    const double goal = roundHalfUp(it->get<double>());
    return std::isfinite(goal) && goal >= 1 && goal <= 1000 ? static_cast<int>(goal) : 4;
}

struct LocalDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};

LocalDate localDate(TimeMs at)
{
    const std::string key = toDayKey(at); // YYYY-MM-DD
    LocalDate date;
    // A shorter key leaves the date at 1 January 1970.
    if (key.size() >= 10) {
        date.year = std::stoi(key.substr(0, 4));
        // The clamp keeps month - 1 a valid index into the month name tables.
        date.month = std::clamp(std::stoi(key.substr(5, 2)), 1, 12);
        date.day = std::stoi(key.substr(8, 2));
    }
    return date;
}

constexpr std::array<const char*, 12> kMonths{"gennaio", "febbraio", "marzo",     "aprile",  "maggio",   "giugno",
                                              "luglio",  "agosto",   "settembre", "ottobre", "novembre", "dicembre"};
constexpr std::array<const char*, 12> kShortMonths{"gen", "feb", "mar", "apr", "mag", "giu",
                                                   "lug", "ago", "set", "ott", "nov", "dic"};

} // namespace

PracticeWeeks buildPracticeWeeks(const Json& sessions, const Json& profile, TimeMs now, int count)
{
    PracticeWeeks result;
    result.goal = weeklyGoal(profile);
    count = std::max(count, 1);
    // Week starts step by calendar days, so a daylight-saving change keeps every start on midnight.
    std::vector<TimeMs> starts(static_cast<std::size_t>(count) + 1);
    const TimeMs current = getWeekStart(now);
    // Oldest week first: a count of 4 gives offsets of -21, -14, -7 and 0 days.
    for (int i = 0; i < count; ++i)
        starts[static_cast<std::size_t>(i)] = addLocalDays(current, -7 * (count - 1 - i));
    // The extra last entry is the exclusive end of the current week, which closes its interval.
    starts.back() = getWeekEnd(now);

    std::vector<double> seconds(static_cast<std::size_t>(count), 0);
    result.weeks.resize(static_cast<std::size_t>(count));
    if (sessions.is_array()) {
        for (const Json& session : sessions) {
            const auto at = sessionTime(session);
            if (!at || *at < starts.front() || *at >= starts.back())
                continue;
            // Finds the last start not after the session. A time exactly on starts[1] makes
            // upper_bound return starts[2], hence index 1. The range check above keeps the index
            // within the weeks.
            const auto index = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), *at) - starts.begin()) - 1;
            ++result.weeks[index].sessions;
            seconds[index] += durationSeconds(session);
        }
    }
    for (std::size_t i = 0; i < result.weeks.size(); ++i) {
        result.weeks[i].start = starts[i];
        result.weeks[i].dayKey = toDayKey(starts[i]);
        // Rounding follows the sum: two sessions of 40 seconds give 1 minute, where rounding each
        // would give 2.
        result.weeks[i].minutes = static_cast<int>(roundHalfUp(seconds[i] / 60));
    }
    return result;
}

std::string shortWeekLabel(TimeMs weekStart)
{
    const LocalDate d = localDate(weekStart);
    return std::to_string(d.day) + " " + kShortMonths[static_cast<std::size_t>(d.month - 1)];
}

std::string describePracticeWeeks(const PracticeWeeks& weeks)
{
    std::string text = "Ultime " + std::to_string(weeks.weeks.size()) + " settimane, obiettivo "
        + countNoun(weeks.goal, "sessione", "sessioni") + " a settimana.";
    int met = 0;
    for (std::size_t i = 0; i < weeks.weeks.size(); ++i) {
        const PracticeWeek& week = weeks.weeks[i];
        const LocalDate d = localDate(week.start);
        const std::string name = i + 1 == weeks.weeks.size()
            ? std::string("Questa settimana")
            : "Settimana dal " + std::to_string(d.day) + " " + kMonths[static_cast<std::size_t>(d.month - 1)];
        text += " " + name + ": " + countNoun(week.sessions, "sessione", "sessioni") + ", "
            + countNoun(week.minutes, "minuto", "minuti") + ".";
        // The current week counts as well, as soon as its sessions reach the goal.
        if (week.sessions >= weeks.goal)
            ++met;
    }
    text += " Obiettivo raggiunto in " + countNoun(met, "settimana", "settimane") + " su "
        + std::to_string(weeks.weeks.size()) + ".";
    return text;
}

} // namespace nomeva
