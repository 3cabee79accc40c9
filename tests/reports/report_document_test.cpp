/*
 * Checks the HTML report built from a JSON bundle, and the small helpers that format text, times
 * and accuracy. Most tests pass a hand-made bundle to buildReportDocument and search the result
 * for exact Italian phrases or table cells, so a change of wording or markup in the report needs a
 * matching change here. Missing, mistyped and markup-filled members must all still give a readable
 * document. Tests that expect local times run on the Rome time fixture.
 */
#include "reports/report_document.h"

#include "reports/report_format.h"

#include "report_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace nomeva {
namespace {

using testing_reports::count;
class ReportDocumentTest : public testing_reports::RomeTimeTest {};

// Ends at 13:07 UTC, which the report shows as 14:07. That holds up to 28 March 2026; summer time
// begins on the 29th and would make it 15:07. The 75 seconds appear as 1 min 15 sec.
Json session(int day, Json responses = Json::array())
{
    char ended[40];
    std::snprintf(ended, sizeof ended, "2026-03-%02dT13:07:00.000Z", day);
    return {{"type", "naming"}, {"endedAt", ended}, {"durationSeconds", 75}, {"responses", std::move(responses)}};
}

TEST(ReportFormat, EscapeTextReplacesEveryMarkupCharacter)
{
    // Each character is replaced once: the ampersand of a new &lt; must not be escaped again into
    // &amp;lt;.
    EXPECT_EQ(escapeText(R"(<a href="x">Tom & 'Jerry'</a>)"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
    // Letters outside ASCII pass through unchanged.
    EXPECT_EQ(escapeText("città"), "città");
}

TEST_F(ReportDocumentTest, FormatDateTimeIsItalianLocalTimeOrNotAvailable)
{
    EXPECT_EQ(formatDateTime(std::optional<std::string_view>("2026-03-05T13:07:00.000Z")), "5 mar 2026, 14:07");
    // Summer time adds two hours, which carries the time past midnight into the next day and
    // month. An unreadable time and a missing one give the same text.
    EXPECT_EQ(formatDateTime(std::optional<std::string_view>("2026-08-31T22:30:00.000Z")), "1 set 2026, 00:30");
    EXPECT_EQ(formatDateTime(std::optional<std::string_view>("ieri")), "Non disponibile");
    EXPECT_EQ(formatDateTime(std::nullopt), "Non disponibile");
}

TEST(ReportFormat, SessionAccuracyRoundsHalvesUpAndIsNotAvailableWithoutResponses)
{
    // The text "true" is not the value true, so two of three count as correct: 66.7 rounds to 67.
    const Json twoOfThree{{"responses", {{{"isCorrect", true}}, {{"isCorrect", true}}, {{"isCorrect", "true"}}}}};
    EXPECT_EQ(sessionScore(twoOfThree).accuracy, "67%");
    // The seven plain numbers count as responses but never as correct ones, giving 1 of 8.
    const Json oneOfEight{{"responses", {{{"isCorrect", true}}, 1, 2, 3, 4, 5, 6, 7}}};
    EXPECT_EQ(sessionScore(oneOfEight).accuracy, "13%"); // 12.5 rounds up
    // Responses that are no array count as zero, and the accuracy is then a text instead of a
    // division by zero.
    const SessionScore none = sessionScore(Json{{"responses", "none"}});
    EXPECT_EQ(none.accuracy, "n.d.");
    EXPECT_EQ(none.responses, 0);
}

// Every place where a stored or imported text reaches the document.
TEST_F(ReportDocumentTest, HostileTextsAreShownLiterallyNeverAsMarkup)
{
    const std::string hostile = R"(<a href="http://x">A & B</a><script>alert('x')</script>)";
    const std::string escaped =
        "&lt;a href=&quot;http://x&quot;&gt;A &amp; B&lt;/a&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;";
    // A text member added to the report should be added here too, filled with the hostile text.
    // The two type summaries have different accuracies so that the comparison of channels, which
    // needs two of them, is also written.
    Json bundle{{"exportedAt", hostile},
                {"weeklyProgress", {{"sessionsCompleted", 1}, {"sessionTarget", 3}, {"status", hostile}}},
                {"content", {{"recommendedModule", {{"label", hostile}}}}},
                {"recommendation", {{"title", hostile}, {"focus", hostile}, {"timeHint", hostile}}},
                {"microPath", {{"label", hostile}, {"modules", {{{"label", hostile}}}}}},
                {"severityProfile",
                 {{"primaryDomain", {{"label", hostile}, {"reason", hostile}}},
                  {"domains", {{{"label", hostile}, {"bandLabel", hostile}, {"basedOn", hostile}, {"reason", hostile}}}}}},
                {"typeSummaries", {{{"type", hostile}, {"recentAccuracy", 80}, {"totalSessions", 1}},
                                   {{"type", "reading"}, {"recentAccuracy", 40}, {"totalSessions", 1}}}},
                {"communicationSignals", {{"topPhrase", hostile}, {"detail", hostile}}},
                {"errorDiary", {{"topTag", hostile}, {"items", {{{"tag", hostile}, {"count", 2}, {"trend", "in miglioramento"}}}}}},
                {"patterns", {{"headline", hostile}}},
                {"caregiver", {{"headline", hostile}, {"tips", {hostile}}}},
                {"dosageInsight", {{"cumulativeHours", 2}, {"headline", hostile}, {"insights", {{{"text", hostile}}}}}},
                {"sessions", {{{"type", hostile}, {"quickPhraseEvents", {{{"label", hostile}}}}}}}};
    const std::string html = buildReportDocument(bundle).html;
    // These searches rely on the report having no links or scripts of its own, so that a hit can
    // only come from the data. The escaped form still contains href=, but followed by &quot; and
    // not by a quotation mark.
    EXPECT_EQ(html.find("<a "), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("href=\""), std::string::npos);
    EXPECT_EQ(count(html, hostile), 0u);
    // Each of the places above shows the text, escaped.
    EXPECT_GE(count(html, escaped), 20u);
    // Pins one place exactly: the phrase stands inside its sentence, with the full stop directly
    // after the escaped text.
    EXPECT_NE(html.find("Segnale rapido più usato: " + escaped + "."), std::string::npos);
}

TEST_F(ReportDocumentTest, FreshInstallationShowsTheEmptyStates)
{
    const Json bundle{{"exportedAt", "2026-03-05T13:07:00.000Z"},
                      {"profile", {{"practiceProfile", "casa-bisogni"}, {"weeklyGoalSessions", 3}}},
                      {"sessions", Json::array()}};
    const ReportDocument document = buildReportDocument(bundle);
    const std::string& html = document.html;
    EXPECT_NE(html.find("<title>Report Nomeva</title>"), std::string::npos);
    EXPECT_NE(html.find("Generato il 5 mar 2026, 14:07"), std::string::npos);
    EXPECT_NE(html.find("Nessuna sessione completata finora."), std::string::npos);
    // The empty row must span the whole table: five cells, as in the rows for date, type,
    // accuracy, duration and cues.
    EXPECT_NE(html.find("<td colspan=\"5\">Nessuna sessione disponibile.</td>"), std::string::npos);
    EXPECT_NE(html.find("<td colspan=\"4\">Profilo di accesso interno non ancora disponibile.</td>"), std::string::npos);
    EXPECT_NE(html.find("I punti forti compariranno qui"), std::string::npos);
    // Sections with nothing to say are left out completely, heading included, while the tables
    // above stay and show a placeholder.
    for (const char* absent : {"Nota per il professionista", "Dosaggio e continuità", "Nota sui contenuti farmaco"})
        EXPECT_EQ(html.find(absent), std::string::npos) << absent;
    EXPECT_NE(html.find("<b>Profilo locale:</b> Casa e bisogni di base, canale di accesso"), std::string::npos);
    // This general sentence on medicines appears even without sessions, unlike the separate note
    // that is checked as absent above.
    EXPECT_NE(html.find("Ogni riferimento a farmaci o medicine"), std::string::npos);
    EXPECT_EQ(document.sections.front(), "Sintesi orientativa");
    EXPECT_EQ(document.sections.back(), "Sessioni recenti");
}

TEST_F(ReportDocumentTest, StableAndFragileChannelsFollowTheChannelScore)
{
    // A: 80 - 12 x 1 = 68; B: 60 - 0 = 60; C has no sessions and is left out.
    const Json bundle{{"typeSummaries",
                       {{{"type", "writing"}, {"recentAccuracy", 60}, {"averageCues", 0}, {"totalSessions", 2}},
                        {{"type", "naming"}, {"recentAccuracy", 80}, {"averageCues", 1}, {"totalSessions", 4}},
                        {{"type", "reading"}, {"recentAccuracy", 10}, {"totalSessions", 0}}}}};
    // The weaker channel comes first in the bundle, so the result cannot just follow the input
    // order. Reading, with 10 percent, would be the most fragile if channels without sessions were
    // counted.
    const std::string html = buildReportDocument(bundle).html;
    EXPECT_NE(html.find("<b>Canale più stabile:</b> Denominazione (80%, 1 aiuti medi)."), std::string::npos);
    EXPECT_NE(html.find("<b>Canale più fragile:</b> Scrittura (60%, 0 aiuti medi)."), std::string::npos);
    EXPECT_NE(html.find("Denominazione mostra i segnali più stabili (80% recente, 1 aiuti medi)."), std::string::npos);

    // With a single channel there is nothing to compare, so the note is left out.
    const Json single{{"typeSummaries", {{{"type", "naming"}, {"recentAccuracy", 80}, {"totalSessions", 4}}}}};
    EXPECT_EQ(buildReportDocument(single).html.find("Nota per il professionista"), std::string::npos);
}

TEST_F(ReportDocumentTest, RecentSessionsTableListsTheFiveNewest)
{
    Json sessions = Json::array();
    // Six sessions, from 20 down to 15 March, are passed newest first. Five fit in the table, so
    // the one of the 15th must be missing.
    for (int day = 20; day > 14; --day)
        sessions.push_back(session(day, {{{"isCorrect", true}}, {{"isCorrect", false}}}));
    sessions.push_back({{"type", "mystery"}, {"startedAt", "2026-03-01T09:00:00.000Z"}, {"medicationDisclaimer", true}});
    const std::string html = buildReportDocument(Json{{"sessions", sessions}}).html;
    // One right answer of two gives 50%, and responses without a cue count add up to 0 cues.
    for (int day = 16; day <= 20; ++day)
        EXPECT_NE(html.find("<td>" + std::to_string(day) + " mar 2026, 14:07</td><td>Denominazione</td><td>50%</td>"
                                                           "<td>1 min 15 sec</td><td>0</td>"),
                  std::string::npos)
            << day;
    EXPECT_EQ(html.find("15 mar 2026"), std::string::npos);
    EXPECT_NE(html.find("Denominazione il 20 mar 2026, 14:07. Durata 1 min 15 sec. Aiuti usati 0."), std::string::npos);
    // The flag belongs to responses, not to the session.
    EXPECT_EQ(html.find("Nota sui contenuti farmaco"), std::string::npos);

    // The flagged response sits in the seventh session, outside the table, so the note must depend
    // on the whole list and not on the five rows shown.
    sessions.back()["responses"] = {{{"medicationDisclaimer", true}}};
    EXPECT_NE(buildReportDocument(Json{{"sessions", sessions}}).html.find("Nota sui contenuti farmaco"),
              std::string::npos);
}

TEST_F(ReportDocumentTest, WrongTypesEverywhereFallBackWithoutThrowing)
{
    // Wrong types appear at several depths: whole members, elements of lists, and tips that are a
    // number or an empty text. An exception from any of them would fail the test.
    const Json bundle{{"profile", 3},         {"summary", "x"},   {"weeklyProgress", Json::array()},
                      {"typeSummaries", "x"}, {"sessions", {1, "a", nullptr}},
                      {"severityProfile", {{"domains", {1, 2}}}},
                      {"errorDiary", {{"items", {"x"}}}}, {"caregiver", {{"tips", {1, ""}}}}};
    const std::string html = buildReportDocument(bundle).html;
    EXPECT_NE(html.find("Profilo locale non ancora configurato."), std::string::npos);
    // Three elements are in the list, but none is an object, so the text is the same as for an
    // empty history.
    EXPECT_NE(html.find("Nessuna sessione completata finora."), std::string::npos);
    EXPECT_NE(html.find("Le indicazioni operative appariranno qui"), std::string::npos);
    // The bundle has no exportedAt, and the date falls back in place while the sentence around it
    // stays.
    EXPECT_NE(html.find("Generato il Non disponibile"), std::string::npos);
}

} // namespace
} // namespace nomeva
