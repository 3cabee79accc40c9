#pragma once

#include "common/clock.h"
#include "common/json.h"

#include <string>
#include <vector>

namespace nomeva {

// One local calendar week (Monday 00:00 to the next Monday 00:00) of practice.
struct PracticeWeek {
    TimeMs start = 0;
    std::string dayKey; // the Monday, YYYY-MM-DD
    int sessions = 0;
    int minutes = 0;
};

// The recent weeks for the dashboard chart, oldest first; the last one is the current week.
struct PracticeWeeks {
    int goal = 4; // sessions a week
    std::vector<PracticeWeek> weeks;
};

inline constexpr int kChartWeeks = 12;

// Sessions in any order. A session counts in the week of its end (else its start); one whose
// time cannot be read counts nowhere, and an unreadable or negative duration adds no minutes.
// The goal is the profile's weekly goal, 4 when it is missing, 0 or not a sensible number.
PracticeWeeks buildPracticeWeeks(const Json& sessions, const Json& profile, TimeMs now, int count = kChartWeeks);

// The chart as text for screen readers: one sentence per week, then how often the goal was met.
std::string describePracticeWeeks(const PracticeWeeks& weeks);

// "15 giu" for the Monday of a week, in local time.
std::string shortWeekLabel(TimeMs weekStart);

} // namespace nomeva
