#include "common/time.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace nomeva {

TimeMs SystemClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

// Floor division, so instants before 1970 still split into a day and a remainder.
std::pair<std::int64_t, std::int64_t> splitMs(TimeMs ms)
{
    std::int64_t secs = ms / 1000;
    std::int64_t rem = ms % 1000;
    if (rem < 0) {
        rem += 1000;
        --secs;
    }
    return {secs, rem};
}

std::tm localTm(TimeMs at)
{
    const auto [secs, rem] = splitMs(at);
    (void)rem;
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

TimeMs fromLocalTm(std::tm tm)
{
    tm.tm_isdst = -1;
    return static_cast<TimeMs>(std::mktime(&tm)) * 1000;
}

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

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

} // namespace

std::string toIsoTime(TimeMs ms)
{
    const auto [secs, rem] = splitMs(ms);
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(rem));
    return buf;
}

std::optional<TimeMs> parseIsoTime(std::string_view s)
{
    int year = 0, month = 0, day = 0;
    if (!readDigits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !readDigits(s, 5, 2, month) || s[7] != '-'
        || !readDigits(s, 8, 2, day))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    if (s.size() == 10)
        return static_cast<TimeMs>(timegm(&tm)) * 1000;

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
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    if (pos == s.size())
        return fromLocalTm(tm) + millis;
    if (s[pos] == 'Z' && pos + 1 == s.size())
        return static_cast<TimeMs>(timegm(&tm)) * 1000 + millis;
    if ((s[pos] == '+' || s[pos] == '-') && s.size() == pos + 6 && s[pos + 3] == ':') {
        int oh = 0, om = 0;
        if (!readDigits(s, pos + 1, 2, oh) || !readDigits(s, pos + 4, 2, om))
            return std::nullopt;
        const TimeMs offset = (oh * 60 + om) * 60'000LL * (s[pos] == '-' ? -1 : 1);
        return static_cast<TimeMs>(timegm(&tm)) * 1000 + millis - offset;
    }
    return std::nullopt;
}

TimeMs localMidnight(TimeMs at)
{
    std::tm tm = localTm(at);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    return fromLocalTm(tm);
}

TimeMs addLocalDays(TimeMs at, int days)
{
    const auto [secs, rem] = splitMs(at);
    (void)secs;
    std::tm tm = localTm(at);
    tm.tm_mday += days;
    return fromLocalTm(tm) + rem;
}

TimeMs getWeekStart(TimeMs at)
{
    const std::tm tm = localTm(at);
    const int back = tm.tm_wday == 0 ? 6 : tm.tm_wday - 1;
    std::tm start = tm;
    start.tm_mday -= back;
    start.tm_hour = start.tm_min = start.tm_sec = 0;
    return fromLocalTm(start);
}

TimeMs getWeekEnd(TimeMs at)
{
    std::tm tm = localTm(getWeekStart(at));
    tm.tm_mday += 7;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    return fromLocalTm(tm);
}

std::string toDayKey(TimeMs at)
{
    const std::tm tm = localTm(at);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string formatDateStamp(TimeMs at)
{
    return toDayKey(at);
}

std::optional<int> daysSince(TimeMs at, TimeMs now)
{
    const double diff = static_cast<double>(localMidnight(now) - localMidnight(at)) / static_cast<double>(kDayMs);
    const double rounded = std::floor(diff + 0.5);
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
    if (seconds % 60 != 0)
        text += " " + std::to_string(seconds % 60) + " sec";
    return text;
}

} // namespace nomeva
