// The store under ten years of daily practice: 3,650 sessions of 6 responses each.
#include "ten_year_store.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

// Process start to the dashboard painted with its figures (offscreen platform): the window
// prints a line once it has painted and then quits; the clock stops at that line. to_exit_ms is
// the whole run including the quit, child_cpu_ms the processor time the window itself used,
// which a busy machine does not inflate as it does the real time.
double millisecondsSince(const std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Reads the child's output until the line that says the first screen is painted.
bool waitForFirstScreen(const int fd)
{
    std::string seen;
    char buffer[256];
    while (seen.find("first-screen\n") == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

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
    double toExitMs = 0;
    for (auto _ : state) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("NOMEVA_EXIT_AFTER_FIRST_SCREEN", "1", 1);
            ::execl(NOMEVA_APP_PATH, NOMEVA_APP_PATH, "--data-dir", folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        const bool painted = waitForFirstScreen(pipeFds[0]);
        state.SetIterationTime(millisecondsSince(start) / 1e3);
        // Drain whatever else the window prints so it never blocks on a full pipe.
        char sink[256];
        while (::read(pipeFds[0], sink, sizeof sink) > 0) {
        }
        ::close(pipeFds[0]);
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        toExitMs += millisecondsSince(start);
        if (!painted || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the window did not start");
        childCpuMs += (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(childCpuMs / static_cast<double>(state.iterations()));
    state.counters["to_exit_ms"] = benchmark::Counter(toExitMs / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_processStartToFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
