#pragma once
// Ten years of daily practice, 3,650 sessions of six responses of every type, in a store made
// once per process; shared by the benchmarks that read the whole history.
#include "common/clock.h"
#include "common/time.h"
#include "records/data_service.h"
#include "records/session_records.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace nomeva::bench {

inline constexpr TimeMs kNow = 1781532245123;
inline const char* const kTypes[] = {"naming", "comprehension", "reading", "functional", "writing", "sfa"};
inline const char* const kFields[] = {"animali", "cibo", "casa", "trasporti", "cura_persona", "abbigliamento"};

inline Json makeSession(int index, TimeMs start)
{
    const std::string type = kTypes[index % 6];
    Json responses = Json::array();
    Json events = Json::array();
    if (index % 5 == 0)
        events.push_back({{"phraseId", "help"}, {"label", "Aiutami"}, {"contextType", type}, {"targetId", 3},
                          {"targetLabel", "cane"}, {"timestamp", toIsoTime(start + 1000)}});
    for (int i = 0; i < 6; ++i) {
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
                 {"targetCount", 6},
                 {"quickPhraseEvents", events},
                 {"responses", responses}};
    closeSession(session, start + 6 * 30000 + 20 * 60000);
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

} // namespace nomeva::bench
