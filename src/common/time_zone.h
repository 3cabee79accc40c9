#pragma once

#include "common/clock.h"

#include <memory>
#include <string>

namespace nomeva {

// Where the calendar helpers take local dates from.
class TimeZone {
public:
    virtual ~TimeZone() = default;
    // How far local wall-clock time is ahead of UTC at the instant, in milliseconds.
    virtual TimeMs offsetAt(TimeMs utc) const = 0;
    // Tells zones apart, so day keys made in one zone are not reused in another.
    virtual std::string name() const = 0;
};

// The system's zone: TZ and the C library's rules on Linux, the user's setting on Windows.
const TimeZone& systemTimeZone();
// Re-reads the system's zone (TZ may change between runs inside one process).
void reloadSystemTimeZone();

// A standard offset with the European summer time rule (from the last Sunday of March to the
// last Sunday of October, switching at 01:00 UTC), as in force since 1996.
class EuropeanTimeZone final : public TimeZone {
public:
    EuropeanTimeZone(std::string name, int standardOffsetMinutes);
    TimeMs offsetAt(TimeMs utc) const override;
    std::string name() const override { return name_; }

private:
    std::string name_;
    TimeMs standardOffset_;
};

// A zone that never changes its offset.
class FixedTimeZone final : public TimeZone {
public:
    FixedTimeZone(std::string name, int offsetMinutes) : name_(std::move(name)), offset_(offsetMinutes * 60'000LL) {}
    TimeMs offsetAt(TimeMs) const override { return offset_; }
    std::string name() const override { return name_; }

private:
    std::string name_;
    TimeMs offset_;
};

// The zone the calendar helpers use: the system's unless a ScopedTimeZone is alive.
const TimeZone& localTimeZone();

// Makes the calendar helpers use the zone for the life of the object, then restores the one
// before; tests use it instead of TZ, which the Windows C library does not read for rules.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(std::shared_ptr<const TimeZone> zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::shared_ptr<const TimeZone> zone_;
    const TimeZone* previous_;
};

} // namespace nomeva
