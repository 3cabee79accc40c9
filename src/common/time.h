#pragma once

#include "common/clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace nomeva {

inline constexpr TimeMs kDayMs = 86'400'000;

// "YYYY-MM-DDTHH:MM:SS.sssZ" in UTC.
std::string toIsoTime(TimeMs ms);

// Reads ISO 8601 date or date-time text (with "Z", an offset, or none meaning local time;
// a bare date means UTC midnight). Nothing for anything else.
std::optional<TimeMs> parseIsoTime(std::string_view text);

// Monday 00:00:00.000 local of the week holding the instant.
TimeMs getWeekStart(TimeMs at);
// getWeekStart plus seven calendar days (not 7 x 24 h: a DST change may lie between).
TimeMs getWeekEnd(TimeMs at);
// Local midnight of the instant's calendar date.
TimeMs localMidnight(TimeMs at);
// Adds whole calendar days in local time, keeping the wall-clock time.
TimeMs addLocalDays(TimeMs at, int days);

// The local calendar date and wall-clock time of an instant.
struct LocalDateTime {
    int year = 1970;
    int month = 1; // 1-12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
LocalDateTime toLocalDateTime(TimeMs at);

// Local calendar date as YYYY-MM-DD.
std::string toDayKey(TimeMs at);
// The local YYYY-MM-DD stamp used in file names.
std::string formatDateStamp(TimeMs at);

// Whole days between the time's local date and today's, rounded, never below 0; nothing
// when the time text is missing or invalid.
std::optional<int> daysSince(std::string_view timeText, TimeMs now);
std::optional<int> daysSince(TimeMs at, TimeMs now);

// "45 sec", "2 min", "2 min 5 sec".
std::string formatDuration(long long seconds);

} // namespace nomeva
