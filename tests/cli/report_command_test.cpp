/*
 * Drives the report command from an imported bundle to the finished HTML and PDF files, and checks
 * its answer when the target cannot be written. The JSON on standard output is compared with fixed
 * names and counts, then the files themselves are read back. Clock and zone are fixed because
 * dates appear in the file name and in the text.
 */
#include "cli_fixture.h"

#include "common/time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace nomeva::cli {
namespace {

class ReportCommand : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        // 00:30 on 5 March in Rome, still 4 March in UTC.
        globalOptions_ = {"--now", "2026-03-04T23:30:00Z"};
    }
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    // Binary mode keeps the PDF bytes as they are on every platform. A file that cannot be opened
    // gives an empty string, so a missing report fails the comparisons that follow.
    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ReportCommand, WritesBothFormsAndNamesTheSectionsAndPages)
{
    const auto bundle = dir_ / "in.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // bundle before import reads it.
    std::ofstream(bundle) << R"({"app":{"name":"Nomeva"},"profile":{"name":"Anna"},"sessions":[{"id":"1","type":"naming",)"
                             R"("endedAt":"2026-03-01T08:05:00.000Z","responses":[{"isCorrect":true}]}]})";
    const auto imported = run({"import", bundle.string()});
    ASSERT_EQ(imported.code, 0) << imported.err;

    const auto html = dir_ / "report.html";
    const auto pdf = dir_ / "report.pdf";
    const auto result = run({"report", "--html", html.string(), "--pdf", pdf.string()});
    ASSERT_EQ(result.code, 0) << result.err;
    const Json out = Json::parse(result.out);
    EXPECT_EQ(out["fileName"], "nomeva-report-2026-03-05.pdf");
    EXPECT_EQ(out["pages"], 1);
    EXPECT_EQ(out["sections"].front(), "Sintesi orientativa");
    EXPECT_EQ(out["pdfSections"], Json::parse(R"(["Profilo","Riassunto","Andamento per tipo","Sessioni recenti","Note osservative"])"));
    EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");
    const std::string document = readFile(html);
    EXPECT_NE(document.find("Generato il 5 mar 2026, 00:30"), std::string::npos);
    // The stored end is 08:05 UTC; in March, before the change to summer time, Rome is one hour
    // ahead, hence 09:05.
    EXPECT_NE(document.find("Denominazione il 1 mar 2026, 09:05."), std::string::npos);
}

TEST_F(ReportCommand, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing)
{
    // The parent directory does not exist, and the last check makes sure the command did not
    // create it on the way to failing.
    const auto pdf = dir_ / "missing" / "report.pdf";
    const auto result = run({"report", "--pdf", pdf.string()});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err.rfind("Errore nel report: ", 0), 0u) << result.err;
    EXPECT_TRUE(result.out.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

} // namespace
} // namespace nomeva::cli
