// Corpus seeding at start: the first installation and the check every later start makes.
#include "common/assets.h"
#include "common/clock.h"
#include "records/corpus_seeding.h"
#include "records/data_service.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace nomeva;

constexpr TimeMs kNow = 1781532245123;

std::filesystem::path benchFolder(const char* name)
{
    const auto dir = std::filesystem::temp_directory_path()
        / ("nomeva-bench-seeding-" + std::string(name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// What a store holds when the corpus is first installed: a profile, a few sessions.
void fillPracticeData(LocalStore& store)
{
    store.put(kUserProfileKey, {{"userPath", "general"}, {"weeklyGoalSessions", 4}});
    Json sessions = Json::array();
    for (int i = 0; i < 20; ++i)
        sessions.push_back({{"type", "naming"}, {"id", std::to_string(kNow + i)}, {"responses", Json::array()}});
    store.put(kSessionsKey, std::move(sessions));
}

// Load (decompress), parse, validate, back up, write: everything init does on a new machine.
void BM_FirstInstall(benchmark::State& state)
{
    const auto dir = benchFolder("first");
    const FixedClock clock(kNow);
    PreferenceStore preferences;
    preferences.set("nomeva-theme", "auto");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto file = dir / ("store-" + std::to_string(round++) + ".sqlite3");
        auto store = std::make_unique<LocalStore>(file);
        fillPracticeData(*store);
        DataService data(*store, preferences, clock);
        state.ResumeTiming();

        benchmark::DoNotOptimize(seedShippedCorpus(data));

        state.PauseTiming();
        store.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(file.string() + suffix);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FirstInstall)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The parts of the first installation that do not touch the disk.
void BM_LoadParseValidate(benchmark::State& state)
{
    const auto load = embeddedCorpusLoader(std::string(kCorpusBasePath) + kCorpusFile);
    for (auto _ : state) {
        const Json corpus = Json::parse(*load(std::stop_token()));
        validateCorpus(corpus, nullptr);
        benchmark::DoNotOptimize(corpus.size());
    }
}
BENCHMARK(BM_LoadParseValidate)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// A later start: a new process opens the store and finds the corpus current (two reads).
void BM_WarmStartCheck(benchmark::State& state)
{
    const auto dir = benchFolder("warm");
    const auto file = dir / kStoreFileName;
    const FixedClock clock(kNow);
    PreferenceStore preferences;
    {
        LocalStore store(file);
        fillPracticeData(store);
        DataService data(store, preferences, clock);
        seedShippedCorpus(data);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<LocalStore>(file);
        DataService data(*store, preferences, clock);
        state.ResumeTiming();

        const bool written = seedShippedCorpus(data);
        if (written)
            state.SkipWithError("the warm start wrote the corpus again");

        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WarmStartCheck)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

// The same check repeated on an open store, whose parsed values are kept.
void BM_WarmStartCheckOpenStore(benchmark::State& state)
{
    const auto dir = benchFolder("open");
    const FixedClock clock(kNow);
    PreferenceStore preferences;
    LocalStore store(dir / kStoreFileName);
    DataService data(store, preferences, clock);
    seedShippedCorpus(data);
    for (auto _ : state)
        benchmark::DoNotOptimize(seedShippedCorpus(data));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WarmStartCheckOpenStore)->Unit(benchmark::kMicrosecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
