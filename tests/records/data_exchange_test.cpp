/*
 * Tests the way of a user's data out of the application and back: the JSON bundle, its text form,
 * the CSV of sessions, and the import with its parser and file reader. Most tests fill the store
 * through the data service, export or import, and compare a text snapshot of the store before and
 * after. The import rules checked are that known sessions are not added twice, that invalid
 * entries are counted and skipped, and that a refused file changes nothing. The last test repeats
 * those checks with thousands of altered bundles.
 */
#include "store_fixture.h"

#include "common/json.h"
#include "common/time.h"
#include "common/time_zone.h"
#include "records/data_exchange.h"
#include "records/store_error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace nomeva {
namespace {

using testing::StoreTest;
using testing::TempDir;

// A null id leaves the member out, which gives the id-less sessions that some import cases need.
// The remaining values are constant, with 300 seconds and 2 cues, so expected totals can be worked
// out by hand.
Json session(const char* id, const char* type, const char* startedAt, const char* endedAt, Json responses = Json::array())
{
    Json s = Json::object();
    if (id)
        s["id"] = id;
    s["type"] = type;
    s["startedAt"] = startedAt;
    s["endedAt"] = endedAt;
    s["durationSeconds"] = 300;
    s["totalCues"] = 2;
    s["responses"] = std::move(responses);
    return s;
}

Json response(bool correct, bool skipped = false, bool near = false)
{
    return Json{{"itemId", 7}, {"isCorrect", correct}, {"skipped", skipped}, {"nearMatch", near}, {"cuesUsed", 1}};
}

// Everything an import may touch, read through the data service.
std::string snapshot(DataService& data)
{
    // Listing the store's keys along with the contents also reveals a key that was created or
    // removed without touching the profile or the sessions.
    const auto profile = data.getUserProfile();
    std::string keys;
    for (const auto& key : data.store().keys())
        keys += key + ",";
    return keys + "|" + (profile ? dumpJson(*profile) : "none") + "|" + dumpJson(*data.getSessions());
}

// Lets two bundles be compared without one member, mainly the export time, which differs between
// exports. The argument stays unchanged.
std::string bundleWithout(const Json& bundle, const char* key)
{
    Json copy = bundle;
    copy.erase(key);
    return dumpJson(copy);
}

class DataExchange : public StoreTest {
protected:
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};

    // Three sessions of 300 seconds with 3, 2 and 0 responses, of which 4 in total are correct.
    // The summary expected below follows from this: 5 items, 80 percent accuracy and 15 minutes.
    void fillFixture()
    {
        data.saveUserProfile(Json{{"name", "Anna"}, {"weeklyGoalSessions", 5}, {"note", "caffè, più tardi"}});
        data.saveSession(session("1781000000000", "naming", "2026-06-09T08:00:00.000Z", "2026-06-09T08:05:00.000Z",
                                 {response(true), response(false, true), response(true, false, true)}));
        data.saveSession(session("1781100000000", "reading", "2026-06-10T08:00:00.000Z", "2026-06-10T08:06:00.000Z",
                                 {response(true), response(true)}));
        // A numeric id and members unknown to the application check that such data survives export
        // and import unchanged.
        Json numericId = session(nullptr, "writing", "2026-06-11T08:00:00.000Z", "2026-06-11T08:04:00.000Z");
        numericId["id"] = 1781200000000LL;
        numericId["extra"] = {{"kept", true}, {"ratio", 2.5}};
        data.saveSession(numericId);
    }
};

TEST_F(DataExchange, BundleCarriesTheDocumentedMembersInOrderAndSessionsNewestFirst)
{
    fillFixture();
    const Json bundle = getExportBundle(data);
    std::vector<std::string> keys;
    for (const auto& [key, value] : bundle.items())
        keys.push_back(key);
    const std::vector<std::string> expected{
        "exportedAt",   "app",           "profile",         "summary",         "weeklyProgress",
        "continuity",   "recommendation", "microPath",      "baselineProfile", "severityProfile",
        "communicationSignals", "assistedReading", "errorDiary", "dosageInsight", "patterns",
        "caregiver",    "content",       "typeSummaries",   "sessions"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(bundle["exportedAt"], "2026-06-15T14:04:05.123Z");
    EXPECT_EQ(dumpJson(bundle["app"]), R"({"name":"Nomeva","distribution":"PWA local-first"})");
    EXPECT_EQ(bundle["profile"]["name"], "Anna");
    EXPECT_EQ(dumpJson(bundle["summary"]), R"({"totalSessions":3,"totalItems":5,"averageAccuracy":80,"totalMinutes":15})");
    ASSERT_EQ(bundle["sessions"].size(), 3u);
    // The fixture saves in ascending date order, so finding "writing" first shows that the bundle
    // turns the order round.
    EXPECT_EQ(bundle["sessions"][0]["type"], "writing");
    EXPECT_EQ(bundle["sessions"][2]["type"], "naming");
}

TEST_F(DataExchange, JsonTextIsIndentedUtf8WithWholeNumbersAndNoFinalLineEnd)
{
    data.saveUserProfile(Json{{"name", "Niccolò"}});
    Json s = session("1", "naming", "2026-06-09T08:00:00.000Z", "2026-06-09T08:05:00.000Z");
    // A whole number held as a floating-point value must be written as 3, without a decimal part.
    s["durationSeconds"] = 3.0;
    s["score"] = 0.1;
    data.saveSession(s);
    const std::string text = exportBundleText(getExportBundle(data));
    EXPECT_EQ(text.rfind("{\n  \"exportedAt\": ", 0), 0u);
    EXPECT_NE(text.find("\"name\": \"Niccolò\""), std::string::npos);
    EXPECT_NE(text.find("\"durationSeconds\": 3,"), std::string::npos);
    // The score was added last, so a line end and not a comma follows it.
    EXPECT_NE(text.find("\"score\": 0.1\n"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(DataExchange, TheExportFileIsTheBundleWrittenWhole)
{
    // Both sides read the same fixed clock, so even the export times agree and the texts can be
    // compared in full. This first comparison covers the empty store.
    EXPECT_EQ(exportJsonText(data), exportBundleText(getExportBundle(data)));
    fillFixture();
    Json odd = session("7", "sfa", "2026-06-12T08:00:00.000Z", "2026-06-12T08:01:00.000Z");
    odd["durationSeconds"] = 60.0;
    // Empty containers and an escaped line break are where a separate writer would most easily
    // depart from the indented form. The empty session saved next covers a record without any of
    // the usual members.
    odd["nested"] = {{"empty", Json::object()}, {"list", Json::array()}, {"text", "riga\nnuova"}};
    data.saveSession(odd);
    data.saveSession(Json::object());
    const std::string text = exportJsonText(data);
    EXPECT_EQ(text, exportBundleText(getExportBundle(data)));
    EXPECT_NE(text.find("\"durationSeconds\": 60,"), std::string::npos);
}

TEST_F(DataExchange, FileNamesUseTheLocalDatePadded)
{
    // 00:30 on 5 March in Rome is still 4 March in UTC.
    const TimeMs at = *parseIsoTime("2026-03-04T23:30:00Z");
    EXPECT_EQ(exportJsonFileName(at), "nomeva-export-2026-03-05.json");
    EXPECT_EQ(exportCsvFileName(at), "nomeva-sessioni-2026-03-05.csv");
}

TEST_F(DataExchange, CsvOfAnEmptyStoreIsTheHeaderAlone)
{
    // There is no line end after the header, in keeping with the rows, which are separated and not
    // terminated by one.
    EXPECT_EQ(getSessionsCsv(data), R"("session_id","type","started_at","ended_at","duration_seconds","total_items",)"
                                    R"("correct_items","accuracy_percent","total_cues","skipped_items","near_matches")");
}

// Text starting with =, +, -, @, a tab or a carriage return gets an apostrophe in front, because a
// spreadsheet could take it for a formula. Quotes are doubled, so na,m"e is written as "na,m""e".
TEST_F(DataExchange, CsvRowsQuoteEscapeAndNeutraliseFormulaCells)
{
    struct Case {
        Json session;
        const char* row;
    };
    // Three responses, two of them correct, one skipped and one near, fill the last columns with
    // different counts. The cue total of 1e21 must be written out in digits, not in exponent form.
    Json numbers = session("5", "naming", "a", "b", {response(true), response(false, true), response(true, false, true)});
    numbers["durationSeconds"] = 12.5;
    numbers["totalCues"] = 1e21;
    // A number serves as an id and is written as 42, but an array as type gives an empty cell. The
    // text "=1+1" as duration and the text "x" as responses both give 0.
    Json wrongTypes = Json{{"id", 42}, {"type", Json::array()}, {"durationSeconds", "=1+1"}, {"responses", "x"}};
    const Case cases[] = {
        {session("1", "na,m\"e", "s", "e"), R"("1","na,m""e","s","e","300","0","0","0","2","0","0")"},
        {session("=HYPERLINK(1)", "+x", "-1", "@y"), R"x("'=HYPERLINK(1)","'+x","'-1","'@y","300","0","0","0","2","0","0")x"},
        {session("\tid", "\rtype", "ok", "ok"), "\"'\tid\",\"'\rtype\",\"ok\",\"ok\",\"300\",\"0\",\"0\",\"0\",\"2\",\"0\",\"0\""},
        // Two of three correct: 66.67 rounds to 67.
        {numbers, R"("5","naming","a","b","12.5","3","2","67","1000000000000000000000","1","1")"},
        // Members of the wrong type read as missing; a number-like text is never a number here.
        {wrongTypes, R"("42","","","","0","0","0","0","0","0","0")"},
    };
    for (const auto& c : cases) {
        const std::string csv = sessionsCsv(Json::array({c.session}));
        // Takes what follows the first line break, which is the header's, so the comparison also
        // shows that the single row has no line end after it.
        EXPECT_EQ(csv.substr(csv.find('\n') + 1), c.row) << dumpJson(c.session);
    }
}

TEST_F(DataExchange, RoundTripIntoAnEmptyStoreGivesTheSameBundleAndASecondImportAddsNothing)
{
    fillFixture();
    const Json first = getExportBundle(data);
    const std::string text = exportBundleText(first);

    // Declared before the store and the preferences, so the directory outlives the objects that
    // keep files in it.
    TempDir otherDir;
    LocalStore otherStore(otherDir.path() / kStoreFileName);
    PreferenceStore otherPreferences(otherDir.path() / kPreferencesFileName);
    // One minute later than the exporting side, so the export time is bound to differ while the
    // week and day counts stay the same.
    FixedClock later(clock.nowMs() + 60'000);
    DataService other(otherStore, otherPreferences, later);

    const ImportResult result = importBundle(other, parseBundleText(text));
    EXPECT_TRUE(result.profileImported);
    EXPECT_EQ(result.sessionsImported, 3);
    EXPECT_EQ(result.sessionsDuplicate, 0);
    const Json second = getExportBundle(other);
    EXPECT_NE(second["exportedAt"], first["exportedAt"]);
    EXPECT_EQ(bundleWithout(second, "exportedAt"), bundleWithout(first, "exportedAt"));

    const std::string before = snapshot(other);
    // The profile is reported as imported again although it is equal, while all 3 sessions are
    // recognised as present and the snapshot stays the same.
    const ImportResult again = importBundle(other, parseBundleText(text));
    EXPECT_EQ(importStatusText(again), "Import completato: profilo importato, 0 sessioni nuove, 3 già presenti.");
    EXPECT_EQ(snapshot(other), before);
}

TEST_F(DataExchange, NewSessionsFollowTheStoredOnesNewestFirstInFileOrder)
{
    data.saveSession(session("1", "naming", "2026-06-01T08:00:00.000Z", "2026-06-01T08:05:00.000Z"));
    data.saveSession(session("3", "naming", "2026-06-03T08:00:00.000Z", "2026-06-03T08:05:00.000Z"));
    data.saveSession(session("2", "naming", "2026-06-02T08:00:00.000Z", "2026-06-02T08:05:00.000Z"));
    Json file = {{"app", {{"name", "Nomeva"}}},
                 {"sessions",
                  {session("9", "reading", "2026-05-01T08:00:00.000Z", "2026-05-01T08:05:00.000Z"),
                   session("8", "reading", "2026-06-20T08:00:00.000Z", "2026-06-20T08:05:00.000Z")}}};
    const ImportResult result = importBundle(data, file);
    EXPECT_EQ(importStatusText(result), "Import completato: profilo non presente, 2 sessioni nuove, 0 già presenti.");
    std::string storedIds;
    // Reads the stored list itself, because getSessions sorts what it returns and would hide where
    // the import put the new entries.
    store.transact([&](StoreTransaction& tx) {
        for (const auto& s : tx.readList(kSessionsKey))
            storedIds += s["id"].get<std::string>();
    });
    // The stored sessions 3, 2 and 1 come first, newest at the front although they were saved in
    // another order. The imported 9 and 8 follow in file order, even though 8 is the most recent
    // of them all.
    EXPECT_EQ(storedIds, "32198");
    std::string orderedIds;
    for (const auto& s : *data.getSessions())
        orderedIds += s["id"].get<std::string>();
    // By date the same five sessions give 8 from 20 June, then 3, 2 and 1, and last 9 from May.
    EXPECT_EQ(orderedIds, "83219");
}

// Ids match by their text form, so 123, "123" and 123.0 are one session. Without an id the content
// decides: two equal records are one, while a different end time makes another.
TEST_F(DataExchange, SessionsAreDeduplicatedInsideTheFileAndAgainstTheStore)
{
    data.saveSession(session("a", "naming", "2026-06-01T08:00:00.000Z", "2026-06-01T08:05:00.000Z"));
    Json numeric = session(nullptr, "naming", "2026-06-02T08:00:00.000Z", "2026-06-02T08:05:00.000Z");
    numeric["id"] = 123;
    Json whole = numeric;
    whole["id"] = 123.0;
    whole["type"] = "other copy";
    const Json idless = session(nullptr, "sfa", "2026-06-03T08:00:00.000Z", "2026-06-03T08:05:00.000Z");
    Json otherIdless = idless;
    otherIdless["endedAt"] = "2026-06-03T08:09:00.000Z";
    // Of the ten entries, 3 are new (123 and the two distinct id-less ones), 4 are duplicates
    // ("123", 123.0, "a" and the repeated id-less one) and 3 are not objects. Together with the
    // stored "a" this leaves 4 sessions.
    const Json file = {{"app", {{"name", "Nomeva"}}},
                       {"sessions",
                        {numeric, session("123", "reading", "x", "y"), whole, 5, "text", nullptr,
                         session("a", "naming", "z", "z"), idless, idless, otherIdless}}};

    const std::string before = snapshot(data);
    const ImportResult result = importBundle(data, file);
    EXPECT_EQ(dumpJson(importResultJson(result)),
              R"({"profileImported":false,"sessionsImported":3,"sessionsDuplicate":4,"sessionsSkipped":3})");
    EXPECT_EQ(importStatusText(result),
              "Import completato: profilo non presente, 3 sessioni nuove, 4 già presenti. 3 elementi non validi ignorati.");
    const auto sessions = data.getSessions();
    ASSERT_EQ(sessions->size(), 4u);
    // The first occurrence of 123 is the one kept, with its number id as it was.
    bool found = false;
    for (const auto& s : *sessions)
        if (s.contains("id") && s["id"] == 123) {
            found = true;
            EXPECT_EQ(s["type"], "naming");
        }
    EXPECT_TRUE(found);
    // Id-less sessions are stored without one, and a second import adds nothing.
    std::size_t withoutId = 0;
    for (const auto& s : *sessions)
        withoutId += s.contains("id") ? 0 : 1;
    EXPECT_EQ(withoutId, 2u);
    const std::string after = snapshot(data);
    EXPECT_NE(after, before);
    const ImportResult again = importBundle(data, file);
    EXPECT_EQ(again.sessionsImported, 0);
    // All 7 entries that are objects now match something stored, so the earlier 3 new ones join
    // the 4 duplicates.
    EXPECT_EQ(again.sessionsDuplicate, 7);
    EXPECT_EQ(snapshot(data), after);
}

TEST_F(DataExchange, HostileFilesAreRefusedAndChangeNothing)
{
    fillFixture();
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // Deep nesting must be refused wherever it sits, so here 70 levels hide inside the profile of
    // an otherwise acceptable bundle.
    std::string deepInProfile = R"({"app":{"name":"Nomeva"},"profile":{"a":)" + std::string(70, '[')
        + std::string(70, ']') + "}}";
    std::string huge = R"({"app":{"name":"Nomeva"},"profile":{"pad":")";
    // The padding alone reaches the limit, so the text as a whole is certain to exceed it.
    huge += std::string(kMaxImportBytes, 'x') + "\"}}";
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string invalid = kInvalidDataMessage;
    const std::string notOurs = kNotNomevaMessage;
    // Three kinds of refusal are told apart. Unreadable text gives a line and column, for example
    // column 2 for "nope", where the second letter no longer fits "null". A readable value that is
    // neither object nor array is invalid. An object or array without the exact, case-sensitive
    // application name is not ours.
    const Case cases[] = {
        {deep, invalid},
        {deepInProfile, invalid},
        {huge, invalid},
        {"nope", "Il file non è un JSON leggibile (riga 1, colonna 2)."},
        {"{\n  \"app\": {\"name\": \"Nomeva\"},\n  \"profile\": {\"name\": \"\xff\"}\n}",
         "Il file non è un JSON leggibile (riga 3, colonna 24)."},
        {"", "Il file non è un JSON leggibile (riga 1, colonna 1)."},
        {"null", invalid},
        {"42", invalid},
        {"\"Nomeva\"", invalid},
        {"[]", notOurs},
        {R"([{"app":{"name":"Nomeva"}}])", notOurs},
        {R"({"app":{"name":"nomeva"},"profile":{}})", notOurs},
        {R"({"app":"Nomeva"})", notOurs},
        {R"({"app":{"name":["Nomeva"]}})", notOurs},
        {R"({"profile":{"name":"x"}})", notOurs},
        {R"({"app":{"name":"Nomeva"},"profile":[]})", invalid},
        {R"({"app":{"name":"Nomeva"},"profile":"Anna"})", invalid},
        {R"({"app":{"name":"Nomeva"},"profile":0})", invalid},
        // A valid profile next to broken sessions is not saved either.
        {R"({"app":{"name":"Nomeva"},"profile":{"name":"Bea"},"sessions":{"id":"1"}})", invalid},
        {R"({"app":{"name":"Nomeva"},"profile":{"name":"Bea"},"sessions":"1"})", invalid},
        {R"({"app":{"name":"Nomeva"},"profile":{"name":"Bea"},"sessions":true})", invalid},
    };
    const std::string before = snapshot(data);
    for (const auto& c : cases) {
        // Just ImportError is caught; another exception type would leave the loop and fail the
        // test. The snapshot is compared outside the try block, so it is checked for every row.
        try {
            importBundle(data, parseBundleText(c.text));
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 80);
        } catch (const ImportError& e) {
            EXPECT_EQ(e.what(), c.message) << c.text.substr(0, 80);
        }
        EXPECT_EQ(snapshot(data), before) << c.text.substr(0, 80);
    }
}

// A null profile or session list counts as absent, unlike the 0 or true refused in the test above,
// and an empty list simply adds nothing.
TEST_F(DataExchange, ANearlyEmptyBundleReportsNothingAndChangesNothing)
{
    fillFixture();
    const std::string before = snapshot(data);
    for (const char* text : {R"({"app":{"name":"Nomeva"},"sessions":[]})", R"({"app":{"name":"Nomeva"},"profile":null,"sessions":null})"}) {
        const ImportResult result = importBundle(data, parseBundleText(text));
        EXPECT_EQ(importStatusText(result), "Import completato: profilo non presente, 0 sessioni nuove, 0 già presenti.");
        EXPECT_EQ(snapshot(data), before);
    }
}

TEST_F(DataExchange, FilesAreReadWithinTheBound)
{
    const auto big = dir.path() / "big.json";
    { std::ofstream(big) << "{}"; }
    // Sparse: the bound is checked before a byte is read.
    std::filesystem::resize_file(big, kMaxImportBytes + 1);
    // The inner handler checks the message and throws the error on, so that the macro can still
    // check its type.
    EXPECT_THROW(
        {
            try {
                readBundleFile(big);
            } catch (const ImportError& e) {
                EXPECT_STREQ(e.what(), kInvalidDataMessage);
                throw;
            }
        },
        ImportError);
    EXPECT_THROW(readBundleFile(dir.path() / "missing.json"), ImportError);
    // A directory exists but can't be read as a file, and it has to give the same error type as a
    // missing path.
    EXPECT_THROW(readBundleFile(dir.path()), ImportError);

    // The file starts with a UTF-8 byte order mark, which some editors write; the reader has to
    // accept it although it isn't part of the JSON.
    const auto good = dir.path() / "good.json";
    { std::ofstream(good) << "\xEF\xBB\xBF" << R"({"app":{"name":"Nomeva"},"profile":{"name":"Carla"}})"; }
    EXPECT_TRUE(importBundle(data, readBundleFile(good)).profileImported);
    EXPECT_EQ(data.getUserProfile()->at("name"), "Carla");
}

// Random mutations of a real bundle, byte-wise and structural, through the parser and the
// import: only ImportError may come out, a refused import changes nothing, and an accepted
// one adds exactly the sessions it reports.
TEST_F(DataExchange, MutatedBundlesNeverCrashOrChangeTheStoreWhenRefused)
{
    fillFixture();
    const Json bundle = getExportBundle(data);
    const std::string seed = dumpJson(bundle);
    // A fixed seed makes a run repeatable with the same standard library, so an input that fails
    // can be produced again.
    std::mt19937 random(20261216);
    // Gives an index from 0 to n - 1, so n must not be 0. The seed text is far longer than the few
    // characters that the edits below can remove.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // Mixes JSON punctuation, digits and the letters of its keywords with bytes that break UTF-8
    // when they stand alone, so edits often stay close to valid text.
    const std::string alphabet = "{}[]\",:0123456789-.eEtrufalsn \\\xff\xc3\xa8";
    const Json values[] = {nullptr, 0, -1.5, "", "Nomeva", Json::array(), Json::object(), Json::array({1, "x", nullptr}),
                           true};
    const char* members[] = {"app", "profile", "sessions", "id", "type", "startedAt", "endedAt", "name", "responses"};

    // Bounds the time on slow builds. The loop may then stop before 10000 inputs, which is why the
    // check at the end asks only for more than 100.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int inputs = 0;
    int accepted = 0;
    for (; inputs < 10000 && std::chrono::steady_clock::now() < deadline; ++inputs) {
        std::string text;
        if (inputs % 2 == 0) {
            text = seed;
            // One to four edits in a row: overwrite a byte, insert one, erase up to 8, or copy a
            // piece of up to 40 bytes to another place. The copy can duplicate members or cut
            // through nested values.
            for (int edits = 1 + static_cast<int>(pick(4)); edits > 0; --edits) {
                const std::size_t at = pick(text.size());
                switch (pick(4)) {
                case 0: text[at] = alphabet[pick(alphabet.size())]; break;
                case 1: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
                case 2: text.erase(at, 1 + pick(8)); break;
                default: text.insert(at, text.substr(pick(text.size()), 1 + pick(40))); break;
                }
            }
        } else {
            // Wrong types at each level: the bundle, its members, the sessions and their members.
            Json doc = bundle;
            Json* target = &doc;
            // About two of three structural inputs aim at a single session, and half of those
            // replace it whole. The others keep the bundle itself as the target.
            if (pick(3) > 0 && !doc["sessions"].empty()) {
                target = &doc["sessions"][pick(doc["sessions"].size())];
                if (pick(2) == 0)
                    *target = values[pick(std::size(values))];
            }
            // A target that was just replaced by a plain value or a list has no members to set,
            // and assigning one by name would throw inside the test itself.
            if (target->is_object())
                (*target)[members[pick(std::size(members))]] = values[pick(std::size(values))];
            // Done last, because replacing the document leaves the target pointer without a valid
            // object to point at.
            if (pick(10) == 0)
                doc = values[pick(std::size(values))];
            text = dumpJson(doc);
        }
        // Taken anew for each input, since accepted imports change the store and later inputs run
        // against what they left behind.
        const std::string before = snapshot(data);
        const std::size_t sessionsBefore = data.getSessions()->size();
        try {
            const ImportResult result = importBundle(data, parseBundleText(text));
            ++accepted;
            // The growth must equal the reported number, so a session dropped or added without
            // being counted fails here.
            EXPECT_EQ(data.getSessions()->size(), sessionsBefore + static_cast<std::size_t>(result.sessionsImported));
        } catch (const ImportError&) {
            EXPECT_EQ(snapshot(data), before);
        }
    }
    std::cout << "[ fuzz     ] " << inputs << " inputs, " << accepted << " accepted\n";
    EXPECT_GT(inputs, 100);
}

} // namespace
} // namespace nomeva
