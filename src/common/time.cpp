/*
 * Converts between UTC milliseconds and ISO text, and works out local days and weeks. Local time
 * is a second millisecond count, shifted by the zone's offset: the calendar functions go through
 * toLocal, do their day arithmetic there and return through fromLocal. This way a local day may
 * last 23 or 25 hours without shifting the midnights around it.
 */
#include "common/time.h"

#include "common/time_zone.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace nomeva {

using std::chrono::hh_mm_ss;
using std::chrono::milliseconds;
using std::chrono::Monday;
using std::chrono::sys_days;
using std::chrono::weekday;
using std::chrono::year_month_day;

TimeMs SystemClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

using namespace std::chrono;

// Wall-clock milliseconds in the local zone, counted like UTC ones from 1970-01-01T00:00.
using LocalMs = TimeMs;

LocalMs toLocal(TimeMs at)
{
    return at + localTimeZone().offsetAt(at);
}

// A wall-clock time that occurs twice (clocks going back) means its first occurrence; one that
// never occurs (clocks going forward) reads with the offset before the change, so it lands after.
TimeMs fromLocal(LocalMs local)
{
    const TimeZone& zone = localTimeZone();
    // Sampling a day to either side finds the offsets around a nearby change. Local time can stand
    // in for UTC here because a day is longer than any zone's offset.
    const TimeMs before = zone.offsetAt(local - kDayMs);
    const TimeMs after = zone.offsetAt(local + kDayMs);
    // Trying before first picks the earlier of two occurrences. If clocks go from +1 to +2 hours
    // at 02:00, then 02:30 fits neither offset; the last line gives 01:30 UTC, which reads 03:30
    // locally.
    for (const TimeMs offset : {before, after})
        if (zone.offsetAt(local - offset) == offset)
            return local - offset;
    return local - before;
}

sys_days dayOf(TimeMs ms)
{
    // floor, unlike a cast, rounds down before 1970 as well: -1 ms belongs to 1969-12-31.
    return floor<days>(sys_time<milliseconds>{milliseconds{ms}});
}

TimeMs startOf(sys_days day)
{
    return duration_cast<milliseconds>(day.time_since_epoch()).count();
}

// Needs exactly count digits at pos and leaves out untouched on failure, including when the text
// is too short.
bool readDigits(std::string_view s, std::size_t pos, std::size_t count, int& out)
{
    if (pos + count > s.size())
        return false;
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

std::string dayKey(sys_days day)
{
    const year_month_day ymd{day};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

} // namespace

std::string toIsoTime(TimeMs ms)
{
    const sys_days day = dayOf(ms);
    const std::string date = dayKey(day);
    // Since dayOf rounds down, the remainder is never negative and always shorter than a day.
    const hh_mm_ss time{milliseconds{ms - startOf(day)}};
    char buf[96];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d.%03dZ", date.c_str(), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    return buf;
}

std::optional<TimeMs> parseIsoTime(std::string_view s)
{
    int year = 0, month = 0, day = 0;
    // The order matters: each length test runs before the characters it covers are indexed.
    if (!readDigits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !readDigits(s, 5, 2, month) || s[7] != '-'
        || !readDigits(s, 8, 2, day))
        return std::nullopt;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // The digits alone would allow month 13 or 2023-02-29; ok() refuses them.
    if (!date.ok())
        return std::nullopt;
    const TimeMs midnight = startOf(sys_days{date});
    // A date alone means midnight UTC, whereas a date and time without a zone is read as local
    // time below.
    if (s.size() == 10)
        return midnight;

    if (s[10] != 'T' && s[10] != ' ')
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, millis = 0;
    if (!readDigits(s, 11, 2, hour) || s.size() < 16 || s[13] != ':' || !readDigits(s, 14, 2, minute))
        return std::nullopt;
    std::size_t pos = 16;
    if (pos < s.size() && s[pos] == ':') {
        if (!readDigits(s, pos + 1, 2, second))
            return std::nullopt;
        pos += 3;
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            const std::size_t start = pos;
            int scale = 100;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                // The digits weigh 100, 10 and 1, then scale is 0, so further ones are consumed
                // without effect: ".1239" gives 123 ms.
                millis += (s[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
            if (pos == start)
                return std::nullopt;
        }
    }
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const TimeMs wall = midnight + ((hour * 60LL + minute) * 60 + second) * 1000;
    if (pos == s.size())
        return fromLocal(wall) + millis;
    if (s[pos] == 'Z' && pos + 1 == s.size())
        return wall + millis;
    // The exact length is tested before s[pos + 3] is read. Only the form with a colon passes:
    // "+02:00" but not "+0200".
    if ((s[pos] == '+' || s[pos] == '-') && s.size() == pos + 6 && s[pos + 3] == ':') {
        int oh = 0, om = 0;
        if (!readDigits(s, pos + 1, 2, oh) || !readDigits(s, pos + 4, 2, om))
            return std::nullopt;
        const TimeMs offset = (oh * 60 + om) * 60'000LL * (s[pos] == '-' ? -1 : 1);
        // A positive offset is ahead of UTC, so it is subtracted: 12:00+02:00 is 10:00 UTC.
        return wall + millis - offset;
    }
    return std::nullopt;
}

TimeMs localMidnight(TimeMs at)
{
    return fromLocal(startOf(dayOf(toLocal(at))));
}

TimeMs addLocalDays(TimeMs at, int days)
{
    // Moves the wall clock rather than adding spans of 24 hours, so noon stays noon across a clock
    // change.
    return fromLocal(toLocal(at) + days * kDayMs);
}

TimeMs getWeekStart(TimeMs at)
{
    const sys_days day = dayOf(toLocal(at));
    // Subtracting weekdays wraps modulo 7, from 0 for Monday to 6 for Sunday, so this steps back
    // to the Monday on or before the day.
    return fromLocal(startOf(day - (weekday{day} - Monday)));
}

TimeMs getWeekEnd(TimeMs at)
{
    const sys_days day = dayOf(toLocal(at));
    // The end is the next Monday's midnight, which is also the start of the following week.
    return fromLocal(startOf(day - (weekday{day} - Monday) + std::chrono::days{7}));
}

LocalDateTime toLocalDateTime(TimeMs at)
{
    const LocalMs local = toLocal(at);
    const sys_days day = dayOf(local);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{milliseconds{local - startOf(day)}};
    return {int(date.year()),
            int(unsigned(date.month())),
            int(unsigned(date.day())),
            int(clock.hours().count()),
            int(clock.minutes().count()),
            int(clock.seconds().count())};
}

std::string toDayKey(TimeMs at)
{
    return dayKey(dayOf(toLocal(at)));
}

std::string formatDateStamp(TimeMs at)
{
    return toDayKey(at);
}

std::optional<int> daysSince(TimeMs at, TimeMs now)
{
    const double diff = static_cast<double>(localMidnight(now) - localMidnight(at)) / static_cast<double>(kDayMs);
    // Midnights around a clock change are not whole days apart: 23 hours is about 0.96 of a day
    // and has to count as 1.
    const double rounded = std::floor(diff + 0.5);
    // A time on a later day than now gives 0, not a negative count.
    return rounded < 0 ? 0 : static_cast<int>(rounded);
}

std::optional<int> daysSince(std::string_view timeText, TimeMs now)
{
    if (timeText.empty())
        return std::nullopt;
    const auto at = parseIsoTime(timeText);
    if (!at)
        return std::nullopt;
    return daysSince(*at, now);
}

std::string formatDuration(long long seconds)
{
    if (seconds < 60)
        return std::to_string(seconds) + " sec";
    std::string text = std::to_string(seconds / 60) + " min";
    // Zero seconds are left out: 120 gives "2 min" and 125 gives "2 min 5 sec".
    if (seconds % 60 != 0)
        text += " " + std::to_string(seconds % 60) + " sec";
    return text;
}

} // namespace nomeva
