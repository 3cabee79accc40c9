/*
 * Feeds small hand-built session histories to the functions that turn practice records into
 * Italian observation texts, and checks the JSON fields and sentences that come back. Histories
 * are arrays with the newest session first, and recent sessions are picked by position, so where a
 * test pushes a session matters as much as what it holds. Small builders supply well-formed
 * records, and overrides or raw objects bring in the unusual ones. The later tests write the
 * summaries, signals and diary results by hand, so the guidance and baseline texts are checked
 * without running the functions that normally produce those inputs.
 */
#include "records/observation_insights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nomeva {
namespace {

// Extra keys are written last and replace the defaults, so passing isCorrect false turns the
// answer wrong. The tags always become an array, even when empty; a test that needs diaryTags of
// another type builds the object itself.
Json response(const char* type, std::vector<std::string> tags, Json extra = Json::object())
{
    Json r = {{"exerciseType", type}, {"isCorrect", true}, {"diaryTags", tags}};
    for (const auto& [key, value] : extra.items())
        r[key] = value;
    return r;
}

// Sessions share one startedAt unless extra replaces it, so that field cannot tell new from old.
// Extra can also add a key with the wrong type, such as a string where a list is expected.
Json session(const char* type, Json responses, Json extra = Json::object())
{
    Json s = {{"type", type}, {"startedAt", "2026-06-14T08:00:00.000Z"}, {"responses", std::move(responses)}};
    for (const auto& [key, value] : extra.items())
        s[key] = value;
    return s;
}

Json summaries(const char* top)
{
    Json list = Json::array();
    // One type gets 50 and the other five get 30, so a text that names the heaviest task has no
    // tie to break. The name passed in must be one of these six; with another value all six stay
    // at 30.
    for (const char* type : {"naming", "comprehension", "reading", "functional", "writing", "sfa"})
        list.push_back({{"type", type}, {"priorityScore", std::string(type) == top ? 50 : 30}});
    return list;
}

// An empty history still has to give complete objects, with zero, null or an empty array in place
// of data, so that a caller can read the same keys in both cases.
TEST(ObservationInsights, WithoutSessionsEveryReadingGivesItsEmptyText)
{
    const Json none = Json::array();
    // Comparing the dumped text also fixes the key order and shows that the nulls are really
    // present, which reading single fields would not reveal.
    EXPECT_EQ(dumpJson(summarizeQuickPhrases(none)),
              R"({"totalUses":0,"topPhrase":null,"topPhraseCount":0,"topContext":null,"topContextLabel":null,)"
              R"("detail":"Nessun segnale rapido registrato finora."})");
    const Json reading = summarizeAssistedReading(none);
    EXPECT_EQ(reading["active"], false);
    EXPECT_EQ(reading["recommended"], true);
    // Null keeps "no answers yet" apart from 0, which would mean that the answers were all wrong.
    EXPECT_EQ(reading["recentAccuracy"], nullptr);
    EXPECT_EQ(reading["headline"], "Lettura assistita pronta quando serve più accompagnamento.");
    const Json diary = buildErrorDiary(none);
    EXPECT_EQ(diary["headline"], "Nessun segnale osservativo disponibile.");
    EXPECT_EQ(diary["items"], Json::array());
    // The summaries do have a clear top task here, but with no sessions the text must not name it
    // as one to watch.
    EXPECT_EQ(dumpJson(buildPatterns(none, std::nullopt, summaries("naming"))),
              R"({"headline":"Nessun pattern locale disponibile.",)"
              R"("detail":"Completa alcune sessioni per vedere dove il carico cresce o dove serve più supporto.",)"
              R"("topField":null,"topModule":null,"topPattern":null})");
    // A plain reading session without assisted mode means it is no longer recommended by default.
    EXPECT_EQ(summarizeAssistedReading(Json::array({session("reading", Json::array())}))["recommended"], false);
}

// Pausa and Aiutami both reach 3 uses within the six newest sessions. Pausa wins only because it
// is met first, in the newest session, so the counting has to remember the order of first
// appearance.
TEST(ObservationInsights, QuickPhrasesRankByCountThenFirstMet)
{
    const auto events = [](std::vector<std::pair<const char*, const char*>> list) {
        Json out = Json::array();
        for (const auto& [label, context] : list)
            out.push_back({{"phraseId", "x"}, {"label", label}, {"contextType", context}});
        return out;
    };
    Json sessions = Json::array();
    sessions.push_back(session("naming", Json::array(), {{"quickPhraseEvents", events({{"Pausa", "naming"}})}}));
    sessions.push_back(session("reading", Json::array(),
                               {{"quickPhraseEvents",
                                 events({{"Aiutami", "reading"}, {"Aiutami", "reading"}, {"Pausa", "reading"}})}}));
    // Only the first of these four entries counts: a label without a context is still a use of
    // Aiutami. The numeric label, the bare string and the entry without a label are skipped, which
    // keeps the total at 6.
    sessions.push_back(session("naming", Json::array(),
                               {{"quickPhraseEvents", Json::array({Json{{"label", "Aiutami"}}, Json{{"label", 5}},
                                                                   Json("Pausa"), Json{{"contextType", "naming"}}})}}));
    // An empty context still counts as a use of the phrase, giving Pausa its third.
    sessions.push_back(session("naming", Json::array(), {{"quickPhraseEvents", events({{"Pausa", ""}})}}));
    // A value that is not a list must be passed over without an error, yet its session still fills
    // one of the six recent places, as does the next one, which has no events.
    sessions.push_back(session("naming", Json::array(), {{"quickPhraseEvents", "not a list"}}));
    sessions.push_back(session("naming", Json::array()));
    // The seventh newest is no longer recent.
    sessions.push_back(session("naming", Json::array(), {{"quickPhraseEvents", events({{"Aiutami", "naming"}})}}));

    const Json signals = summarizeQuickPhrases(sessions);
    // Pausa 1 + 1 + 1 and Aiutami 2 + 1 make 6. Counting the seventh session would give 7 and put
    // Aiutami ahead with 4.
    EXPECT_EQ(signals["totalUses"], 6);
    EXPECT_EQ(signals["topPhrase"], "Pausa");
    EXPECT_EQ(signals["topPhraseCount"], 3);
    // Reading is the context of three uses, all from the second session, so the top context need
    // not be the one where the top phrase was first met.
    EXPECT_EQ(signals["topContext"], "reading");
    EXPECT_EQ(signals["topContextLabel"], "Lettura");
    EXPECT_EQ(signals["detail"], "Segnale rapido più usato: Pausa (3 volte nelle sessioni recenti).");

    Json patterns = {{"detail", "Task da monitorare: Denominazione."}};
    // The signal's detail is added to the existing text in place, after one space, and the earlier
    // sentence is kept unchanged.
    appendCommunicationSignal(patterns, signals);
    EXPECT_EQ(patterns["detail"],
              "Task da monitorare: Denominazione. Segnale rapido più usato: Pausa (3 volte nelle sessioni recenti).");
}

TEST(ObservationInsights, AssistedReadingCountsRecentSessionsOnly)
{
    Json sessions = Json::array();
    // This newer naming session must not take one of the six recent places. If it did, the recent
    // audio count would be 5 instead of 6.
    sessions.push_back(session("naming", Json::array()));
    // Index 0 is the newest and index 6 the oldest, with endedAt falling from the 17th to the 11th
    // to match. The single wrong answer sits in the newest session, inside the recent window, and
    // the 10 audio uses sit in the oldest, outside it.
    for (int i = 0; i < 7; ++i) {
        Json responses = Json::array({response("reading", {}, {{"isCorrect", i != 0}}), response("reading", {})});
        sessions.push_back(session("reading", responses,
                                   {{"readingMode", "assisted"},
                                    {"readingAssistAudioUses", i == 6 ? Json(10) : Json(1)},
                                    {"endedAt", "2026-06-1" + std::to_string(7 - i) + "T09:00:00.000Z"}}));
    }
    // Without a readingMode this is not an assisted session, so it adds nothing to the 7 sessions
    // or the 16 audio uses. Its audio count is also a string and not a number.
    sessions.push_back(session("reading", Json::array({response("reading", {})}), {{"readingAssistAudioUses", "3"}}));
    const Json reading = summarizeAssistedReading(sessions);
    EXPECT_EQ(reading["totalSessions"], 7);
    // The total covers all seven assisted sessions, 6 x 1 + 10 = 16, while the recent figure below
    // covers the six newest and leaves the 10 out.
    EXPECT_EQ(reading["totalAudioUses"], 16);
    EXPECT_EQ(reading["recentAudioUses"], 6);
    EXPECT_EQ(reading["recentAccuracy"], 92); // 11 of 12, 91.67
    EXPECT_EQ(reading["lastSessionAt"], "2026-06-17T09:00:00.000Z");
    EXPECT_EQ(reading["detail"],
              "Sessioni assistite registrate: 7. Accuratezza recente 92%. Riletture accompagnate recenti: 6.");
}

// Sessions 0 to 3 form the current window and sessions 4 to 7 the previous one. The four tags are
// chosen so that one rises, one falls, one stays level and one has no earlier count.
TEST(ObservationInsights, DiaryTrendsCompareTheFourNewestWithTheFourBefore)
{
    // Builds one response per occurrence, so a count of 4 gives four responses with a single tag
    // each, and the number of tagged responses equals the sum of the counts.
    const auto tagged = [](const char* type, std::vector<std::pair<std::string, int>> counts) {
        Json responses = Json::array();
        for (const auto& [tag, n] : counts)
            for (int i = 0; i < n; ++i)
                responses.push_back(response(type, {tag}));
        return responses;
    };
    Json sessions = Json::array();
    sessions.push_back(session("naming", tagged("naming", {{"blocco", 4}, {"vicina", 3}})));
    sessions.push_back(session("reading", tagged("reading", {{"uguale", 2}, {"nuova", 1}})));
    // The first response has no exerciseType, but its tag still counts and lifts blocco from 4 to
    // 5. The second has a string where a list belongs and is ignored.
    sessions.push_back(session("reading", Json::array({Json{{"diaryTags", {"blocco"}}}, Json{{"diaryTags", "x"}}})));
    // A session without responses still takes the fourth place in the current window. Without it,
    // the session below would move up and its tags would count as current.
    sessions.push_back(session("reading", tagged("reading", {})));
    sessions.push_back(session("naming", tagged("naming", {{"vicina", 5}, {"uguale", 2}, {"blocco", 1}})));
    // These three empty sessions fill up the previous window, which pushes the next one out of
    // both.
    for (int i = 0; i < 3; ++i)
        sessions.push_back(session("naming", Json::array()));
    // Nine uses in the ninth session are too old to compare with. If they were read, nuova would
    // show a fall from 9 to 1 instead of being new.
    sessions.push_back(session("naming", tagged("naming", {{"nuova", 9}})));

    const Json diary = buildErrorDiary(sessions);
    // The current window gives 4 + 3 from naming, 2 + 1 from reading and the one untyped response,
    // 11 in all.
    EXPECT_EQ(diary["totalTaggedResponses"], 11);
    EXPECT_EQ(diary["topTag"], "blocco");
    EXPECT_EQ(diary["topTagCount"], 5);
    EXPECT_EQ(diary["topContext"], "naming");
    EXPECT_EQ(dumpJson(diary["items"]),
              R"([{"tag":"blocco","count":5,"previousCount":1,"trend":"in peggioramento"},)"
              R"({"tag":"vicina","count":3,"previousCount":5,"trend":"in miglioramento"},)"
              R"({"tag":"uguale","count":2,"previousCount":2,"trend":"stabile"},)"
              R"({"tag":"nuova","count":1,"previousCount":0,"trend":"nuovo"}])");
    // The sentence names the falling and the rising tag; the level one and the new one appear only
    // in the items.
    EXPECT_EQ(diary["headline"], "Segnale osservativo principale: blocco.");
    EXPECT_EQ(diary["detail"], "blocco compare 5 volte nelle sessioni recenti, soprattutto in Denominazione. "
                               "In miglioramento: vicina. Da monitorare: blocco.");
}

TEST(ObservationInsights, PatternsNameTheSignalTheAreaAndTheTaskToWatch)
{
    // The pattern "forma vicina" is named by two responses and the skip happens once, so the named
    // pattern leads. The numeric primary, the string "9" for cues and the string "yes" for
    // nearMatch are wrong types that must not disturb the result.
    const Json sessions = Json::array({session(
        "comprehension",
        Json::array({response("comprehension", {}, {{"skipped", true}}),
                     response("comprehension", {}, {{"cuesUsed", 2}, {"errorPatterns", {{{"primary", "forma vicina"}}}}}),
                     response("comprehension", {}, {{"errorPatterns", {{{"primary", "forma vicina"}}, {{"primary", 3}}}}}),
                     response("comprehension", {}, {{"cuesUsed", "9"}, {"nearMatch", "yes"}})}))});
    // The field comes from the caller and not from the responses. The headline prints it as the
    // raw id, while the detail uses the title of the module that the field belongs to.
    const Json both = buildPatterns(sessions, std::string("cura_persona"), summaries("writing"));
    EXPECT_EQ(both["headline"], "Segnale principale: forma vicina nell'area cura_persona.");
    EXPECT_EQ(both["detail"], "Modulo più sensibile: Cura personale e farmacia. Task da monitorare: Scrittura.");
    EXPECT_EQ(both["topModule"]["id"], "personal-care");
    EXPECT_EQ(both["topPattern"], "forma vicina");

    // A session without responses is still enough to leave the "no pattern" text behind. With a
    // field that no module covers and no summaries, the headline falls back to the area and the
    // detail to a general sentence.
    const Json fieldOnly = buildPatterns(Json::array({session("naming", Json::array())}), std::string("campo_ignoto"),
                                         Json::array());
    EXPECT_EQ(fieldOnly["headline"], "Area da osservare: campo_ignoto.");
    EXPECT_EQ(fieldOnly["topModule"], nullptr);
    EXPECT_EQ(fieldOnly["detail"], "Continuare la pratica aiuterà a rendere più leggibili gli andamenti locali.");
}

// The first tip depends on the support level and minutes, the second on the recommendation, and
// the third on the strongest signal present. The inputs overlap on purpose, so that each check
// shows which one wins.
TEST(ObservationInsights, CaregiverTipsFollowTheirOrderOfPrecedence)
{
    const Json profile = {{"supportLevel", "caregiver"}, {"preferredSessionMinutes", 15}};
    const Json recommendation = {{"type", "naming"}, {"focus", "Focus area: cibo"}};
    const Json patterns = {{"topPattern", "elementi saltati"}};
    const Json signals = {{"topPhrase", "Aiutami"}};
    const Json reading = {{"recommended", true}, {"totalAudioUses", 0}};
    const Json diary = {{"topTag", "forte bisogno di mediazione"}};
    const Json guidance = buildCaregiverGuidance(&profile, recommendation, patterns, Json::object(), summaries("sfa"),
                                                 signals, reading, diary);
    // The headline follows the heaviest summary, sfa, and not the recommended type, naming, which
    // appears in the second tip.
    EXPECT_EQ(guidance["headline"], "Supporto caregiver orientato su Analisi Semantica.");
    EXPECT_EQ(guidance["tips"][0], "Il supporto condiviso va tenuto semplice e stabile: circa 15 minuti, una consegna "
                                   "per volta, senza trasformare la sessione in verifica.");
    EXPECT_EQ(guidance["tips"][1], "Nel prossimo supporto domestico privilegia Denominazione e resta sul focus "
                                   "indicato: Focus area: cibo.");
    // A pattern, a quick phrase and a reading recommendation are all present as well, but the
    // diary tag takes the third tip.
    EXPECT_EQ(guidance["tips"][2], "Nei task recenti emerge un forte bisogno di mediazione: una consegna per volta, "
                                   "un aiuto per volta, senza correggere troppo in fretta.");

    // With a null profile the minutes fall back to 20. With no diary tag the pattern moves up into
    // the third tip, and a recommended type of reading brings the assisted reading advice into the
    // second.
    const Json plain = buildCaregiverGuidance(nullptr, Json{{"type", "reading"}}, patterns, Json::object(),
                                              Json::array(), Json::object(), reading, Json::object());
    EXPECT_EQ(plain["headline"], "Guida caregiver disponibile.");
    EXPECT_EQ(plain["tips"][0], "Mantieni sessioni brevi e prevedibili: circa 20 minuti, con pausa prima della "
                                "fatica evidente. In questa fase il canale di accesso attivo è \"Accesso standard "
                                "guidato\".");
    EXPECT_EQ(plain["tips"][1], "Nella lettura assistita usa sempre la stessa sequenza: leggi una volta, aspetta "
                                "qualche secondo, poi passa al supporto visivo o alla domanda chiusa.");
    EXPECT_EQ(plain["tips"][2], "Se compaiono blocchi o salti, semplifica il compito e rinforza subito ogni risposta "
                                "utile invece di insistere.");
    // Here the quick phrase competes with two audio uses and the audio advice wins. Without a
    // recommended type, the second tip uses a general wording.
    const Json audio = buildCaregiverGuidance(nullptr, Json::object(), Json::object(), Json::object(), Json::array(),
                                              signals, Json{{"totalAudioUses", 2}}, Json::object());
    EXPECT_EQ(audio["tips"][1], "Nel prossimo supporto domestico privilegia esercizio consigliato senza cambiare "
                                "troppe richieste nella stessa sessione.");
    EXPECT_EQ(audio["tips"][2], "La lettura accompagnata è già stata richiamata 2 volte: mantieni il ritmo lento e "
                                "evita di aggiungere spiegazioni lunghe mentre il testo viene riletto.");
}

TEST(ObservationInsights, BaselineProfileReadsObservedStatusesFirst)
{
    // Naming has both a baseline and an observed status, and the observed one must decide the
    // text. The word "boh" is not a known status and is printed as it is, while the number 3 falls
    // back to "qualche aiuto".
    const Json profile = {{"practiceProfile", "casa-bisogni"},
                          {"supportLevel", "independent"},
                          {"voiceSupport", "optional"},
                          {"baselineAssessment", {{"naming", "stable"}}},
                          {"baselineAssessmentObserved",
                           {{"naming", "supported"}, {"comprehension", "stable"}, {"reading", "boh"}, {"functional", 3}}}};
    const Json baseline = buildBaselineProfile(&profile, summaries("sfa"), Json{{"focus", "Focus area: cibo"}},
                                               Json{{"headline", "Profilo di accesso osservato: supporto medio."}});
    // The first half comes from the practice profile and the second from the heaviest summary,
    // sfa.
    EXPECT_EQ(baseline["headline"], "Profilo di accesso su casa e bisogni di base, ma i dati locali stanno richiamando "
                                    "analisi semantica delle parole.");
    const std::string detail = baseline["detail"];
    // Searching for one long stretch checks the order of the sentences as well as their wording,
    // while leaving the opening of the detail free.
    EXPECT_NE(detail.find(" Elementi osservati: denominazione serve un accompagnamento alto, comprensione abbastanza "
                          "stabile, lettura boh, routine con qualche aiuto. Ingresso pensato per uso autonomo con "
                          "richieste stabili. La voce può essere usata solo come supporto secondario. Profilo di "
                          "accesso osservato: supporto medio. Primo focus osservato: Focus area: cibo."),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("Canale di accesso attivo: Accesso standard guidato. Ingresso prudente"), std::string::npos);

    // The two spaces before "Servono" are part of the expected text: the observed access headline
    // normally stands there, and a null value leaves its place empty.
    const Json bare = buildBaselineProfile(nullptr, Json::array(), Json::object(), nullptr);
    EXPECT_NE(bare["detail"].get<std::string>().find(
                  "Elementi iniziali non ancora configurati. Ingresso prudente con guida leggera e carico graduale. La "
                  "voce può essere usata solo come supporto secondario.  Servono altre sessioni"),
              std::string::npos)
        << bare["detail"];
}

} // namespace
} // namespace nomeva
