/*
 * Exercises the seeding step that installs or replaces the word corpus in the store, both directly
 * and through the data service's init. A typical test builds the 352-word corpus, alters it, puts
 * an older state in the store, seeds, and reads the stored keys back. Refusals arrive as
 * CorpusError and are compared by their text, with an empty text standing for success. The tables
 * rebuild the stored state for each row, because an accepted row replaces the corpus, the version
 * and the backup that the next row would otherwise start from.
 */
#include "store_fixture.h"

#include "common/paths.h"
#include "common/time.h"
#include "records/corpus_seeding.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>

namespace nomeva {
namespace {

constexpr const char* kOld = "2025-01-01-v1";
constexpr const char* kNew = "2026-02-02-v2";
constexpr std::size_t kPane = 1; // index of "pane" in the test corpus

// A valid corpus of 352 words; word 2 is pane at /images/stimuli-v3/cibo/pane.jpg.
Json makeCorpus()
{
    const char* fields[] = {"cibo", "arte", "oggetti_domestici"};
    Json corpus = Json::array();
    for (int id = 1; id <= 352; ++id) {
        // For id 2 this picks the third field, since 2 % 3 is 2, so the entries below override it
        // with "cibo" to keep the field and the picture folder of pane in agreement.
        const std::string field = fields[id % 3];
        const std::string name = id == 2 ? "pane" : "parola-" + std::to_string(id);
        // The distractors are the next three ids, wrapping after 352: id 351 gets 352, 1 and 2,
        // and id 352 gets 1, 2 and 3. So each id exists and no word points at itself. The level
        // cycles through 1 to 3 by the same remainder that picks the field.
        corpus.push_back({
            {"id", id},
            {"word", name},
            {"lemma", name},
            {"frequency_written", 1000},
            {"category", "sostantivo"},
            {"difficulty_level", id % 3 + 1},
            {"semantic_field", id == 2 ? "cibo" : field},
            {"definition", "Una cosa di tutti i giorni."},
            {"accepted_variants", {"la " + name}},
            {"comprehension_distractors", {id % 352 + 1, (id + 1) % 352 + 1, (id + 2) % 352 + 1}},
            {"emoji", "🙂"},
            {"cues", {"Si usa.", "Si vede.", "Si trova.", "Inizia con la lettera P."}},
            {"image_path", "/images/stimuli-v3/" + std::string(id == 2 ? "cibo" : field) + "/" + name + ".jpg"},
            {"image_source", "prova"},
            {"imageability", nullptr},
            {"age_of_acquisition", nullptr},
            {"concreteness", nullptr},
            {"familiarity", nullptr},
            {"psycholinguistic_source", nullptr},
            {"futuro", {{"tenuto", true}}},
        });
    }
    return corpus;
}

// The corpus as seeding stores it.
Json storedForm(Json corpus)
{
    // Puts a dot before the path, so "/images/a.jpg" becomes "./images/a.jpg". This matches the
    // "./" prefix that the fixture hands to seedCorpus. The corpus is taken by value, so the
    // caller's copy keeps the shipped form.
    for (auto& word : corpus)
        if (word.contains("image_path"))
            word["image_path"] = "." + word["image_path"].get<std::string>();
    return corpus;
}

// The loader holds its own copy of the text, so it stays usable after the caller's string is gone
// and gives the same answer however often it is called. It answers at once and ignores the stop
// token.
CorpusLoader serving(const std::string& text)
{
    return [text](std::stop_token) { return std::optional<std::string>(text); };
}

// Goes through text, so seeding has to parse the corpus just as it would a downloaded one.
CorpusLoader serving(const Json& corpus)
{
    return serving(dumpJson(corpus));
}

// Turns a run into a comparable text: the message of a CorpusError, or "" when nothing was thrown.
// Other exception types pass through and fail the test, so an unexpected error can't be mistaken
// for a refusal.
std::string failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const CorpusError& e) {
        return e.what();
    }
    return "";
}

// Another connection to the store file: its data_version moves when the store commits.
class WriteWatch {
public:
    // The reading taken here is the baseline, so a watch has to be created after the last write of
    // the test's own setup; an earlier one would report that setup as a write by the code under
    // test.
    explicit WriteWatch(const std::filesystem::path& file)
    {
        if (sqlite3_open_v2(pathToUtf8(file).c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the store file");
        version_ = current();
    }
    ~WriteWatch() { sqlite3_close(db_); }
    bool storeWrote() const { return current() != version_; }

private:
    // Prepares and finalizes the statement within the call, so no read transaction stays open
    // between two readings to hold back the view of later commits.
    long long current() const
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &stmt, nullptr);
        const long long v = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
        sqlite3_finalize(stmt);
        return v;
    }
    sqlite3* db_ = nullptr;
    long long version_;
};

// Binds seedCorpus to the store, preferences and clock of the base fixture, so a test supplies
// just the loader or corpus and, where it matters, the target version and the time limit.
class Seeding : public testing::StoreTest {
protected:
    // Passes on the result of seedCorpus: true when a corpus was installed, false when the store
    // already stood at the target version. The limit is in milliseconds and bounds the wait for
    // the loader.
    bool seed(const CorpusLoader& load, const char* target = kNew, long long limitMs = kSeedTimeLimitMs)
    {
        return seedCorpus(store, load, target, "./", &preferences, clock, limitMs);
    }
    bool seed(const Json& corpus, const char* target = kNew) { return seed(serving(corpus), target); }

    // The state left by an earlier version: its corpus, its version and some practice data.
    void installOld(const Json& storedCorpus)
    {
        // Removing the backup matters as much as the two writes: one left by an earlier table row
        // could match the same source and target versions and change how the next update behaves.
        store.put(kCorpusKey, storedCorpus);
        store.put(kSeedVersionKey, kOld);
        store.remove(kBackupKey);
    }

    // A missing key gives the text "(missing)", so a comparison fails with a readable value where
    // dereferencing the empty optional would be undefined.
    Json get(const char* key)
    {
        const auto value = store.get(key);
        return value ? *value : Json("(missing)");
    }
};

// User data may exist before any corpus does. It goes into the backup, while the source version
// and the previous corpus are null because neither was stored.
TEST_F(Seeding, FirstInstallWritesCorpusVersionAndAnEmptyBackup)
{
    store.put(kUserProfileKey, {{"userPath", "general"}});
    store.put(kSessionsKey, Json::array({{{"id", "1"}}}));
    preferences.set("nomeva-theme", "dark");
    // Lacks the application's prefix, so it must not appear under "localStorage" in the backup.
    preferences.set("altro-programma", "x");

    const Json shipped = makeCorpus();
    EXPECT_TRUE(seed(shipped));

    EXPECT_EQ(get(kCorpusKey), storedForm(shipped));
    EXPECT_EQ(get(kCorpusKey)[kPane]["image_path"], "./images/stimuli-v3/cibo/pane.jpg");
    EXPECT_EQ(get(kSeedVersionKey), kNew);
    const Json expectedBackup = {
        {"formatVersion", 1},
        {"createdAt", toIsoTime(clock.nowMs())},
        {"sourceVersion", nullptr},
        {"targetVersion", kNew},
        {"previousCorpus", nullptr},
        {"database", {{kUserProfileKey, {{"userPath", "general"}}}, {kSessionsKey, Json::array({{{"id", "1"}}})}}},
        {"localStorage", {{"nomeva-theme", "dark"}}},
    };
    // Comparing the dumped texts pins the order of the members along with their values.
    EXPECT_EQ(dumpJson(get(kBackupKey)), dumpJson(expectedBackup));
}

TEST_F(Seeding, RestartAtTheSameVersionReadsOnly)
{
    ASSERT_TRUE(seed(makeCorpus()));
    // Atomic because the loader may run on a different thread from the test, as the cancellation
    // test further down relies on.
    std::atomic<bool> loaded = false;
    const CorpusLoader watched = [&loaded](std::stop_token) {
        loaded = true;
        return std::optional<std::string>(dumpJson(makeCorpus()));
    };
    // Created after the first seeding, so a change it reports can only come from the second one.
    const WriteWatch watch(store.file());
    clock.advance(60000);

    // With both the corpus and the target version stored, seeding returns false without calling
    // the loader, so a restart costs neither a download nor a commit.
    EXPECT_FALSE(seed(watched));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(watch.storeWrote());
}

// A version alone doesn't prove that the corpus is there, nor the other way round, so seeding runs
// unless both keys are present.
TEST_F(Seeding, InstallsWhenEitherKeyIsMissing)
{
    const Json shipped = makeCorpus();
    store.put(kSeedVersionKey, kNew); // a version without a corpus
    EXPECT_TRUE(seed(shipped));
    EXPECT_EQ(get(kCorpusKey), storedForm(shipped));

    store.remove(kSeedVersionKey); // a corpus without a version
    // Clearing the first backup makes the second run create its own, whose previous corpus can
    // then be checked. Its source version is null although a corpus was stored.
    store.remove(kBackupKey);
    EXPECT_TRUE(seed(shipped));
    EXPECT_TRUE(get(kBackupKey)["sourceVersion"].is_null());
    EXPECT_EQ(get(kBackupKey)["previousCorpus"], storedForm(shipped));
    EXPECT_EQ(get(kSeedVersionKey), kNew);
}

TEST_F(Seeding, UpdateBacksUpEverythingThenReplacesTheCorpus)
{
    Json old = storedForm(makeCorpus());
    old.erase(old.size() - 1); // the new version adds a word
    // A changed text is allowed by the compatibility check and makes the old corpus differ from
    // the new one in content as well as length, so a backup of the wrong one would show.
    old[0]["definition"] = "Testo della versione precedente.";
    installOld(old);
    store.put(kUserProfileKey, {{"weeklyGoalSessions", 5}});
    store.put(kDisclaimerKey, "2026-01-01T10:00:00.000Z");
    preferences.set("nomeva-theme", "light");
    preferences.set("nomeva_extra", "1");

    const Json shipped = makeCorpus();
    EXPECT_TRUE(seed(shipped));

    EXPECT_EQ(get(kCorpusKey), storedForm(shipped));
    EXPECT_EQ(get(kSeedVersionKey), kNew);
    const Json backup = get(kBackupKey);
    EXPECT_EQ(backup["sourceVersion"], kOld);
    EXPECT_EQ(backup["targetVersion"], kNew);
    EXPECT_EQ(dumpJson(backup["previousCorpus"]), dumpJson(old));
    // Sessions were never stored here, and the backup leaves them out instead of listing them as
    // null.
    EXPECT_EQ(dumpJson(backup["database"]),
              R"({"user_profile":{"weeklyGoalSessions":5},"disclaimer_accepted":"2026-01-01T10:00:00.000Z"})");
    EXPECT_EQ(dumpJson(backup["localStorage"]), R"({"nomeva-theme":"light","nomeva_extra":"1"})");
}

// After an interruption the store already holds the new corpus under the old version. A fresh
// backup at that point would save the new corpus as the previous one and lose the real one, so the
// backup for the same source and target has to survive the retry.
TEST_F(Seeding, InterruptedUpdateKeepsTheFirstBackupOnRetry)
{
    const Json old = storedForm(makeCorpus());
    installOld(old);
    const Json shipped = makeCorpus();
    ASSERT_TRUE(seed(shipped));
    const Json firstBackup = get(kBackupKey);

    // Stopped between writing the corpus and writing its version.
    store.put(kSeedVersionKey, kOld);
    // The added session and the clock moved on by an hour would both show in a newly made backup,
    // so equality with the first one proves that it was kept.
    store.put(kSessionsKey, Json::array({{{"id", "later"}}}));
    clock.advance(3600000);
    EXPECT_TRUE(seed(shipped));

    EXPECT_EQ(dumpJson(get(kBackupKey)), dumpJson(firstBackup));
    EXPECT_EQ(get(kSeedVersionKey), kNew);

    // A later update to yet another version replaces it.
    EXPECT_TRUE(seed(shipped, "2027-01-01-v3"));
    // The source is now the second version and the target a third, so the kept backup no longer
    // belongs to this update. The new one also picks up the session added after the first.
    EXPECT_EQ(get(kBackupKey)["sourceVersion"], kNew);
    EXPECT_EQ(get(kBackupKey)["createdAt"], toIsoTime(clock.nowMs()));
    EXPECT_EQ(get(kBackupKey)["database"][kSessionsKey][0]["id"], "later");
}

// A stored backup belongs to the running update when its format is 1 and both versions agree. It
// must then hold a database and preferences, or seeding stops; a backup that differs in one of
// those three is replaced by a new one.
TEST_F(Seeding, IncompleteBackupOfTheSameUpdateStopsIt)
{
    struct Case {
        const char* name;
        const char* backup;
        const char* message; // empty: the update goes ahead
    };
    // An empty object for "database" or "localStorage" counts as present, while null does not: the
    // "null preferences" row has an empty database and is refused for its null preferences.
    const Case cases[] = {
        {"no database", R"({"formatVersion":1,"sourceVersion":"2025-01-01-v1","targetVersion":"2026-02-02-v2",)"
                        R"("localStorage":{}})",
         "Backup precedente non valido."},
        {"null database", R"({"formatVersion":1,"sourceVersion":"2025-01-01-v1","targetVersion":"2026-02-02-v2",)"
                          R"("database":null,"localStorage":{}})",
         "Backup precedente non valido."},
        {"null preferences", R"({"formatVersion":1,"sourceVersion":"2025-01-01-v1","targetVersion":"2026-02-02-v2",)"
                             R"("database":{},"localStorage":null})",
         "Backup precedente non valido."},
        {"another source", R"({"formatVersion":1,"sourceVersion":"2024-01-01-v0","targetVersion":"2026-02-02-v2"})",
         ""},
        {"another target", R"({"formatVersion":1,"sourceVersion":"2025-01-01-v1","targetVersion":"2027-01-01-v3"})",
         ""},
        {"another format", R"({"formatVersion":2,"sourceVersion":"2025-01-01-v1","targetVersion":"2026-02-02-v2"})",
         ""},
        {"not an object", R"("rotto")", ""},
    };
    const Json old = storedForm(makeCorpus());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installOld(old);
        // Has to come after installOld, which removes the backup key.
        store.put(kBackupKey, Json::parse(c.backup));
        EXPECT_EQ(failureOf([&] { seed(makeCorpus()); }), c.message);
        if (*c.message) {
            EXPECT_EQ(get(kCorpusKey), old);
            EXPECT_EQ(get(kSeedVersionKey), kOld);
            // The refused backup stays exactly as it was found, so a later start meets the same
            // refusal.
            EXPECT_EQ(get(kBackupKey), Json::parse(c.backup));
        } else {
            // The creation time equals the current clock and the previous corpus equals the old
            // one, which shows that a new backup took the place of the unrelated one.
            EXPECT_EQ(get(kBackupKey)["createdAt"], toIsoTime(clock.nowMs()));
            EXPECT_EQ(get(kBackupKey)["previousCorpus"], old);
        }
    }
}

// Each row spoils one thing in a valid corpus and names the expected message. The messages
// separate count, identifiers, required texts, structure and references, so the table also pins
// which check reports a given fault.
TEST_F(Seeding, RefusedCorporaLeaveTheStoreAsItWas)
{
    const char* incomplete = "Corpus incompleto: aggiornamento annullato.";
    const char* ids = "Identificativi del corpus non validi.";
    const char* fields = "Campi obbligatori del corpus mancanti.";
    const char* structure = "Struttura del corpus non valida.";
    const char* references = "Riferimenti del corpus non validi.";
    // Picture cases use index 10 because the stored list below keeps just three words. A changed
    // path at that index can't trip the compatibility check, so the outcome depends on the path's
    // format alone.
    constexpr std::size_t kOther = 10;
    struct Case {
        const char* name;
        std::function<void(Json&)> corrupt;
        const char* message; // empty: accepted
    };
    // Positions are one below ids: c[5] is word 6 and c[7] is word 8. That is why writing 6 into
    // c[300] makes a duplicate and writing 8 into the distractors of c[7] makes a self-reference.
    // The 353rd word gets the unused id 400, so its count is the one thing wrong. An id counts by
    // value, so 6.0 is accepted where 6.5 is not.
    const Case cases[] = {
        {"351 words", [](Json& c) { c.erase(c.size() - 1); }, incomplete},
        {"353 words", [](Json& c) { c.push_back(c[10]); c.back()["id"] = 400; }, incomplete},
        {"an object", [](Json& c) { c = Json{{"words", c}}; }, incomplete},
        {"a null element", [](Json& c) { c[5] = nullptr; }, ids},
        {"id 0", [](Json& c) { c[5]["id"] = 0; }, ids},
        {"negative id", [](Json& c) { c[5]["id"] = -6; }, ids},
        {"fractional id", [](Json& c) { c[5]["id"] = 6.5; }, ids},
        {"id as text", [](Json& c) { c[5]["id"] = "6"; }, ids},
        {"id beyond 2^53-1", [](Json& c) { c[5]["id"] = 9007199254740992ULL; }, ids},
        {"missing id", [](Json& c) { c[5].erase("id"); }, ids},
        {"id repeated later", [](Json& c) { c[300]["id"] = 6; }, ids},
        {"whole id written as 6.0", [](Json& c) { c[5]["id"] = 6.0; }, ""},
        {"largest safe id",
         [](Json& c) {
             // This is 2^53-1, the largest accepted id; one more is refused in a row above.
             // Renumbering word 6 would leave three words with a dangling reference, hence the
             // edits to their distractors.
             c[5]["id"] = 9007199254740991LL; // ids 3, 4 and 5 pointed at 6
             c[2]["comprehension_distractors"] = {1, 2, 9007199254740991LL};
             c[3]["comprehension_distractors"] = {1, 2, 3};
             c[4]["comprehension_distractors"] = {1, 2, 3};
         },
         ""},
        {"definition of three blanks", [](Json& c) { c[7]["definition"] = "   "; }, fields},
        {"missing word", [](Json& c) { c[7].erase("word"); }, fields},
        {"empty lemma", [](Json& c) { c[7]["lemma"] = ""; }, fields},
        {"numeric category", [](Json& c) { c[7]["category"] = 1; }, fields},
        {"blank field", [](Json& c) { c[7]["semantic_field"] = "\t\n"; }, fields},
        {"empty variants", [](Json& c) { c[7]["accepted_variants"] = Json::array(); }, ""},
        {"blank variant", [](Json& c) { c[7]["accepted_variants"].push_back(" "); }, structure},
        {"empty cues", [](Json& c) { c[7]["cues"] = Json::array(); }, structure},
        {"blank cue", [](Json& c) { c[7]["cues"][2] = ""; }, structure},
        {"cue not text", [](Json& c) { c[7]["cues"][2] = 3; }, structure},
        {"level 4", [](Json& c) { c[7]["difficulty_level"] = 4; }, structure},
        {"level 0", [](Json& c) { c[7]["difficulty_level"] = 0; }, structure},
        {"level as text", [](Json& c) { c[7]["difficulty_level"] = "2"; }, structure},
        {"distractors not a list", [](Json& c) { c[7]["comprehension_distractors"] = 4; }, structure},
        {"capital in the field", [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v3/Cibo/pane.jpg"; }, structure},
        {"png picture", [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v3/cibo/pane.png"; }, structure},
        {"stored form", [](Json& c) { c[kOther]["image_path"] = "./images/stimuli-v3/cibo/pane.jpg"; }, structure},
        {"other folder", [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v2/cibo/pane.jpg"; }, structure},
        {"nested folder", [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v3/cibo/x/pane.jpg"; }, structure},
        {"accent in the name", [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v3/cibo/caffè.jpg"; }, structure},
        {"trailing text", [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v3/cibo/pane.jpg?v=1"; }, structure},
        {"empty name", [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v3/cibo/.jpg"; }, structure},
        {"digit in the field", [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v3/cibo2/pane.jpg"; }, structure},
        {"underscore in the name", [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v3/cibo/pane_2.jpg"; }, structure},
        {"underscored field, hyphens and digits in the name",
         [](Json& c) { c[kOther]["image_path"] = "/images/stimuli-v3/cibo_fresco/pane-2.jpg"; }, ""},
        {"own id as distractor", [](Json& c) { c[7]["comprehension_distractors"][1] = 8; }, references},
        {"unknown distractor", [](Json& c) { c[7]["comprehension_distractors"][1] = 999; }, references},
        {"distractor as text", [](Json& c) { c[7]["comprehension_distractors"][1] = "9"; }, references},
        {"empty distractors", [](Json& c) { c[7]["comprehension_distractors"] = Json::array(); }, ""},
        // The first failure in list order wins, and each word is checked whole before the next.
        {"blank text before a bad id", [](Json& c) { c[3]["word"] = " "; c[9]["id"] = 0; }, fields},
        {"bad id before bad structure", [](Json& c) { c[3]["difficulty_level"] = 9; c[3]["id"] = -1; }, ids},
        {"structure before references",
         [](Json& c) {
             // The unknown reference sits in the first word and the empty cues in the last, yet
             // the structure message wins. References are therefore judged after the other checks
             // have passed for the whole list; this also lets a word refer to one that comes
             // later.
             c[0]["comprehension_distractors"] = {999};
             c[351]["cues"] = Json::array();
         },
         structure},
    };
    // A short stored list, so that accepted cases may renumber or move words it does not hold.
    Json old = storedForm(makeCorpus());
    // Leaves ids 1 to 3, which the accepted rows neither renumber nor give another picture.
    old.erase(old.begin() + 3, old.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installOld(old);
        Json corpus = makeCorpus();
        c.corrupt(corpus);
        EXPECT_EQ(failureOf([&] { seed(corpus); }), c.message);
        if (*c.message) {
            EXPECT_EQ(get(kCorpusKey), old);
            EXPECT_EQ(get(kSeedVersionKey), kOld);
            // No backup exists after a refusal, so validation has to finish before the first
            // write.
            EXPECT_FALSE(store.get(kBackupKey));
        } else {
            EXPECT_EQ(get(kSeedVersionKey), kNew);
        }
    }
}

// An update may add words and change texts, but each stored id must still exist and a recognised
// picture must keep its field and file name. Stored data that can't be compared is treated in two
// ways: a broken word stops the update, while a value that isn't a list at all is replaced.
TEST_F(Seeding, UpdateKeepsEveryStoredWordAndItsPicture)
{
    const char* incompatible = "Compatibilità del corpus precedente non rispettata.";
    struct Case {
        const char* name;
        std::function<void(Json& stored, Json& shipped)> change;
        const char* message; // empty: accepted
    };
    // In the dropped id row the stored list gains a copy of word 1 under id 999, which the shipped
    // corpus lacks. Pictures are compared by their ending from the picture folder on, so a
    // relative and an absolute address of the same file agree, while "pan.jpg" and "pane.jpg" do
    // not.
    const Case cases[] = {
        {"a stored id is dropped", [](Json& s, Json&) { s.push_back(s[0]); s.back()["id"] = 999; }, incompatible},
        {"a stored word has no id", [](Json& s, Json&) { s[4].erase("id"); }, incompatible},
        {"a stored word is not an object", [](Json& s, Json&) { s[4] = "parola"; }, incompatible},
        {"the picture is renamed",
         [](Json&, Json& n) { n[kPane]["image_path"] = "/images/stimuli-v3/cibo/pagnotta.jpg"; }, incompatible},
        {"the picture moves field",
         [](Json&, Json& n) { n[kPane]["image_path"] = "/images/stimuli-v3/servizi/pane.jpg"; }, incompatible},
        {"a stored absolute address keeps its ending",
         [](Json& s, Json&) { s[kPane]["image_path"] = "https://cdn.example/images/stimuli-v3/cibo/pane.jpg"; }, ""},
        {"a stored absolute address with another ending",
         [](Json& s, Json&) { s[kPane]["image_path"] = "https://cdn.example/images/stimuli-v3/cibo/pan.jpg"; },
         incompatible},
        {"a path outside the picture folder may change",
         [](Json& s, Json& n) {
             // This path doesn't end in a recognised picture, so there is nothing to preserve and
             // the shipped picture may differ.
             s[kPane]["image_path"] = "./img/pane.png";
             n[kPane]["image_path"] = "/images/stimuli-v3/cibo/pagnotta.jpg";
         },
         ""},
        {"a path with a query may change",
         [](Json& s, Json& n) {
             // The query after ".jpg" keeps the path from being recognised, so even a picture in
             // the right folder may be replaced. The fragment in the next case has the same
             // effect.
             s[kPane]["image_path"] = "./images/stimuli-v3/cibo/pane.jpg?v=2";
             n[kPane]["image_path"] = "/images/stimuli-v3/cibo/pagnotta.jpg";
         },
         ""},
        {"a path with a fragment may change",
         [](Json& s, Json& n) {
             s[kPane]["image_path"] = "./images/stimuli-v3/cibo/pane.jpg#a";
             n[kPane]["image_path"] = "/images/stimuli-v3/cibo/pagnotta.jpg";
         },
         ""},
        {"a word without a path may change",
         [](Json& s, Json& n) {
             s[kPane].erase("image_path");
             n[kPane]["image_path"] = "/images/stimuli-v3/cibo/pagnotta.jpg";
         },
         ""},
        {"texts may change", [](Json&, Json& n) { n[kPane]["definition"] = "Nuova definizione."; }, ""},
        {"a stored list that is not a list is not compared", [](Json& s, Json&) { s = {{"rotto", true}}; }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json stored = storedForm(makeCorpus());
        Json shipped = makeCorpus();
        // Runs after storedForm, so changes to the stored side work on paths that already start
        // with "./", whereas the shipped side still has the leading slash.
        c.change(stored, shipped);
        installOld(stored);
        EXPECT_EQ(failureOf([&] { seed(shipped); }), c.message);
        EXPECT_EQ(get(kCorpusKey), *c.message ? stored : storedForm(shipped));
    }
}

// An answer without text and an exception in the loader give the same download message, hiding the
// loader's own "rete". Text that arrives but doesn't parse is reported in the parser's words.
TEST_F(Seeding, LoadFailuresKeepTheStoredCorpus)
{
    // Takes the expected text from the parser itself, so the table doesn't depend on the library's
    // wording. If a sample did parse, the "(parsed)" prefix would make the comparison fail
    // visibly.
    const auto parserMessage = [](const std::string& text) {
        try {
            return "(parsed) " + Json::parse(text).dump();
        } catch (const Json::parse_error& e) {
            return std::string(e.what());
        }
    };
    struct Case {
        const char* name;
        CorpusLoader load;
        std::string message;
    };
    // The explicit std::string picks the text overload of serving; a bare literal would convert
    // equally well to a Json value and make the call ambiguous.
    const Case cases[] = {
        {"failure status", [](std::stop_token) { return std::optional<std::string>(); },
         "Download del corpus non riuscito."},
        {"loader error", [](std::stop_token) -> std::optional<std::string> { throw std::runtime_error("rete"); },
         "Download del corpus non riuscito."},
        {"cut short", serving(std::string(R"([{"id": 1,)")), parserMessage(R"([{"id": 1,)")},
        {"empty text", serving(std::string()), parserMessage("")},
    };
    const Json old = storedForm(makeCorpus());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installOld(old);
        EXPECT_EQ(failureOf([&] { seed(c.load); }), c.message);
        EXPECT_EQ(get(kCorpusKey), old);
        EXPECT_EQ(get(kSeedVersionKey), kOld);
    }
}

TEST_F(Seeding, ALoadThatNeverAnswersIsCancelled)
{
    installOld(storedForm(makeCorpus()));
    // Shared with the loader, which may still be running when seeding gives up, so the promise has
    // to live as long as the last of the two owners.
    auto cancelled = std::make_shared<std::promise<void>>();
    auto seen = cancelled->get_future();
    const CorpusLoader hanging = [cancelled](std::stop_token stop) -> std::optional<std::string> {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        // The predicate is never true, so the wait ends only when a stop is requested on the
        // token.
        cv.wait(lock, stop, [] { return false; });
        cancelled->set_value();
        // Hands over a valid corpus after the cancellation. The version and backup checked below
        // show that such a late answer is not installed.
        return dumpJson(makeCorpus());
    };

    // The limit is 20 ms, and the call must return with the timeout message although the loader
    // has produced nothing.
    EXPECT_EQ(failureOf([&] { seed(hanging, kNew, 20); }), "Download del corpus scaduto.");
    // Not a timing check: the wait only keeps a broken cancellation from hanging the run.
    EXPECT_EQ(seen.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(get(kSeedVersionKey), kOld);
    EXPECT_FALSE(store.get(kBackupKey));
}

// The check must read what the file holds: here SQLite itself changes the text on its way in.
TEST_F(Seeding, ABackupThatDoesNotReadBackFromTheFileStopsTheUpdate)
{
    const Json old = storedForm(makeCorpus());
    // Also removes any backup row, so the store's next write of that key is an insert, which is
    // what the trigger created below reacts to.
    installOld(old);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(pathToUtf8(dir.path() / kStoreFileName).c_str(), &db), SQLITE_OK);
    // The trigger is part of the database schema, so it acts on the store's own connection too.
    // Right after the backup is inserted, its value becomes "{}", and a check against the text in
    // memory would not notice.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER mangle AFTER INSERT ON nomeva_store "
                           "WHEN new.key = 'pre_content_update_backup_v1' BEGIN "
                           "UPDATE nomeva_store SET value = '{}' WHERE key = new.key; END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    EXPECT_EQ(failureOf([&] { seed(makeCorpus()); }), "Verifica del backup non riuscita: aggiornamento annullato.");
    EXPECT_EQ(get(kCorpusKey), old);
    EXPECT_EQ(get(kSeedVersionKey), kOld);
}

// An entry belongs to the application when its key starts with "nomeva-" or "nomeva_", in lower
// case. "nomeva" alone and "nomevaTheme" lack the separator and are left out. A null store gives
// an empty object, just like an empty one.
TEST(SnapshotPreferences, CopiesOnlyTheApplicationsOwnEntries)
{
    PreferenceStore preferences;
    preferences.set("altro", "1");
    preferences.set("nomeva-theme", "dark");
    preferences.set("nomevaTheme", "x");
    preferences.set("Nomeva-theme", "y");
    preferences.set("nomeva_zoom", "2");
    preferences.set("nomeva", "z");
    EXPECT_EQ(dumpJson(snapshotPreferences(&preferences)), R"({"nomeva-theme":"dark","nomeva_zoom":"2"})");
    EXPECT_EQ(dumpJson(snapshotPreferences(nullptr)), "{}");
    const PreferenceStore empty;
    EXPECT_EQ(dumpJson(snapshotPreferences(&empty)), "{}");
}

TEST_F(Seeding, InitInstallsTheShippedCorpusOnceAndSwallowsFailures)
{
    // A broken backup for this very update makes the shipped seeding fail; init must not.
    const Json broken = {{"formatVersion", 1}, {"sourceVersion", nullptr}, {"targetVersion", kCorpusVersion}};
    store.put(kBackupKey, broken);
    // The error is swallowed and no corpus is written. The direct call below, made on the same
    // state, shows the failure that init kept to itself.
    EXPECT_NO_THROW(data.init());
    EXPECT_FALSE(store.get(kCorpusKey));
    EXPECT_EQ(failureOf([&] { seedShippedCorpus(data); }), "Backup precedente non valido.");

    // With the obstacle gone, another init on the same service installs the corpus, so an earlier
    // failure doesn't stop later attempts.
    store.remove(kBackupKey);
    data.init();
    const auto words = data.getAllWords();
    ASSERT_EQ(words->size(), kCorpusWordCount);
    for (const auto& word : *words)
        EXPECT_TRUE(word["image_path"].get<std::string>().starts_with("./images/stimuli-v3/")) << word["id"];
    EXPECT_EQ(get(kSeedVersionKey), kCorpusVersion);
    EXPECT_TRUE(get(kBackupKey)["previousCorpus"].is_null());

    // Watches from the installed state on: neither a direct seeding nor another init may commit
    // again.
    const WriteWatch watch(store.file());
    EXPECT_FALSE(seedShippedCorpus(data));
    data.init();
    EXPECT_FALSE(watch.storeWrote());
}

} // namespace
} // namespace nomeva
