// Export on ten years of daily practice: the bundle (with every dashboard figure), its JSON
// text and the CSV of sessions, plus reading the bundle back for an import.
#include "ten_year_store.h"

#include "records/data_exchange.h"

#include <benchmark/benchmark.h>

namespace {

using namespace nomeva;
using namespace nomeva::bench;

// What "Esporta JSON" pays in a window that has shown the dashboard: the figures are warm.
void BM_exportJson(benchmark::State& state)
{
    Opened o;
    benchmark::DoNotOptimize(exportJsonText(o.data));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = exportJsonText(o.data);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_exportJson)->Unit(benchmark::kMillisecond);

// The CLI's case: a fresh store connection, nothing cached.
void BM_exportJsonCold(benchmark::State& state)
{
    timeColdCall(state, [](Opened& o) {
        benchmark::DoNotOptimize(exportJsonText(o.data));
    });
}
BENCHMARK(BM_exportJsonCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// The bundle as a document, as the report receives it.
void BM_getExportBundle(benchmark::State& state)
{
    timeWarmCall(state, [](Opened& o) { benchmark::DoNotOptimize(getExportBundle(o.data)); });
}
BENCHMARK(BM_getExportBundle)->Unit(benchmark::kMillisecond);

void BM_exportCsv(benchmark::State& state)
{
    timeWarmCall(state, [](Opened& o) { benchmark::DoNotOptimize(getSessionsCsv(o.data)); });
}
BENCHMARK(BM_exportCsv)->Unit(benchmark::kMillisecond);

// Checking and parsing the exported file before an import.
void BM_parseBundle(benchmark::State& state)
{
    Opened o;
    const std::string text = exportJsonText(o.data);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseBundleText(text));
}
BENCHMARK(BM_parseBundle)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
