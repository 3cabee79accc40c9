// One event of the item presenter in the middle of a session, and the close of a session, over a
// store holding ten years of daily practice (3,650 sessions of 6 responses).
#include "common/assets.h"
#include "common/clock.h"
#include "common/time.h"
#include "engine/item_presenter.h"
#include "records/data_service.h"
#include "records/session_records.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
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
    Json session{{"type", "naming"}, {"startedAt", toIsoTime(start)}, {"suggestedLevel", 2},
                 {"supportBand", "medio"}, {"readingMode", "standard"}, {"readingAssistAudioUses", 0},
                 {"caregiverGuided", false}, {"thematicSession", false}, {"pauseSuggestions", 0},
                 {"targetCount", responses}, {"quickPhraseEvents", Json::array()}, {"responses", list}};
    closeSession(session, start + responses * 30000);
    session["id"] = std::to_string(start + responses * 30000);
    return session;
}

struct TenYears {
    std::filesystem::path dir;
    FixedClock clock{kNow};
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<DataService> data;
    Json corpus;

    TenYears()
    {
        dir = std::filesystem::temp_directory_path() / ("nomeva-bench-session-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        store = std::make_unique<LocalStore>(dir / kStoreFileName);
        preferences = std::make_unique<PreferenceStore>(dir / kPreferencesFileName);
        data = std::make_unique<DataService>(*store, *preferences, clock);
        const auto asset = loadAsset("data/colfis_sample.json");
        corpus = asset ? parseJson(asset->bytes).value_or(Json::array()) : Json::array();
        store->put(kCorpusKey, corpus);
        Json sessions = Json::array();
        for (int d = 0; d < 3650; ++d)
            sessions.push_back(makeSession(d, 6, kNow - static_cast<TimeMs>(3650 - d) * kDayMs));
        store->put(kSessionsKey, std::move(sessions));
        data->saveUserProfile(Json::object());
    }
    ~TenYears()
    {
        data.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // A naming session of five items with two answered, the third on screen.
    ExerciseRunState midSession() const
    {
        ExerciseRunState s;
        s.exerciseType = "naming";
        s.items = Json::array();
        for (int i = 0; i < 5; ++i)
            s.items.push_back(corpus[static_cast<std::size_t>(10 + i)]);
        s.supportConfig = {{"type", "naming"}, {"band", "medio"}, {"itemCount", 5}, {"autoCueOnLoad", 0},
                           {"accessProfileId", "standard-guided"}};
        s.session = makeSession(0, 2, kNow - 120000);
        s.session.erase("endedAt");
        s.session.erase("durationSeconds");
        s.session.erase("totalCues");
        s.session.erase("id");
        s.itemIndex = 2;
        s.itemStartedAt = kNow - 5000;
        return s;
    }
};

TenYears& tenYears()
{
    static TenYears fixture;
    return fixture;
}

void BM_AnswerEvent(benchmark::State& st)
{
    auto& f = tenYears();
    const ExerciseRunState start = f.midSession();
    const std::string answer = f.corpus[12]["word"].get<std::string>();
    for (auto _ : st) {
        st.PauseTiming();
        ExerciseRunState state = start;
        ItemPresenter presenter(state, *f.data, f.clock);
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
    ItemPresenter presenter(state, *f.data, f.clock);
    for (auto _ : st) {
        state.cuesUsed = 0;
        presenter.help("naming");
        benchmark::DoNotOptimize(presenter.view().cueArea);
    }
}
BENCHMARK(BM_HelpEvent)->Unit(benchmark::kMicrosecond);

void BM_FinishSession(benchmark::State& st)
{
    auto& f = tenYears();
    const Json stored = *f.store->get(kSessionsKey);
    ExerciseRunState start = f.midSession();
    start.itemIndex = 4;
    start.itemClosed = true;
    for (auto _ : st) {
        st.PauseTiming();
        f.store->put(kSessionsKey, stored);
        ExerciseRunState state = start;
        ItemPresenter presenter(state, *f.data, f.clock);
        st.ResumeTiming();
        presenter.finishSession();
        benchmark::DoNotOptimize(presenter.savedSessionId());
    }
}
BENCHMARK(BM_FinishSession)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
