/*
 * Prints the dashboard figures and the results of the calendar functions as indented JSON. The
 * calendar command puts one moment, the argument or else the present, through each function, so
 * that the results can be compared side by side.
 */
#include "host/cli/cli.h"

#include "common/clock.h"
#include "common/json.h"
#include "common/time.h"
#include "records/dashboard_stats.h"
#include "records/data_service.h"

#include <ostream>

namespace nomeva::cli {

namespace {

int stats(Context& ctx)
{
    ctx.out() << dumpJsonPretty(getDashboardStats(ctx.data())) << "\n";
    return 0;
}

int calendar(Context& ctx)
{
    // The clock is read once, so without an argument "time" and "now" are the same instant and
    // cannot drift apart between two readings.
    const TimeMs now = ctx.clock().nowMs();
    TimeMs at = now;
    if (!ctx.args().empty()) {
        const auto parsed = parseIsoTime(ctx.args()[0]);
        if (!parsed)
            throw CliError("La data non è leggibile: usa una data e ora ISO 8601, per esempio 2026-03-02T09:30:00Z.");
        at = *parsed;
    }
    // There may be no day count to give; it is then printed as null and not as 0.
    const auto since = daysSince(at, now);
    const Json result = {
        {"time", toIsoTime(at)},
        {"now", toIsoTime(now)},
        {"getWeekStart", toIsoTime(getWeekStart(at))},
        {"getWeekEnd", toIsoTime(getWeekEnd(at))},
        {"toDayKey", toDayKey(at)},
        {"formatDateStamp", formatDateStamp(at)},
        {"daysSince", since ? Json(*since) : Json(nullptr)},
    };
    ctx.out() << dumpJsonPretty(result) << "\n";
    return 0;
}

} // namespace

void addStatsCommands(std::vector<Command>& commands)
{
    commands.push_back({{"stats"}, "stats", stats});
    commands.push_back({{"calendar"}, "calendar [DATA-ORA]", calendar});
}

} // namespace nomeva::cli
