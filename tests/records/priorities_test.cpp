/*
 * Checks how practice records become a priority score per exercise type, a severity profile, a
 * ranking, a recommendation and a thematic path. Some tests run the whole chain through
 * computePracticePriorities; others call one stage, turning sessions into references, then into
 * type summaries, and passing those to the severity profile or the recommendation. Time is a fixed
 * constant passed in as an argument, so day counts do not depend on when the tests run. Expected
 * scores are worked out by hand, with the sums noted beside them, so a changed weight shows up as
 * a changed number.
 */
#include "records/priorities.h"

#include "profile_fixture.h"

#include "common/time.h"
#include "common/time_zone.h"
#include "records/data_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace nomeva {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// 2026-06-15 12:00 in Rome.
constexpr TimeMs kNow = 1781517600000;

class Priorities : public ::testing::Test {
protected:
    // A new fixture is built for each test, so this member is constructed before the body runs and
    // destroyed after it, even when an assertion ends the test early.
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};

    static Json defaultProfile(Json change = Json::object())
    {
        return testing_profile::defaultProfile(kNow, std::move(change));
    }

    // The extra object is merged last, so it can add fields or replace defaults. The default has
    // no semanticField, so a test that needs one sets it here or relies on targetId and a word
    // list.
    static Json response(bool correct, Json extra = Json::object())
    {
        Json r{{"targetId", 1}, {"isCorrect", correct}, {"skipped", false}, {"nearMatch", false}, {"cuesUsed", 0}};
        r.update(extra);
        return r;
    }

    static Json session(const std::string& type, int daysAgo, Json responses)
    {
        // The cast makes the product a TimeMs before it is subtracted. Start and end are the same
        // instant, so the age in days does not depend on which of them is read.
        const std::string at = toIsoTime(kNow - static_cast<TimeMs>(daysAgo) * kDayMs);
        return Json{{"type", type}, {"startedAt", at}, {"endedAt", at}, {"responses", std::move(responses)}};
    }

    // Returns a reference into the caller's vector, which must outlive it. Throwing on a missing
    // type ends the test with a clear message, as there is no summary to return.
    static const TypeSummary& summaryOf(const std::vector<TypeSummary>& all, const std::string& type)
    {
        for (const auto& s : all)
            if (s.type == type)
                return s;
        throw std::runtime_error("no summary");
    }

    // An empty lookup resolves no targetId, so in the tests that use it a semantic field can only
    // come from the response itself.
    WordLookup noWords;
};

// With no sessions the numbers come from the profile and the fixed starting values alone, which
// makes this the reference point for the other tests.
TEST_F(Priorities, ADefaultProfileWithoutSessions)
{
    const Json profile = defaultProfile();
    const auto result = computePracticePriorities(profile, Json::array(), Json::array(), kNow);

    for (const auto& s : result.typeSummaries) {
        EXPECT_EQ(s.priorityScore, s.type == "naming" ? 36 : 28) << s.type;
        EXPECT_EQ(s.reason, "Questo task non è ancora stato avviato e merita una prima base locale.");
        EXPECT_FALSE(s.recentAccuracy);
    }
    ASSERT_TRUE(result.severityProfile);
    const auto& severity = *result.severityProfile;
    // The domains all score 2, so the text below breaks the tie by order and names denominazione
    // first, then comprensione.
    for (const auto& d : severity.domains) {
        EXPECT_EQ(d.score, 2);
        EXPECT_EQ(d.band.label, "supporto medio");
        EXPECT_EQ(d.basedOn, "orientamento iniziale guidato");
    }
    EXPECT_EQ(severity.headline, "Profilo di accesso osservato: supporto medio.");
    EXPECT_EQ(severity.detail,
              "Lettura di orientamento: supporto medio. Il dominio più sensibile oggi è denominazione (supporto medio). "
              "Da osservare anche comprensione (supporto medio). Questa stima serve solo a orientare il percorso Nomeva "
              "e non equivale a una valutazione clinica standardizzata.");

    // The ranking score is the priority plus a bonus per type: naming 36 + 10 = 46 and functional
    // 28 + 16 = 44. Writing and sfa both end at 36, and writing must stay first.
    std::vector<std::pair<std::string, int>> ranking;
    for (const auto& r : result.rankedSummaries)
        ranking.emplace_back(r.summary.type, r.rankingScore);
    EXPECT_THAT(ranking, ElementsAre(std::pair{std::string("naming"), 46}, std::pair{std::string("functional"), 44},
                                     std::pair{std::string("comprehension"), 42}, std::pair{std::string("reading"), 40},
                                     std::pair{std::string("writing"), 36}, std::pair{std::string("sfa"), 36}));

    // Naming leads the ranking, yet functional is recommended: before any session the start
    // recommendation decides, not the ranking. The path label still shows the three highest ranked
    // types in order.
    const auto& rec = result.recommendation;
    EXPECT_EQ(rec.type, "functional");
    EXPECT_EQ(rec.title, "Parti da Routine Quotidiana");
    EXPECT_EQ(rec.focus, "Priorità iniziale: Routine Quotidiana");
    EXPECT_EQ(rec.actionLabel, "Avvia Routine Quotidiana");
    EXPECT_EQ(rec.timeHint, "20 minuti consigliati");
    EXPECT_EQ(rec.pathLabel, "Denominazione → Routine Quotidiana → Comprensione");
}

TEST_F(Priorities, WithoutProfileOrSessionsThereIsNoSeverityProfile)
{
    // A null profile and empty history leave nothing to estimate from. The missing severity must
    // also appear in the JSON as an explicit null, and a recommendation is still expected.
    const auto result = computePracticePriorities(nullptr, Json::array(), Json::array(), kNow);
    EXPECT_FALSE(result.severityProfile);
    EXPECT_EQ(toJson(result)["severityProfile"], nullptr);
    // No statuses at all: the access bonus alone picks the start, and the texts say so.
    EXPECT_EQ(result.recommendation.type, "functional");
    EXPECT_EQ(result.recommendation.focus, "Profilo iniziale: Casa e bisogni di base · Accesso standard guidato");
    EXPECT_THAT(result.recommendation.reason, HasSubstr("suggerisce di partire da contenuti"));
}

TEST_F(Priorities, ANamingSummaryAddsUpItsSignalsAndCapsTheWeakField)
{
    // Four responses in one field: 2 correct (one near), 1 wrong, 1 skipped, two cues each.
    // Field weight: skipped 4+3+2, wrong 3+2, near 2+2, helped 2 = 20.
    const Json responses = Json::array({
        response(true, {{"semanticField", "cibo"}, {"cuesUsed", 2}}),
        response(true, {{"semanticField", "cibo"}, {"cuesUsed", 2}, {"nearMatch", true}}),
        response(false, {{"semanticField", "cibo"}, {"cuesUsed", 2}}),
        response(false, {{"semanticField", "cibo"}, {"cuesUsed", 2}, {"skipped", true}}),
    });
    const Json sessions = Json::array({session("naming", 5, responses)});
    // Accuracy is 2 of 4, so the skipped answer counts in the total. The average is 8 cues over 4
    // answers, and the skip rate is 1 of 4.
    const auto s = summarizeExerciseType("naming", sessionRefs(sessions), noWords, kNow);
    EXPECT_EQ(s.recentAccuracy, 50);
    EXPECT_EQ(s.averageCues, 2.0);
    EXPECT_EQ(s.skipRate, 0.25);
    EXPECT_EQ(s.totalNear, 1);
    EXPECT_EQ(s.daysSinceLastPractice, 5);
    EXPECT_EQ(s.weakField, "cibo");
    EXPECT_EQ(s.weakFieldWeight, 20);
    // The last term is 14 although the field weight is 20, so the cap is at work; without it the
    // sum would be 87.5. The 81.5 is rounded up.
    EXPECT_EQ(s.priorityScore, 82); // 28 + 18 + 10.5 + 3 + 8 + 14 = 81.5
    // Accuracy of 50 and an average of 2 cues would each justify another reason, as the next test
    // shows, so this also proves that skips are considered first.
    EXPECT_EQ(s.reason, "Qui sono comparsi più salti del previsto: conviene consolidare con calma.");
    EXPECT_EQ(jsonString(s.weakModule, "id"), "daily-essentials");
}

TEST_F(Priorities, SummaryReasonsFollowTheirOrder)
{
    struct Case {
        int correct, total, cues, daysAgo;
        const char* reason;
    };
    // Each row removes the cause of the row before, so the next reason in line appears: an average
    // of 1.5 cues, then 60 percent accuracy, then 4 days without practice. At 3 days nothing
    // applies and the general text is used.
    const Case cases[] = {
        {9, 10, 15, 0, "Questo task sta ancora richiedendo molto supporto e può beneficiare di un rinforzo."},
        {6, 10, 0, 0, "L'accuratezza recente suggerisce un passaggio di consolidamento."},
        {9, 10, 0, 4, "È il task meno praticato negli ultimi giorni e va riportato nel flusso."},
        {9, 10, 0, 3, "Ruota il lavoro per mantenere continuità su tutti i task."},
    };
    for (const auto& c : cases) {
        Json responses = Json::array();
        // The first c.correct answers are right and all cues sit on the first one. Only the
        // average matters, so 15 cues over 10 answers give 1.5.
        for (int i = 0; i < c.total; ++i)
            responses.push_back(response(i < c.correct, {{"cuesUsed", i == 0 ? c.cues : 0}}));
        const Json sessions = Json::array({session("reading", c.daysAgo, responses)});
        EXPECT_EQ(summarizeExerciseType("reading", sessionRefs(sessions), noWords, kNow).reason, c.reason)
            << c.correct << "/" << c.total << " cues " << c.cues << " days " << c.daysAgo;
    }
}

TEST_F(Priorities, ObservedStabilityLowersTheSupportScore)
{
    // 19 of 20 correct, 4 cues in all: accuracy 95, averageCues 0.2 -> observed 1.2.
    Json responses = Json::array();
    for (int i = 0; i < 20; ++i)
        responses.push_back(response(i < 19, {{"cuesUsed", i < 4 ? 1 : 0}}));
    const Json sessions = Json::array({session("naming", 1, responses)});
    const Json profile = defaultProfile({{"baselineAssessment", {{"naming", "stable"}}}});
    const auto summaries = summarizeExerciseTypes(sessionRefs(sessions), noWords, kNow);
    const auto severity = buildSeverityProfile(profile, summaries);
    ASSERT_TRUE(severity);
    const SeverityDomain* naming = severity->domainFor("naming");
    ASSERT_NE(naming, nullptr);
    // Support is 0.45 from the stable baseline plus 0.55 x 1.2 = 0.66, so 1.11. The sessions weigh
    // slightly more than the baseline.
    EXPECT_EQ(naming->score, 1.11);
    EXPECT_EQ(naming->band.band, "lieve");
    EXPECT_EQ(naming->reason, "il dominio sta mostrando maggiore stabilità.");
    // The source text names both inputs, unlike the default profile without sessions, where only
    // the initial orientation is mentioned.
    EXPECT_EQ(naming->basedOn, "osservazione guidata + sessioni locali");
}

TEST_F(Priorities, TheBandIsReadBeforeRounding)
{
    // Stable baseline, accuracy 60 (+0.65) and averageCues 1.0 (+0.22): observed 2.27,
    // support 0.45 + 0.55 x 2.27 = 1.6985, shown as 1.7 but still light.
    Json responses = Json::array();
    for (int i = 0; i < 10; ++i)
        responses.push_back(response(i < 6, {{"cuesUsed", 1}}));
    const Json sessions = Json::array({session("comprehension", 1, responses)});
    const Json profile = defaultProfile({{"baselineAssessmentObserved", {{"comprehension", "stable"}}}});
    const auto severity = buildSeverityProfile(profile, summarizeExerciseTypes(sessionRefs(sessions), noWords, kNow));
    ASSERT_TRUE(severity);
    const SeverityDomain* domain = severity->domainFor("comprehension");
    EXPECT_EQ(domain->score, 1.7);
    // Reading the band from the displayed 1.7 would give the next one up, so the unrounded 1.6985
    // has to be kept until the band is chosen.
    EXPECT_EQ(domain->band.band, "lieve");
    // The JSON carries the rounded score, and comprehension is the second domain in the fixed
    // order.
    EXPECT_EQ(toJson(*severity)["domains"][1]["score"], Json(1.7));
}

TEST_F(Priorities, TheObservedBaselineLeadsTheStartRecommendation)
{
    // The access profile and the observed status both differ from the defaults, so the reason has
    // to mention the access channel as well as explain the choice of type.
    const Json profile = defaultProfile({{"accessProfile", "oral-output-limited"},
                                         {"baselineAssessmentObserved", {{"comprehension", "supported"}}}});
    const auto rec = buildStartRecommendation(profile);
    EXPECT_EQ(rec.type, "comprehension");
    EXPECT_EQ(rec.title, "Parti da Comprensione");
    EXPECT_THAT(rec.reason, HasSubstr("e il canale di accesso \""));
    // An unknown status value counts nothing, so it cannot win.
    const Json odd = defaultProfile({{"baselineAssessmentObserved", {{"naming", "boh"}, {"functional", "stable"}}}});
    // Neither status named here leads to a start: "boh" adds nothing for naming, and functional,
    // the start for the unchanged default profile, gives way once it is observed as stable.
    EXPECT_EQ(buildStartRecommendation(odd).type, "comprehension");
}

TEST_F(Priorities, ATerritoryFocusPutsArtAndHeritageFirst)
{
    const Json profile = defaultProfile({{"territoryFocus", "lazio"}});
    // The corpus holds one word for each of three modules, so the path can contain only those
    // three and the check is purely about their order.
    const Json words = Json::array({Json{{"id", 1}, {"semantic_field", "arte"}}, Json{{"id", 2}, {"semantic_field", "cibo"}},
                                    Json{{"id", 3}, {"semantic_field", "relazioni"}}});
    const auto result = computePracticePriorities(profile, Json::array(), words, kNow);
    EXPECT_THAT(result.microPath.moduleIds, ElementsAre("art-heritage", "daily-essentials", "family-relations"));
    EXPECT_THAT(result.microPath.detail, HasSubstr(" e focus territoriale lazio e continuità recente."));
    EXPECT_EQ(result.microPath.headline, "Micro-percorso consigliato: Arte, piazze e patrimonio visivo.");
}

TEST_F(Priorities, AnEmptyCorpusLeavesTheMicroPathUnbuilt)
{
    // The path is built from modules that have words, so an empty corpus gives a placeholder
    // label, no ids and a null module instead of an invented one.
    const auto result = computePracticePriorities(defaultProfile(), Json::array(), Json::array(), kNow);
    EXPECT_EQ(result.microPath.label, "Percorso tematico in costruzione");
    EXPECT_TRUE(result.microPath.moduleIds.empty());
    EXPECT_EQ(result.recommendedModule, nullptr);
}

TEST_F(Priorities, TheFocusNamesTheWeakModuleElseTheRawField)
{
    // A single wrong answer gives its field some weight and makes it the weak field. The session
    // is from today, so a long pause plays no part.
    const auto focusFor = [&](const char* field) {
        const Json sessions = Json::array({session("writing", 0, Json::array({response(false, {{"semanticField", field}})}))});
        return buildRecommendation(defaultProfile(), summarizeExerciseTypes(sessionRefs(sessions), noWords, kNow),
                                   std::nullopt)
            .focus;
    };
    EXPECT_EQ(focusFor("cura_persona"), "Focus modulo: Cura personale e farmacia");
    // No module covers this field, so the text changes from "modulo" to "area" and prints the
    // field as it was recorded.
    EXPECT_EQ(focusFor("astronomia"), "Focus area: astronomia");
}

TEST_F(Priorities, TheRecommendedModuleFollowsTheHeaviestFieldOverAllTypes)
{
    // The responses below carry only a targetId, so their fields must be found through this word
    // list: 7 leads to trasporti and 8 to cibo.
    const Json words = Json::array({Json{{"id", 7}, {"semantic_field", "trasporti"}}, Json{{"id", 8}, {"semantic_field", "cibo"}}});
    const Json sessions = Json::array({session("comprehension", 0, Json::array({response(false, {{"targetId", 7}})})),
                                       session("naming", 1, Json::array({response(true, {{"targetId", 8}})}))});
    const auto result = computePracticePriorities(defaultProfile(), sessions, words, kNow);
    // The only mistake is in a comprehension session, and it decides the module even though the
    // naming session points to another field.
    EXPECT_EQ(jsonString(result.recommendedModule, "id"), "mobility-contexts");
    // Once every answer is clean, the first covered module is offered.
    const Json clean = Json::array({session("naming", 1, Json::array({response(true, {{"targetId", 8}})}))});
    // The transport word comes first in the corpus, yet daily-essentials is offered, so corpus
    // order does not decide the choice.
    EXPECT_EQ(jsonString(computePracticePriorities(defaultProfile(), clean, words, kNow).recommendedModule, "id"),
              "daily-essentials");
}

TEST_F(Priorities, MalformedRecordsNeverThrow)
{
    // Mixes entries that are not objects, lists replaced by strings, unreadable dates, and numbers
    // far beyond the range of an integer. Parsing from text allows shapes that the fixture's
    // builders would not produce.
    const Json sessions = Json::parse(R"([
        7, "x", null, [],
        {"type": "naming", "responses": "none", "endedAt": 5, "startedAt": "ieri"},
        {"type": "reading", "responses": [3, null, {"isCorrect": "si", "cuesUsed": 1e300, "targetId": {"a": 1},
                                                     "semanticField": 4, "errorPatterns": "x"}]},
        {"type": "sfa", "suggestedLevel": 1e308, "responses": [{"cuesUsed": -3, "skipped": true, "semanticField": "cibo"}]}
    ])");
    const Json profile = Json::parse(R"({"accessProfile": 3, "baselineAssessment": "tutto", "preferredSessionMinutes": 1e300,
                                         "territoryFocus": ["lazio"], "practiceProfile": {"x": 1}})");
    // Declared before the assertion so that it can still be read afterwards; the macro only wraps
    // the assignment.
    PracticePriorities result;
    ASSERT_NO_THROW(result = computePracticePriorities(profile, sessions, Json("corpus"), kNow));
    const auto& naming = summaryOf(result.typeSummaries, "naming");
    // The naming session still counts although its responses are unusable. With a numeric end and
    // an unreadable start there is no date, so the day count stays empty and does not become 0.
    EXPECT_EQ(naming.totalSessions, 1);
    EXPECT_FALSE(naming.daysSinceLastPractice);
    const auto& reading = summaryOf(result.typeSummaries, "reading");
    // Entries that are not objects still count as responses, so the total is 3. The huge cue count
    // is dropped, which leaves the average at 0.
    EXPECT_EQ(reading.totalResponses, 3);
    EXPECT_EQ(reading.averageCues, 0);
    // The skip gives cibo its weight, and the negative cue count does not cancel it.
    EXPECT_EQ(summaryOf(result.typeSummaries, "sfa").weakField, "cibo");
    // A preferred length of 1e300 cannot be used as minutes, so the hint falls back to the default
    // of 20.
    EXPECT_EQ(result.recommendation.timeHint, "20 minuti consigliati");
    EXPECT_THAT(dumpJson(toJson(result)), Not(HasSubstr("NaN")));
}

} // namespace
} // namespace nomeva
