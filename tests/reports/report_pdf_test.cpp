/*
 * Builds reports from small JSON bundles, writes them to a temporary PDF and reads that back with
 * the poppler command-line tools. What the builder says about its pages and sections is compared
 * with what the tools find. The fixture holds one path per test, and text(), pages() and
 * quotedFile() refer to whatever write() last put there, so write() comes first. Dates are checked
 * in Rome time against one fixed moment.
 */
#include "reports/report_pdf.h"

#include "common/assets.h"
#include "common/time.h"

#include "report_fixture.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace nomeva {
namespace {

using testing_reports::count;

// Reads the PDF back with poppler, as a person opening the file would see it.
class ReportPdfTest : public testing_reports::RomeTimeTest {
protected:
    // The file takes the running test's name, so tests of this fixture do not share one. On
    // Windows an empty host name means poppler cannot be reached, and skipping here keeps the test
    // body from running.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        file_ = std::filesystem::temp_directory_path() / ("nomeva-report-" + std::string(info->name()) + ".pdf");
#ifdef _WIN32
        if (hostName(file_).empty())
            GTEST_SKIP() << "Poppler is reached only under Wine, as a program of the build host";
#endif
    }
    void TearDown() override
    {
        std::filesystem::remove(file_);
    }

    void write(const ReportPdf& pdf)
    {
        // The stream is a temporary, closed at the end of this statement and so before a tool
        // opens the file. Binary mode keeps Windows from rewriting line ends, which would shift
        // the byte offsets a PDF relies on.
        std::ofstream(file_, std::ios::binary) << pdf.bytes;
    }
#ifdef _WIN32
    // Poppler is a program of the build host: under Wine it runs as a Unix process (through
    // /bin/sh, on the file's Unix name). Wine gives such a process no pipe and no handle to
    // wait on, so its output lands in a file renamed into place when complete.
    static std::string hostName(const std::filesystem::path& path)
    {
        using UnixName = char*(CDECL*)(const wchar_t*);
        // Looked up at run time because only Wine's kernel32 exports it; on plain Windows the
        // pointer is null.
        const auto unixName = reinterpret_cast<UnixName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
        if (!unixName)
            return {};
        char* name = unixName(std::filesystem::absolute(path).c_str());
        const std::string text = name ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    }
    // Returns an empty string if the process cannot start or its output never appears. The command
    // ends up inside sh -c "...", so it must hold no double quote.
    std::string capture(const std::string& command) const
    {
        // A name of its own per call: a late writer from an earlier call never answers this one.
        static int calls = 0;
        std::filesystem::path output = file_;
        output += "." + std::to_string(++calls) + ".txt";
        // The counter restarts with each run of the program; a file left by an earlier run would
        // end the wait below at once with old text.
        std::filesystem::remove(output);
        const std::string done = "'" + hostName(output) + "'";
        const std::string partial = "'" + hostName(output) + ".part'";
        std::wstring line = L"sh -c \"";
        // A semicolon, not &&, stands before mv, so a failing command still delivers its file and
        // ends the wait.
        for (const char c : command + " > " + partial + " 2>/dev/null; mv " + partial + " " + done)
            line += static_cast<wchar_t>(c);
        line += L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return {};
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // 3000 sleeps of 10 ms: gives up after about 30 seconds.
        for (int i = 0; i < 3000 && !std::filesystem::exists(output); ++i)
            Sleep(10);
        std::ifstream in(output, std::ios::binary);
        std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::filesystem::remove(output);
        return out;
    }
    std::string quotedFile() const { return "'" + hostName(file_) + "'"; }
#else
    // The exit status is dropped, so a tool that fails shows up as text missing from the result.
    static std::string capture(const std::string& command)
    {
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return out;
        std::array<char, 4096> buffer{};
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            out.append(buffer.data(), n);
        pclose(pipe);
        return out;
    }
    std::string quotedFile() const { return "'" + file_.string() + "'"; }
#endif
    // Page 0 means the whole document; text(2) adds "-f 2 -l 2". The closing dash sends the text
    // to standard output.
    std::string text(int page = 0) const
    {
        const std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
        return capture("pdftotext -enc UTF-8" + pages + " " + quotedFile() + " -");
    }
    int pages() const
    {
        const std::string info = capture("pdfinfo " + quotedFile());
        // Skips the 6 characters of "Pages:"; atoi then passes over the spaces before the number.
        // Without that line the result is -1, which matches no real count.
        const std::size_t at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }

    std::filesystem::path file_;
};

// In March Rome is one hour ahead of UTC, so the report must show 14:07.
const TimeMs kNow = *parseIsoTime("2026-03-05T13:07:00.000Z");

// Newest first: session 0 ends on 28 February and each next one a day earlier, so n must not
// exceed 28. Two of three answers are right, shown as 2/3 (67%).
Json sessions(int n)
{
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        char ended[40];
        std::snprintf(ended, sizeof ended, "2026-02-%02dT09:00:00.000Z", 28 - i);
        list.push_back({{"type", "reading"},
                        {"endedAt", ended},
                        {"durationSeconds", 45},
                        {"responses", {{{"isCorrect", true}}, {{"isCorrect", false}}, {{"isCorrect", true}}}}});
    }
    return list;
}

TEST(WinAnsi, CarriesItalianAndMarksEverythingElse)
{
    struct Case {
        const char* utf8;
        const char* winAnsi;
    };
    // A well-formed character outside the set gives one question mark whatever its length, four
    // bytes for the emoji, while the overlong pair gives one per byte. A tab becomes a space.
    for (const Case& c : {Case{"città è già", "citt\xE0 \xE8 gi\xE0"}, Case{"\u201Cpane\u201D \u20AC", "\x93pane\x94 \x80"},
                          Case{"ok \xE2\x9C\x93", "ok ?"}, Case{"\xF0\x9F\x98\x80", "?"},
                          Case{"a\xC3", "a?"},                  // cut short
                          Case{"\xC0\xAF", "??"},               // overlong
                          Case{"\xED\xA0\x80x", "?x"},          // a lone surrogate
                          Case{"a\tb\x01", "a b?"}}) {
        EXPECT_EQ(toWinAnsi(c.utf8), c.winAnsi) << c.utf8;
    }
}

TEST_F(ReportPdfTest, FullBundleHasItsSectionsAndAccentsOnOnePage)
{
    // Average accuracy and minutes per session are left out on purpose of the check: the report
    // must then print "n.d." and 20.
    const Json bundle{{"exportedAt", "2026-03-05T13:07:00.000Z"},
                      {"profile", {{"practiceProfile", "casa-bisogni"}, {"supportLevel", "caregiver"}}},
                      {"summary", {{"totalSessions", 6}, {"totalItems", 18}}},
                      {"weeklyProgress", {{"sessionsCompleted", 2}, {"sessionTarget", 3}}},
                      {"typeSummaries", {{{"type", "reading"}, {"recentAccuracy", 67}, {"totalSessions", 6}, {"averageCues", 0.5}}}},
                      {"patterns", {{"detail", "Più facile al mattino."}}},
                      {"sessions", sessions(6)}};
    const ReportPdf pdf = buildReportPdf(bundle, kNow);
    write(pdf);
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_EQ(pages(), 1);
    const std::string page = text();
    for (const char* expected :
         {"Report Nomeva", "Generato il 5 mar 2026, 14:07", "Profilo", "Modalità accesso: ", "Supporto: supporto con caregiver",
          "Minuti per sessione: 20", "Riassunto", "Accuratezza media: n.d.", "Settimana corrente: 2/3 sessioni (in corso)",
          "Andamento per tipo", "- Lettura: 67% accuratezza, 6 sessioni, 0.5 aiuti medi", "Sessioni recenti",
          "- 28 feb 2026, 10:00 | Lettura | 2/3 (67%) | 45 sec", "Note osservative", "Più facile al mattino.",
          "Nomeva è uno strumento di pratica linguistica autonoma."})
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    // All six sessions, each on its line.
    EXPECT_EQ(count(page, "| Lettura |"), 6u);
    EXPECT_EQ(pdf.sections, (std::vector<std::string>{"Profilo", "Riassunto", "Andamento per tipo", "Sessioni recenti",
                                                      "Note osservative"}));
}

TEST_F(ReportPdfTest, FreshInstallationHasNoSessionSectionAndUsesNowForTheDate)
{
    const ReportPdf pdf = buildReportPdf(Json{{"profile", Json::object()}, {"sessions", Json::array()}}, kNow);
    write(pdf);
    const std::string page = text();
    EXPECT_EQ(page.find("Sessioni recenti"), std::string::npos);
    EXPECT_EQ(page.find("Riassunto"), std::string::npos);
    EXPECT_NE(page.find("Generato il 5 mar 2026, 14:07"), std::string::npos);
    EXPECT_NE(page.find("Profilo pratica: "), std::string::npos);
}

TEST_F(ReportPdfTest, AChartPictureIsPlacedAndUnreadableBytesAreLeftOut)
{
    const auto picture = loadAsset("icon-192x192.png");
    // Must stop the test on failure, since picture is dereferenced next.
    ASSERT_TRUE(picture);
    write(buildReportPdf(Json::object(), kNow, picture->bytes));
    const std::string images = capture("pdfimages -list " + quotedFile());
    // The icon and the chart (here the icon again), each with its transparency mask.
    EXPECT_EQ(count(images, " smask "), 2u) << images;

    const ReportPdf broken = buildReportPdf(Json::object(), kNow, "not a picture");
    write(broken);
    EXPECT_EQ(pages(), 1);
    EXPECT_EQ(count(capture("pdfimages -list " + quotedFile()), " smask "), 1u);
    EXPECT_NE(text().find("Nomeva è uno strumento"), std::string::npos);
}

TEST_F(ReportPdfTest, TwelveSessionsListTheEightNewest)
{
    // The twelve run from 28 back to 17 February, so the eighth is the 21st and the ninth, the
    // 20th, must be missing.
    write(buildReportPdf(Json{{"sessions", sessions(12)}}, kNow));
    const std::string page = text();
    EXPECT_EQ(count(page, "| Lettura |"), 8u);
    EXPECT_NE(page.find("21 feb 2026"), std::string::npos);
    EXPECT_EQ(page.find("20 feb 2026"), std::string::npos);
}

TEST_F(ReportPdfTest, ALongParagraphContinuesOnTheNextPages)
{
    std::string detail;
    for (int i = 0; i < 900; ++i)
        detail += "parola" + std::to_string(i) + " ";
    // One word far wider than a line must break by characters, not run off the page.
    const std::string longWord(600, 'x');
    detail += longWord + " finegiù";
    const ReportPdf pdf = buildReportPdf(Json{{"patterns", {{"detail", detail}}}}, kNow);
    write(pdf);
    ASSERT_GE(pdf.pages, 2);
    EXPECT_EQ(pages(), pdf.pages);
    const std::string first = text(1);
    EXPECT_NE(first.find("parola0 "), std::string::npos);
    EXPECT_EQ(first.find("finegiù"), std::string::npos);
    EXPECT_NE(text(2).find("finegiù"), std::string::npos);
    EXPECT_NE(text(pdf.pages).find("Nomeva è uno strumento"), std::string::npos);
    // Every word is there once, across the pages.
    const std::string all = text();
    // The space or line end after the number keeps parola1 from also matching parola10.
    for (const int i : {0, 1, 450, 899}) {
        const std::string word = "parola" + std::to_string(i);
        EXPECT_EQ(count(all, word + " ") + count(all, word + "\n"), 1u) << i;
    }
    // The long word is split over lines, so find() cannot see it whole. Counting its letters shows
    // that all 600 survived, provided no other text in the report has an x.
    std::string joined;
    for (const char c : all)
        if (c == 'x')
            joined += c;
    EXPECT_EQ(joined.size(), longWord.size());
}

} // namespace
} // namespace nomeva
