// Planning a session and computing the practice priorities over ten years of daily practice:
// 3,650 sessions rotating through the six exercise types, answers on real corpus items.
#include "common/assets.h"
#include "common/clock.h"
#include "common/random.h"
#include "common/time.h"
#include "content/scenarios.h"
#include "engine/session_plan.h"
#include "records/data_service.h"
#include "records/priorities.h"
#include "records/session_records.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <random>

namespace {

using namespace nomeva;

constexpr TimeMs kNow = 1781532245123; // 2026-06-15T14:04:05.123Z

// Parsed once and shared. Anything other than a readable JSON array becomes an empty array.
const Json& corpus()
{
    static const Json words = [] {
        const auto asset = loadAsset("data/colfis_sample.json");
        auto parsed = asset ? parseJson(asset->bytes) : std::nullopt;
        return parsed && parsed->is_array() ? *parsed : Json::array();
    }();
    return words;
}

// Mostly right, sometimes near, helped or skipped, as a steady practitioner answers.
Json makeSession(int day, std::mt19937& rng)
{
    // Types follow the day number: with six types, days 0 and 6 share one.
    const std::string type(kExerciseTypes[static_cast<std::size_t>(day) % kExerciseTypes.size()]);
    const Json& pool = type == "functional" ? getFunctionalScenarios() : corpus();
    // Day 0 starts 3,650 days before kNow and day 3,649 one day before it, so every session lies
    // in the past.
    const TimeMs start = kNow - static_cast<TimeMs>(3650 - day) * kDayMs;
    const int count = type == "functional" || type == "writing" || type == "sfa" ? 4 : 5;
    // The upper bound is inclusive, so the pool must hold at least one item.
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::uniform_int_distribution<int> roll(0, 99);
    Json responses = Json::array();
    for (int i = 0; i < count; ++i) {
        // One roll decides the whole answer. 0-59 is right without help, 60-69 right with cues,
        // 70-79 right but near with cues, 80-94 wrong with cues, 95-99 skipped. For example, 73
        // gives a near match with 1 + 73 % 2 = 2 cues, 3 attempts and a latency of 3000 + 2920 =
        // 5920 ms.
        const int r = roll(rng);
        ResponseInput in;
        in.item = pool[pick(rng)];
        in.exerciseType = type;
        // Items without a "word" field answer with the fallback text.
        in.answer = jsonString(in.item, "word", "risposta");
        in.inputMode = type == "naming" ? "manual" : "choice";
        in.skipped = r >= 95;
        in.isCorrect = r < 80;
        in.nearMatch = r >= 70 && r < 80;
        in.cuesUsed = r >= 60 && r < 95 ? 1 + r % 2 : 0;
        in.attempts = 1 + in.cuesUsed;
        in.responseLatencyMs = 3000 + r * 40;
        // Naming, writing and sfa answers carry no error pattern, and neither do skipped ones.
        if (!in.isCorrect && !in.skipped && type != "naming" && type != "writing" && type != "sfa")
            in.errorPatterns = Json::array({Json{{"primary", "stesso campo semantico"}}});
        // Near is tested first because a near match also has isCorrect set. A skipped naming item
        // ends as "incorrect".
        if (type == "naming")
            in.lexicalOutcome = in.nearMatch ? "near" : in.isCorrect ? "correct" : "incorrect";
        // Responses are spaced 40 seconds apart, so five of them fill a session of 200 seconds,
        // which is the end time used below.
        responses.push_back(buildResponseRecord(in, Json::array(), start + i * 40000));
    }
    Json session{{"type", type}, {"startedAt", toIsoTime(start)}, {"suggestedLevel", 1 + day % 3},
                 {"supportBand", "medio"}, {"readingMode", "standard"}, {"targetCount", count},
                 {"quickPhraseEvents", Json::array()}, {"responses", responses}};
    closeSession(session, start + count * 40000);
    // The id is the closing time in milliseconds as text. Sessions start a day apart, so no two
    // share one.
    session["id"] = std::to_string(start + count * 40000);
    return session;
}

const PlanInputs& tenYears()
{
    // Built on first use and shared by all benchmarks here. The fixed seed gives every run the
    // same history.
    static const PlanInputs inputs = [] {
        // The time zone is set before any session is made, so local dates do not depend on the
        // machine's setting.
        setenv("TZ", "Europe/Rome", 1);
        tzset();
        std::mt19937 rng(20260615);
        Json sessions = Json::array();
        for (int day = 0; day < 3650; ++day)
            sessions.push_back(makeSession(day, rng));
        PlanInputs in;
        in.profile = normalizeUserProfile(Json{{"userPath", "general"}}, kNow);
        // The loop produces sessions oldest first, while the plan inputs take them newest first.
        in.sessions = std::make_shared<const Json>(orderSessionsNewestFirst(sessions));
        in.words = std::make_shared<const Json>(corpus());
        in.now = kNow;
        return in;
    }();
    return inputs;
}

void BM_getExercisePlan(benchmark::State& state)
{
    // Fetched before the loop: the first benchmark to run builds the ten years here, outside its
    // timing.
    const auto& inputs = tenYears();
    const std::string_view type = kExerciseTypes[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(type));
    for (auto _ : state)
        benchmark::DoNotOptimize(getExercisePlan(inputs, type));
}
// The range is inclusive, so 0 to 5 gives one run for each of the six types. It indexes
// kExerciseTypes directly and must stay within its size.
BENCHMARK(BM_getExercisePlan)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_startExercise(benchmark::State& state)
{
    const auto& inputs = tenYears();
    const std::string_view type = kExerciseTypes[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(std::string(type));
    SystemRandom random(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(startExercise(type, inputs, random));
}
BENCHMARK(BM_startExercise)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The assisted reading start of the augmentative access profile.
void BM_startExerciseAssistedReading(benchmark::State& state)
{
    // A copy, because the profile is changed next and the shared inputs must keep theirs. Sessions
    // and words are held by shared pointer, so the copy does not duplicate them.
    PlanInputs inputs = tenYears();
    inputs.profile["accessProfile"] = "high-support-augmentative";
    SystemRandom random(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(startExercise("reading", inputs, random));
}
BENCHMARK(BM_startExerciseAssistedReading)->Unit(benchmark::kMillisecond);

void BM_computePracticePriorities(benchmark::State& state)
{
    // The same profile, history and time in every iteration, so each one repeats the same
    // computation.
    const auto& inputs = tenYears();
    for (auto _ : state)
        benchmark::DoNotOptimize(computePracticePriorities(inputs.profile, *inputs.sessions, *inputs.words, inputs.now));
}
BENCHMARK(BM_computePracticePriorities)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
