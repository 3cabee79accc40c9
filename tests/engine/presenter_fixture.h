/*
 * Gives presenter tests a ready fixture plus small helpers to pick corpus words and read option
 * lists. SetUp fills the store, a test then assigns the result of planned() to the run state and
 * drives the presenter, and it checks the outcome through the view or through what was written to
 * the store. State, store, clock and random source are shared by the fixture and the presenter, so
 * both work on the same run.
 */
#pragma once
// The item presenter over a store holding the shipped corpus and an empty profile.
#include "engine/item_presenter.h"

#include "../content/shipped_corpus.h"
#include "../records/store_fixture.h"
#include "common/assets.h"
#include "common/paths.h"
#include "common/time.h"

#include <gmock/gmock.h>
#include <algorithm>
#include <sqlite3.h>

namespace nomeva {

// GoogleTest finds PrintTo through argument-dependent lookup, so it stays in this namespace and
// not in the nested one; failed matches then print text and state.
inline void PrintTo(const MessageLine& line, std::ostream* os)
{
    *os << "{\"" << line.text << "\", " << line.state << "}";
}

namespace testing_presenter {

using testing_corpus::shippedCorpus;

inline Json wordNamed(const std::string& word)
{
    for (const auto& w : shippedCorpus())
        if (w["word"] == word)
            return w;
    // Records a failure and carries on with an empty object, since fatal assertions cannot be used
    // in a function that returns a value.
    ADD_FAILURE() << "no word " << word;
    return Json::object();
}

inline Json wordsNamed(std::initializer_list<const char*> names)
{
    Json items = Json::array();
    for (const char* name : names)
        items.push_back(wordNamed(name));
    return items;
}

// The mark of the option with the key as the style sheet names it; empty when unmarked or absent.
inline std::string markOf(const std::vector<OptionView>& options, const std::string& key)
{
    for (const auto& o : options)
        if (o.key == key)
            return std::string(optionMarkName(o.mark));
    return {};
}

inline bool anyMarked(const std::vector<OptionView>& options)
{
    return std::any_of(options.begin(), options.end(), [](const OptionView& o) { return o.mark != OptionMark::None; });
}

inline std::vector<std::string> keysOf(const std::vector<OptionView>& options)
{
    std::vector<std::string> keys;
    for (const auto& o : options)
        keys.push_back(o.key);
    return keys;
}

class PresenterTest : public testing::StoreTest {
protected:
    void SetUp() override
    {
        // Stops here when the corpus is incomplete, so that later failures are not mistaken for
        // presenter errors.
        ASSERT_EQ(shippedCorpus().size(), 352u) << "the corpus file is not packed";
        store.put(kCorpusKey, shippedCorpus());
        data.saveUserProfile(Json::object());
    }

    // A run state as session assembly leaves it, for the given items.
    ExerciseRunState planned(const std::string& type, Json items, const std::string& band = "medio", int autoCue = 0)
    {
        ExerciseRunState s;
        s.exerciseType = type;
        // The argument is moved from here, so the item counts below must be read from s.items.
        s.items = std::move(items);
        s.supportConfig = {{"type", type}, {"band", band}, {"itemCount", s.items.size()}, {"optionCount", 4},
                           {"autoCueOnLoad", autoCue}, {"accessProfileId", "standard-guided"}};
        s.session = {{"type", type},
                     {"startedAt", toIsoTime(clock.nowMs())},
                     {"supportBand", band},
                     {"readingMode", "standard"},
                     {"readingAssistAudioUses", 0},
                     {"caregiverGuided", false},
                     {"thematicSession", false},
                     {"pauseSuggestions", 0},
                     {"targetCount", s.items.size()},
                     {"quickPhraseEvents", Json::array()},
                     {"responses", Json::array()}};
        return s;
    }

    const ItemView& view() const { return presenter.view(); }
    // Shows all six features, so that the word may be answered.
    void walkFeatures()
    {
        // Each feature is revealed before moving on to the next; the answer phase is expected only
        // after the sixth round.
        for (int i = 0; i < 6; ++i) {
            presenter.revealFeature();
            presenter.nextFeature();
        }
        // A fatal assertion leaves only this helper, so the calling test still runs on after a
        // failure.
        ASSERT_TRUE(view().sfa.answerPhase);
    }
    // No pending session reads as JSON null, so tests can compare it directly.
    Json pending() { return data.getPendingSession().value_or(Json(nullptr)); }
    Json storedSessions() { return *data.getSessions(); }

    // Makes every write of `key` fail inside the store, as a full disk would.
    void failWritesOf(const std::string& key)
    {
        // Uses a second connection to the same database file. Triggers belong to the schema, so
        // they outlive this connection and also act on the writes of the store under test.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(pathToUtf8(dir.path() / kStoreFileName).c_str(), &db), SQLITE_OK);
        for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
            // A DELETE trigger sees only the OLD row, the other two can test NEW. The key also
            // becomes part of the trigger name, so it must be valid inside an SQL identifier, and
            // repeating a key would clash with the existing trigger.
            const std::string sql = std::string("CREATE TRIGGER fail_") + op + "_" + key + " BEFORE " + op
                + " ON nomeva_store WHEN " + (std::string(op) == "DELETE" ? "OLD" : "NEW") + ".key = '" + key
                + "' BEGIN SELECT RAISE(ABORT, 'disco pieno'); END";
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        }
        sqlite3_close(db);
    }

    ExerciseRunState state;
    SystemRandom random{7};
    // Must stay below random: members are built in declaration order, and the presenter receives
    // the address of that object. Destruction runs in reverse, so the presenter goes first.
    ItemPresenter presenter{state, data, clock, &random};
};

} // namespace testing_presenter
} // namespace nomeva
