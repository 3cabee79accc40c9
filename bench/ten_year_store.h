#pragma once
// Ten years of daily practice, 3,650 sessions of six responses of every type, in a store made
// once per process; shared by the benchmarks that read or extend the whole history.
#include "common/clock.h"
#include "common/time.h"
#include "records/data_service.h"
#include "records/session_records.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace nomeva::bench {

inline constexpr TimeMs kNow = 1781532245123;
inline const char* const kTypes[] = {"naming", "comprehension", "reading", "functional", "writing", "sfa"};
inline const char* const kFields[] = {"animali", "cibo", "casa", "trasporti", "cura_persona", "abbigliamento"};

// A closed session of `answers` responses; index 0 (and every sixth) is a naming session.
inline Json makeSession(int index, TimeMs start, int answers = 6)
{
    const std::string type = kTypes[index % 6];
    Json responses = Json::array();
    Json events = Json::array();
    if (index % 5 == 0)
        events.push_back({{"phraseId", "help"}, {"label", "Aiutami"}, {"contextType", type}, {"targetId", 3},
                          {"targetLabel", "cane"}, {"timestamp", toIsoTime(start + 1000)}});
    for (int i = 0; i < answers; ++i) {
        ResponseInput in;
        in.item = Json{{"id", 1 + (index * 7 + i) % 352}, {"word", "cane"}, {"semantic_field", kFields[(index + i) % 6]}};
        in.exerciseType = type;
        in.answer = "cane";
        in.inputMode = type == "naming" ? "manual" : "choice";
        in.isCorrect = (index + i) % 3 != 0;
        in.skipped = (index + i) % 11 == 0;
        in.nearMatch = (index + i) % 7 == 0;
        in.responseLatencyMs = 4000 + i * 900;
        in.attempts = 1 + i % 2;
        in.cuesUsed = i % 3;
        if (!in.isCorrect && type != "naming")
            in.errorPatterns = Json::array({Json{{"primary", "stesso campo semantico"}}});
        responses.push_back(buildResponseRecord(in, events, start + i * 30000));
    }
    Json session{{"type", type},
                 {"startedAt", toIsoTime(start)},
                 {"suggestedLevel", 2},
                 {"supportBand", "medio"},
                 {"readingMode", type == "reading" && index % 2 ? "assisted" : "standard"},
                 {"readingAssistAudioUses", index % 3},
                 {"caregiverGuided", false},
                 {"thematicSession", false},
                 {"pauseSuggestions", 0},
                 {"targetCount", answers},
                 {"quickPhraseEvents", events},
                 {"responses", responses}};
    closeSession(session, start + answers * 30000 + 20 * 60000);
    if (index % 4 == 0)
        session["generalizationSignal"] = "yes";
    session["id"] = std::to_string(start);
    return session;
}

inline const std::filesystem::path& tenYearFolder()
{
    static const std::filesystem::path folder = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("nomeva-bench-stats-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        LocalStore store(dir / kStoreFileName);
        Json sessions = Json::array();
        for (int d = 0; d < 3650; ++d)
            sessions.push_back(makeSession(d, kNow - static_cast<TimeMs>(3650 - d) * kDayMs));
        store.put(kSessionsKey, std::move(sessions));
        FixedClock clock(kNow);
        PreferenceStore prefs;
        DataService data(store, prefs, clock);
        data.saveUserProfile(Json{{"userPath", "general"}});
        data.init();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path()
                                            / ("nomeva-bench-stats-" + std::to_string(::getpid())),
                                        ec);
        });
        return dir;
    }();
    return folder;
}

// The ten years opened as the application opens them, in the time zone the figures assume.
struct Opened {
    Opened()
    {
        ::setenv("TZ", "Europe/Rome", 1);
        ::tzset();
    }
    FixedClock clock{kNow};
    LocalStore store{tenYearFolder() / kStoreFileName};
    PreferenceStore prefs;
    DataService data{store, prefs, clock};
};

// A fresh process's first call: the store is opened before the clock runs and closed after it.
template <typename Call>
void timeColdCall(benchmark::State& state, Call call)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto o = std::make_unique<Opened>();
        state.ResumeTiming();
        call(*o);
        state.PauseTiming();
        o.reset();
        state.ResumeTiming();
    }
}

// The call again and again on one connection, after one untimed call has warmed its caches.
template <typename Call>
void timeWarmCall(benchmark::State& state, Call call)
{
    Opened o;
    call(o);
    for (auto _ : state)
        call(o);
}

} // namespace nomeva::bench
