// The store under ten years of daily practice: 3,650 sessions of 6 responses each.
#include "ten_year_store.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace nomeva;
using namespace nomeva::bench;

void BM_savePendingSession20(benchmark::State& state)
{
    Opened o;
    const Json pending = makeSession(0, kNow, 20);
    for (auto _ : state)
        o.data.savePendingSession(&pending);
}
BENCHMARK(BM_savePendingSession20)->Unit(benchmark::kMillisecond);

void BM_saveSession(benchmark::State& state)
{
    Opened o;
    for (auto _ : state) {
        o.clock.advance(1);
        benchmark::DoNotOptimize(o.data.saveSession(makeSession(0, kNow)));
    }
}
BENCHMARK(BM_saveSession)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_getSessionsFirstCall(benchmark::State& state)
{
    timeColdCall(state, [](Opened& o) { benchmark::DoNotOptimize(o.data.getSessions()); });
}
BENCHMARK(BM_getSessionsFirstCall)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_getSessionsRepeated(benchmark::State& state)
{
    Opened o;
    benchmark::DoNotOptimize(o.data.getSessions());
    for (auto _ : state)
        benchmark::DoNotOptimize(o.data.getSessions()->size());
}
BENCHMARK(BM_getSessionsRepeated)->Unit(benchmark::kMicrosecond);

// Process start to the dashboard painted with its figures (offscreen platform), the window then
// quits. child_cpu_ms is the processor time the window itself used, which a busy machine does
// not inflate as it does the real time.
void BM_processStartToFirstScreen(benchmark::State& state)
{
    const std::string folder = tenYearFolder().string();
    {
        // Start-up must reach the dashboard: an interrupted session would stop it at the recovery
        // question, a first run at the notice.
        Opened o;
        o.data.clearPendingSession();
        o.store.put(kDisclaimerKey, toIsoTime(kNow));
    }
    double childCpuMs = 0;
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("NOMEVA_EXIT_AFTER_FIRST_SCREEN", "1", 1);
            ::execl(NOMEVA_APP_PATH, NOMEVA_APP_PATH, "--data-dir", folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the window did not start");
        childCpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(childCpuMs / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_processStartToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
