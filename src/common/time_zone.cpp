/*
 * Works out how far local time is ahead of UTC and lets a caller swap the zone for a while.
 * localTimeZone hands out the zone held in one process-wide pointer, or the system's zone when
 * that pointer is null, and the caller asks it for the offset at a UTC instant. A ScopedTimeZone
 * sets the pointer and later puts the earlier value back, so nested ones must end in reverse order
 * of creation.
 */
#include "common/time_zone.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace nomeva {

namespace {

using namespace std::chrono;

// Borrowed, not owned: the ScopedTimeZone that set it keeps the zone alive through zone_. A
// reference obtained from localTimeZone must not be used after that object is gone.
std::atomic<const TimeZone*> scopedZone{nullptr};

#ifdef _WIN32
SYSTEMTIME toSystemTime(TimeMs ms)
{
    const sys_time<milliseconds> tp{milliseconds{ms}};
    const auto date = floor<days>(tp);
    const year_month_day ymd{date};
    const hh_mm_ss time{tp - date};
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(static_cast<int>(ymd.year()));
    st.wMonth = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
    st.wDay = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
    st.wHour = static_cast<WORD>(time.hours().count());
    st.wMinute = static_cast<WORD>(time.minutes().count());
    st.wSecond = static_cast<WORD>(time.seconds().count());
    return st;
}

TimeMs fromSystemTime(const SYSTEMTIME& st)
{
    const sys_days date{year{st.wYear} / month{st.wMonth} / day{st.wDay}};
    return (date.time_since_epoch() + hours{st.wHour} + minutes{st.wMinute} + seconds{st.wSecond}) / milliseconds{1};
}
#endif

class SystemTimeZone final : public TimeZone {
public:
    TimeMs offsetAt(TimeMs utc) const override
    {
        // Rounds down rather than toward zero, so -1 ms belongs to second -1, not second 0.
        const TimeMs secs = floor<seconds>(milliseconds{utc}).count();
#ifdef _WIN32
        // SYSTEMTIME starts in 1601; earlier instants take that year's offset.
        const TimeMs earliest = -11'644'473'600LL;
        const TimeMs at = (secs < earliest ? earliest : secs) * 1000;
        DYNAMIC_TIME_ZONE_INFORMATION zone{};
        if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
            return 0;
        const SYSTEMTIME utcTime = toSystemTime(at);
        // The year's own rules, then the plain conversion: the same result as the Ex call,
        // which Wine does not implement.
        TIME_ZONE_INFORMATION rules{};
        SYSTEMTIME localTime{};
        if (!GetTimeZoneInformationForYear(utcTime.wYear, &zone, &rules)
            || !SystemTimeToTzSpecificLocalTime(&rules, &utcTime, &localTime))
            return 0;
        // Both values come from whole-second fields, so the dropped milliseconds do not disturb
        // the difference: 12:00 UTC shown as 14:00 local gives 7,200,000.
        return fromSystemTime(localTime) - fromSystemTime(utcTime);
#else
        const std::time_t t = static_cast<std::time_t>(secs);
        std::tm tm{};
        if (!localtime_r(&t, &tm))
            return 0;
        return static_cast<TimeMs>(tm.tm_gmtoff) * 1000;
#endif
    }

    std::string name() const override
    {
        const char* tz = std::getenv("TZ");
        return tz ? std::string("=") + tz : std::string("(system)");
    }
};

TimeMs lastSundayAtOneUtc(year y, month m)
{
    const sys_days date{year_month_weekday_last{y, m, weekday_last{Sunday}}};
    return (date.time_since_epoch() + hours{1}) / milliseconds{1};
}

} // namespace

const TimeZone& systemTimeZone()
{
    static const SystemTimeZone zone;
    return zone;
}

void reloadSystemTimeZone()
{
#ifdef _WIN32
    _tzset();
#else
    tzset();
#endif
}

EuropeanTimeZone::EuropeanTimeZone(std::string name, int standardOffsetMinutes)
    : name_(std::move(name)), standardOffset_(standardOffsetMinutes * 60'000LL)
{
}

TimeMs EuropeanTimeZone::offsetAt(TimeMs utc) const
{
    // Both switches lie well inside the year, so the UTC year is enough even around New Year. With
    // a standard offset of 60 minutes the result is 3,600,000 in winter and 7,200,000 from the
    // March switch up to, but not including, the October one.
    const year y = year_month_day{floor<days>(sys_time<milliseconds>{milliseconds{utc}})}.year();
    const bool summer = utc >= lastSundayAtOneUtc(y, March) && utc < lastSundayAtOneUtc(y, October);
    return standardOffset_ + (summer ? 3'600'000 : 0);
}

const TimeZone& localTimeZone()
{
    const TimeZone* scoped = scopedZone.load();
    return scoped ? *scoped : systemTimeZone();
}

// zone_ is declared before previous_, so it is already filled when its raw pointer is published. A
// null zone selects the system's.
ScopedTimeZone::ScopedTimeZone(std::shared_ptr<const TimeZone> zone)
    : zone_(std::move(zone)), previous_(scopedZone.exchange(zone_.get()))
{
}

ScopedTimeZone::~ScopedTimeZone()
{
    scopedZone.store(previous_);
}

} // namespace nomeva
