// Statistics and session saves on ten years of daily practice: 3,650 sessions of mixed types.
#include "ten_year_store.h"

#include "records/dashboard_stats.h"

#include <benchmark/benchmark.h>

namespace {

using namespace nomeva;
using namespace nomeva::bench;

void BM_saveSession(benchmark::State& state)
{
    Opened o;
    benchmark::DoNotOptimize(getDashboardStats(o.data));
    const Json session = makeSession(1, kNow);
    for (auto _ : state) {
        o.clock.advance(1);
        Json copy = session;
        copy.erase("id");
        benchmark::DoNotOptimize(o.data.saveSession(std::move(copy)));
    }
}
BENCHMARK(BM_saveSession)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_getDashboardStatsWarm(benchmark::State& state)
{
    timeWarmCall(state, [](Opened& o) { benchmark::DoNotOptimize(getDashboardStats(o.data)); });
}
BENCHMARK(BM_getDashboardStatsWarm)->Unit(benchmark::kMillisecond);

// What the dashboard pays right after a session is finished: the digest is rebuilt once.
void BM_saveThenDashboard(benchmark::State& state)
{
    Opened o;
    benchmark::DoNotOptimize(getDashboardStats(o.data));
    const Json session = makeSession(2, kNow);
    for (auto _ : state) {
        o.clock.advance(1);
        Json copy = session;
        copy.erase("id");
        o.data.saveSessionAndClearPending(std::move(copy));
        benchmark::DoNotOptimize(getDashboardStats(o.data));
    }
}
BENCHMARK(BM_saveThenDashboard)->Unit(benchmark::kMillisecond)->Iterations(20);

// A fresh process: open, read and digest ten years, compute every figure.
void BM_getDashboardStatsCold(benchmark::State& state)
{
    timeColdCall(state, [](Opened& o) {
        benchmark::DoNotOptimize(getDashboardStats(o.data));
    });
}
BENCHMARK(BM_getDashboardStatsCold)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
