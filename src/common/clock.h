#pragma once

#include <cstdint>

namespace nomeva {

// Milliseconds since 1970-01-01T00:00:00Z. Calendar helpers read the local time zone from
// localTimeZone() (common/time_zone.h), so tests fix both the instant and the zone.
using TimeMs = std::int64_t;

class Clock {
public:
    virtual ~Clock() = default;
    virtual TimeMs nowMs() const = 0;
};

class SystemClock final : public Clock {
public:
    TimeMs nowMs() const override;
};

// A clock that stays where a test puts it.
class FixedClock final : public Clock {
public:
    explicit FixedClock(TimeMs now = 0) : now_(now) {}
    TimeMs nowMs() const override { return now_; }
    void set(TimeMs now) { now_ = now; }
    void advance(TimeMs delta) { now_ += delta; }

private:
    TimeMs now_;
};

} // namespace nomeva
