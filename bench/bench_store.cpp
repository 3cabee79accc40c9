// The store under ten years of daily practice: 3,650 sessions of 6 responses each.
#include "common/clock.h"
#include "common/time.h"
#include "records/data_service.h"
#include "records/session_records.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace nomeva;

constexpr TimeMs kNow = 1781532245123;

Json makeSession(int index, int responses, TimeMs start)
{
    Json list = Json::array();
    for (int i = 0; i < responses; ++i) {
        ResponseInput in;
        in.item = Json{{"id", 1 + (index + i) % 352}, {"word", "cane"}, {"semantic_field", "animali"}};
        in.exerciseType = "naming";
        in.answer = "cane";
        in.inputMode = "manual";
        in.isCorrect = i % 3 != 0;
        in.responseLatencyMs = 4000 + i * 100;
        in.attempts = 1 + i % 2;
        in.cuesUsed = i % 3;
        in.lexicalOutcome = in.isCorrect ? "correct" : "incorrect";
        list.push_back(buildResponseRecord(in, Json::array(), start + i * 30000));
    }
    Json session{{"type", "naming"},         {"startedAt", toIsoTime(start)}, {"suggestedLevel", 2},
                 {"supportBand", "medio"},   {"supportLabel", nullptr},      {"thematicPathId", nullptr},
                 {"thematicPathLabel", nullptr}, {"thematicTrackLabel", nullptr}, {"curriculumStage", "naming-2"},
                 {"curriculumLabel", "Parole di casa"}, {"readingMode", "standard"}, {"readingAssistAudioUses", 0},
                 {"caregiverGuided", false}, {"thematicSession", false}, {"pauseSuggestions", 0},
                 {"targetCount", responses}, {"quickPhraseEvents", Json::array()}, {"responses", list}};
    closeSession(session, start + responses * 30000);
    session["id"] = std::to_string(start + responses * 30000);
    return session;
}

// A data folder holding the ten years, made once per process.
const std::filesystem::path& tenYearFolder()
{
    static const std::filesystem::path folder = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("nomeva-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        LocalStore store(dir / kStoreFileName);
        Json sessions = Json::array();
        for (int d = 0; d < 3650; ++d)
            sessions.push_back(makeSession(d, 6, kNow - static_cast<TimeMs>(3650 - d) * kDayMs));
        store.put(kSessionsKey, std::move(sessions));
        store.put(kDisclaimerKey, toIsoTime(kNow));
        FixedClock clock(kNow);
        PreferenceStore prefs;
        DataService data(store, prefs, clock);
        data.saveUserProfile(Json{{"userPath", "general"}});
        data.init();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path()
                                            / ("nomeva-bench-" + std::to_string(::getpid())),
                                        ec);
        });
        return dir;
    }();
    return folder;
}

struct Opened {
    FixedClock clock{kNow};
    LocalStore store{tenYearFolder() / kStoreFileName};
    PreferenceStore prefs;
    DataService data{store, prefs, clock};
};

void BM_savePendingSession20(benchmark::State& state)
{
    Opened o;
    const Json pending = makeSession(0, 20, kNow);
    for (auto _ : state)
        o.data.savePendingSession(&pending);
}
BENCHMARK(BM_savePendingSession20)->Unit(benchmark::kMillisecond);

void BM_saveSession(benchmark::State& state)
{
    Opened o;
    for (auto _ : state) {
        o.clock.advance(1);
        benchmark::DoNotOptimize(o.data.saveSession(makeSession(0, 6, kNow)));
    }
}
BENCHMARK(BM_saveSession)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_getSessionsFirstCall(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto o = std::make_unique<Opened>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(o->data.getSessions());
        state.PauseTiming();
        o.reset();
        state.ResumeTiming();
    }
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
        // An interrupted session would stop start-up at the recovery question.
        Opened o;
        o.data.clearPendingSession();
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
