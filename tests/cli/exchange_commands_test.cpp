/*
 * Checks import and export from the command line with the clock and time zone fixed, so that file
 * names and timestamps are predictable. A small bundle is imported into an empty data folder, and
 * later commands read back what it left: a second import finds nothing new, a refused one leaves
 * sessions and profile as they were, and exports print or write the same content. Import and
 * export problems end with code 1 and a prefixed message; an unknown export format ends with 2.
 */
#include "cli_fixture.h"
#include "host/cli/cli.h"

#include "common/json.h"
#include "common/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>

namespace nomeva::cli {
namespace {

class ExchangeCommands : public CliTest {
protected:
    // As a member it is in force from before SetUp until after TearDown, so every command in a
    // test sees Rome time.
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    void SetUp() override
    {
        // The base class has to create the data folder first. The options set next go in front of
        // the arguments of every later run.
        CliTest::SetUp();
        // 00:30 on 5 March in Rome, still 4 March in UTC.
        globalOptions_ = {"--now", "2026-03-04T23:30:00Z"};
    }
    std::filesystem::path writeFile(const std::string& name, const std::string& text)
    {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reads in binary so that the comparison with the printed text is byte for byte, with no line
    // ending conversion.
    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Four entries that each take a different path: a plain session, one whose id is a number, one
// whose id "2" equals that number as text, and a 7 that is no session at all. An import into an
// empty store thus gives two new, one duplicate and one skipped.
const char* const kBundle = R"({"app":{"name":"Nomeva"},"profile":{"name":"Anna"},"sessions":[
  {"id":"1","type":"naming","startedAt":"2026-03-01T08:00:00.000Z","endedAt":"2026-03-01T08:05:00.000Z","responses":[{"isCorrect":true}]},
  {"id":2,"type":"=cmd","startedAt":"2026-03-02T08:00:00.000Z","endedAt":"2026-03-02T08:05:00.000Z","responses":[]},
  {"id":"2","type":"reading"}, 7]})";

TEST_F(ExchangeCommands, ImportReportsNewAndPresentSessionsAndASecondRunAddsNothing)
{
    const auto file = writeFile("in.json", kBundle);
    const auto first = run({"import", file.string()});
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(dumpJson(Json::parse(first.out)),
              R"({"profileImported":true,"sessionsImported":2,"sessionsDuplicate":1,"sessionsSkipped":1,)"
              R"("status":"Import completato: profilo importato, 2 sessioni nuove, 1 già presenti. 1 elemento non valido ignorato."})");
    const auto second = run({"import", file.string()});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(Json::parse(second.out)["sessionsImported"], 0);
    // All three usable entries now count as duplicates: "1", 2 and "2". The store still holds two
    // sessions.
    EXPECT_EQ(Json::parse(second.out)["sessionsDuplicate"], 3);
    EXPECT_EQ(Json::parse(run({"sessions", "list"}).out).size(), 2u);
}

TEST_F(ExchangeCommands, RefusedImportsSayWhyOnStandardErrorAndChangeNothing)
{
    ASSERT_EQ(run({"import", writeFile("in.json", kBundle).string()}).code, 0);
    // The printed sessions and profile serve as a snapshot; the same two commands at the end must
    // give identical text.
    const std::string before = run({"sessions", "list"}).out + run({"profile", "show"}).out;
    struct Case {
        std::string text;
        std::string err;
    };
    // The cases separate three refusals: JSON of the wrong origin, JSON with unacceptable content,
    // and text that cannot be parsed. The 80 nested arrays are well-formed JSON yet fall in the
    // second group. The last text has seven characters, so the error is reported at column 8, just
    // past its end.
    const Case cases[] = {
        {"[1]", "Errore import: Il file non proviene da Nomeva.\n"},
        {R"({"app":{"name":"Nomeva"},"profile":{"name":"Bea"},"sessions":{}})", "Errore import: Il file non contiene dati validi.\n"},
        {std::string(80, '[') + std::string(80, ']'), "Errore import: Il file non contiene dati validi.\n"},
        {"{\"app\":", "Errore import: Il file non è un JSON leggibile (riga 1, colonna 8).\n"},
    };
    for (const auto& c : cases) {
        const auto r = run({"import", writeFile("bad.json", c.text).string()});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    const auto missing = run({"import", (dir_ / "none.json").string()});
    EXPECT_EQ(missing.code, 1);
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and leaves the rest of the message free.
    EXPECT_EQ(missing.err.rfind("Errore import: ", 0), 0u);
    EXPECT_EQ(run({"sessions", "list"}).out + run({"profile", "show"}).out, before);
}

TEST_F(ExchangeCommands, ExportPrintsOrWritesTheFilesNamedByTheLocalDate)
{
    ASSERT_EQ(run({"import", writeFile("in.json", kBundle).string()}).code, 0);

    const auto json = run({"export", "json"});
    ASSERT_EQ(json.code, 0) << json.err;
    const Json printed = Json::parse(json.out);
    EXPECT_EQ(printed["fileName"], "nomeva-export-2026-03-05.json");
    EXPECT_EQ(printed["mediaType"], "application/json;charset=utf-8");
    // The exported document is a string inside the printed object, so it has to be parsed a second
    // time.
    const Json bundle = Json::parse(printed["text"].get<std::string>());
    // The timestamp stays in UTC, on 4 March, while the file name uses the local date, 5 March.
    EXPECT_EQ(bundle["exportedAt"], "2026-03-04T23:30:00.000Z");
    EXPECT_EQ(bundle["sessions"].size(), 2u);
    // This form prints the document itself, without file name and media type around it.
    EXPECT_EQ(dumpJson(Json::parse(run({"export", "bundle"}).out)), dumpJson(bundle));

    const auto csv = run({"export", "csv"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    const Json csvPrinted = Json::parse(csv.out);
    EXPECT_EQ(csvPrinted["fileName"], "nomeva-sessioni-2026-03-05.csv");
    EXPECT_EQ(csvPrinted["mediaType"], "text/csv;charset=utf-8");
    const std::string csvText = csvPrinted["text"];
    // The numeric id comes out as "2". The type that starts with an equals sign gets a leading
    // apostrophe, which makes spreadsheets take the cell as text and not as a formula.
    EXPECT_NE(csvText.find(R"("2","'=cmd",)"), std::string::npos);

    const auto out = dir_ / "out";
    std::filesystem::create_directories(out);
    for (int round = 0; round < 2; ++round) { // the day's file is replaced
        const auto written = run({"export", "csv", "--out", out.string()});
        ASSERT_EQ(written.code, 0) << written.err;
        const Json result = Json::parse(written.out);
        EXPECT_EQ(result["fileName"], "nomeva-sessioni-2026-03-05.csv");
        EXPECT_EQ(result["path"], (out / "nomeva-sessioni-2026-03-05.csv").string());
        // The size is counted in bytes, as the string's own size is, so accented letters count
        // more than once.
        EXPECT_EQ(result["bytes"], csvText.size());
        EXPECT_EQ(result["status"], "Export CSV creato: nomeva-sessioni-2026-03-05.csv");
        EXPECT_EQ(readFile(out / "nomeva-sessioni-2026-03-05.csv"), csvText);
    }
    // After two rounds there must be exactly one entry, so no numbered copy or temporary file may
    // remain.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);

    const auto jsonWritten = run({"export", "json", "--out", out.string()});
    ASSERT_EQ(jsonWritten.code, 0) << jsonWritten.err;
    EXPECT_EQ(Json::parse(jsonWritten.out)["status"], "Export JSON creato: nomeva-export-2026-03-05.json");
    EXPECT_EQ(readFile(out / "nomeva-export-2026-03-05.json"), printed["text"].get<std::string>());

    // Neither folder of this path exists, and the command must report that instead of creating
    // them.
    const auto nowhere = run({"export", "json", "--out", (dir_ / "no" / "such").string()});
    EXPECT_EQ(nowhere.code, 1);
    EXPECT_EQ(nowhere.err.rfind("Errore export: ", 0), 0u);
    EXPECT_EQ(run({"export", "xml"}).code, 2);
}

} // namespace
} // namespace nomeva::cli
