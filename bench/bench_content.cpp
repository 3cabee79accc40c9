// Cue lists and assisted reading picks are rebuilt on every help tap and session start.
#include "common/assets.h"
#include "common/random.h"
#include "content/assisted_reading.h"
#include "content/cues.h"
#include "content/curriculum.h"
#include "content/features.h"
#include "content/scenarios.h"

#include <benchmark/benchmark.h>

namespace {

// Loaded on the first call and kept for the rest of the run. A missing asset, text that does not
// parse and a document that is not an array all end as an empty array, so callers can loop without
// checking.
const nomeva::Json& corpus()
{
    static const nomeva::Json words = [] {
        const auto asset = nomeva::loadAsset("colfis_sample.json");
        auto parsed = asset ? nomeva::parseJson(asset->bytes) : std::nullopt;
        return parsed && parsed->is_array() ? *parsed : nomeva::Json::array();
    }();
    return words;
}

void NamingCuesForTheWholeCorpus(benchmark::State& state)
{
    // Taken before the timed loop so that loading and parsing the corpus are not measured.
    const auto& words = corpus();
    for (auto _ : state) {
        for (const auto& word : words)
            benchmark::DoNotOptimize(nomeva::orderCuesByBand("naming", nomeva::buildNamingCues(word), "medio"));
    }
    // One iteration covers the whole corpus, so the reported rate is per word: 50 iterations over
    // 200 words count as 10,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(words.size()));
}
BENCHMARK(NamingCuesForTheWholeCorpus);

void FeatureSetLookupForTheWholeCorpus(benchmark::State& state)
{
    const auto& words = corpus();
    for (auto _ : state) {
        // Only the address of the returned set is kept, so no copy of it enters the timing.
        for (const auto& word : words)
            benchmark::DoNotOptimize(&nomeva::getFeatureSet(nomeva::jsonString(word, "word"),
                                                           nomeva::jsonString(word, "semantic_field")));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(words.size()));
}
BENCHMARK(FeatureSetLookupForTheWholeCorpus);

void ScenarioLookupById(benchmark::State& state)
{
    const auto& scenarios = nomeva::getFunctionalScenarios();
    // The last id makes any front-to-back search walk the whole list. back() needs at least one
    // scenario.
    const auto last = nomeva::jsonString(scenarios.back(), "id");
    for (auto _ : state)
        benchmark::DoNotOptimize(nomeva::findFunctionalScenario(last));
}
BENCHMARK(ScenarioLookupById);

void AssistedReadingSelection(benchmark::State& state)
{
    // One generator serves all iterations, which keeps its construction out of the timing.
    nomeva::SystemRandom random(7);
    const auto& profile = nomeva::getPracticeProfile("casa-bisogni");
    for (auto _ : state)
        benchmark::DoNotOptimize(nomeva::selectAssistedReadingItems(4, &profile, nullptr, "medio", random));
}
BENCHMARK(AssistedReadingSelection);

} // namespace

BENCHMARK_MAIN();
