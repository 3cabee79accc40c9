// One event of the item presenter in the middle of a session, and the close of a session, over a
// store holding ten years of daily practice (3,650 sessions of 6 responses).
#include "ten_year_store.h"

#include "common/assets.h"
#include "engine/item_presenter.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace nomeva;
using namespace nomeva::bench;

// The ten years with the word corpus the items come from.
struct TenYears : Opened {
    Json corpus;

    // The base class is constructed first, so the store is already open when the corpus is written
    // to it. An asset that is missing or does not parse leaves an empty array.
    TenYears()
    {
        const auto asset = loadAsset("data/colfis_sample.json");
        corpus = asset ? parseJson(asset->bytes).value_or(Json::array()) : Json::array();
        store.put(kCorpusKey, corpus);
    }

    // A naming session of five items with two answered, the third on screen.
    ExerciseRunState midSession() const
    {
        ExerciseRunState s;
        s.exerciseType = "naming";
        s.items = Json::array();
        // Takes corpus entries 10 to 14, so the corpus must hold at least 15.
        for (int i = 0; i < 5; ++i)
            s.items.push_back(corpus[static_cast<std::size_t>(10 + i)]);
        s.supportConfig = {{"type", "naming"}, {"band", "medio"}, {"itemCount", 5}, {"autoCueOnLoad", 0},
                           {"accessProfileId", "standard-guided"}};
        // Two responses, in a session dated two minutes before kNow. The fields erased below
        // belong to a closed session; without them this one is still under way.
        s.session = makeSession(0, kNow - 120000, 2);
        s.session.erase("endedAt");
        s.session.erase("durationSeconds");
        s.session.erase("totalCues");
        s.session.erase("id");
        s.session.erase("generalizationSignal");
        // Index 2 is the third item, which is corpus entry 12. It has been on screen for five
        // seconds.
        s.itemIndex = 2;
        s.itemStartedAt = kNow - 5000;
        return s;
    }
};

TenYears& tenYears()
{
    // Built on first use and shared by the three benchmarks, so what one writes to the store is
    // there for the next.
    static TenYears fixture;
    return fixture;
}

void BM_AnswerEvent(benchmark::State& st)
{
    auto& f = tenYears();
    const ExerciseRunState start = f.midSession();
    // Entry 12 is the item on screen (10 + 2), so the submitted answer is its own word.
    const std::string answer = f.corpus[12]["word"].get<std::string>();
    for (auto _ : st) {
        st.PauseTiming();
        // Every iteration answers from a new copy of the same state; otherwise the second
        // submission would meet an item already answered.
        ExerciseRunState state = start;
        ItemPresenter presenter(state, f.data, f.clock);
        st.ResumeTiming();
        presenter.submitAnswer("naming", answer, "manual");
        benchmark::DoNotOptimize(presenter.view().response);
    }
}
BENCHMARK(BM_AnswerEvent)->Unit(benchmark::kMicrosecond);

void BM_HelpEvent(benchmark::State& st)
{
    auto& f = tenYears();
    ExerciseRunState state = f.midSession();
    ItemPresenter presenter(state, f.data, f.clock);
    for (auto _ : st) {
        // Back to no cues before each request, so the count does not build up over the iterations
        // and each one asks for the same step of help.
        state.cuesUsed = 0;
        presenter.help("naming");
        benchmark::DoNotOptimize(presenter.view().cueArea);
    }
}
BENCHMARK(BM_HelpEvent)->Unit(benchmark::kMicrosecond);

void BM_FinishSession(benchmark::State& st)
{
    auto& f = tenYears();
    // A copy of the stored sessions, taken before the loop and used to restore the store.
    const Json stored = *f.store.get(kSessionsKey);
    ExerciseRunState start = f.midSession();
    // The last of the five items, already closed, so the session is ready to finish.
    start.itemIndex = 4;
    start.itemClosed = true;
    for (auto _ : st) {
        st.PauseTiming();
        // Finishing adds a session, so the original history is put back, untimed, to keep its size
        // the same in every iteration.
        f.store.put(kSessionsKey, stored);
        ExerciseRunState state = start;
        ItemPresenter presenter(state, f.data, f.clock);
        st.ResumeTiming();
        presenter.finishSession();
        benchmark::DoNotOptimize(presenter.savedSessionId());
    }
}
BENCHMARK(BM_FinishSession)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
