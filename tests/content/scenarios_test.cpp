/*
 * Checks the catalogue of functional scenarios, its module captions and the feedback given for a
 * chosen option. The expected placement of every scenario stands in a table here and is compared
 * row by row, while a second test walks the catalogue itself and applies the rules each entry has
 * to meet. Three scenarios are compared in full. The feedback tests use small hand-made scenarios
 * and options first, then one from the catalogue. Scenarios are Json objects read through helpers
 * such as jsonString, and the module rules rely on findModuleForField from the curriculum.
 */
#include "content/curriculum.h"
#include "content/scenarios.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace nomeva {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// One expected catalogue entry. The position counts from 1, module is the id expected in moduleId,
// empty territoryTags mean that the scenario has no tags, and a false medication means that
// medicationDisclaimer must be absent.
struct CatalogRow {
    int position;
    std::string id;
    int level;
    std::string field;
    std::string module;
    std::vector<std::string> territoryTags;
    bool medication;
};

// Catalogue order with the placement of every scenario.
const std::vector<CatalogRow>& catalogRows()
{
    // Rows must stay in catalogue order, with positions running from 1 without gaps, since the
    // position picks the scenario to compare with. The module is the one the field leads to,
    // except in row 72, where tecnologia stands beside daily-essentials. Tags occur in rows 35 to
    // 51 and the medication mark in rows 6 and 55, which gives the totals 17 and 2 in
    // CatalogInvariants. A new scenario needs a row here and new totals there.
    static const std::vector<CatalogRow> rows{
    {1, "daily-water-request", 1, "cibo", "daily-essentials", {}, false},
    {2, "bar-coffee-order", 1, "servizi", "neighborhood-services", {}, false},
    {3, "home-key-request", 1, "casa", "daily-essentials", {}, false},
    {4, "bathroom-orientation", 1, "ambienti", "daily-essentials", {}, false},
    {5, "set-table-help", 1, "oggetti_domestici", "daily-essentials", {}, false},
    {6, "medicine-reminder", 2, "cura_persona", "personal-care", {}, true},
    {7, "pharmacy-request", 2, "servizi", "neighborhood-services", {}, false},
    {8, "bus-stop-help", 2, "trasporti", "mobility-contexts", {}, false},
    {9, "shop-bread-request", 2, "cibo", "daily-essentials", {}, false},
    {10, "market-fruit-request", 2, "servizi", "neighborhood-services", {}, false},
    {11, "charger-request", 3, "tecnologia", "tools-symbols", {}, false},
    {12, "post-office-ticket", 3, "servizi", "neighborhood-services", {}, false},
    {13, "train-platform-check", 3, "viaggio", "mobility-contexts", {}, false},
    {14, "glasses-request", 3, "lettura", "tools-symbols", {}, false},
    {15, "family-call-request", 3, "tecnologia", "tools-symbols", {}, false},
    {16, "daughter-help-request", 2, "relazioni", "family-relations", {}, false},
    {17, "card-payment-request", 2, "servizi", "neighborhood-services", {}, false},
    {18, "health-card-request", 3, "servizi", "neighborhood-services", {}, false},
    {19, "opening-hours-check", 3, "servizi", "neighborhood-services", {}, false},
    {20, "service-desk-request", 3, "servizi", "neighborhood-services", {}, false},
    {21, "intercom-request", 2, "oggetti_domestici", "daily-essentials", {}, false},
    {22, "doctor-booking-request", 3, "servizi", "neighborhood-services", {}, false},
    {23, "pain-report-request", 2, "cura_persona", "personal-care", {}, false},
    {24, "exam-results-request", 3, "servizi", "neighborhood-services", {}, false},
    {25, "son-phone-request", 2, "relazioni", "family-relations", {}, false},
    {26, "wife-help-request", 2, "relazioni", "family-relations", {}, false},
    {27, "fever-report-request", 2, "cura_persona", "personal-care", {}, false},
    {28, "ambulance-request", 3, "servizi", "neighborhood-services", {}, false},
    {29, "station-direction-request", 2, "viaggio", "mobility-contexts", {}, false},
    {30, "ticket-office-request", 3, "servizi", "neighborhood-services", {}, false},
    {31, "centre-bus-request", 2, "viaggio", "mobility-contexts", {}, false},
    {32, "museum-direction-request", 2, "arte", "art-heritage", {}, false},
    {33, "painting-comment-request", 2, "arte", "art-heritage", {}, false},
    {34, "church-fresco-request", 3, "arte", "art-heritage", {}, false},
    {35, "pisa-tower-request", 2, "arte", "art-heritage", {"pisa", "toscana"}, false},
    {36, "rome-colosseum-request", 2, "arte", "art-heritage", {"roma", "lazio"}, false},
    {37, "florence-duomo-request", 2, "arte", "art-heritage", {"firenze", "toscana"}, false},
    {38, "venice-gondola-request", 2, "arte", "art-heritage", {"venezia", "veneto"}, false},
    {39, "abruzzo-trabocco-request", 3, "arte", "art-heritage", {"abruzzo"}, false},
    {40, "basilicata-sassi-request", 3, "arte", "art-heritage", {"basilicata"}, false},
    {41, "calabria-bronzi-request", 3, "arte", "art-heritage", {"calabria"}, false},
    {42, "campania-vesuvio-request", 2, "arte", "art-heritage", {"campania"}, false},
    {43, "emilia-portico-request", 2, "arte", "art-heritage", {"emilia-romagna"}, false},
    {44, "alpine-castello-request", 2, "arte", "art-heritage", {"friuli-venezia-giulia", "trentino-alto-adige", "valle-d-aosta"}, false},
    {45, "liguria-lanterna-request", 2, "arte", "art-heritage", {"liguria"}, false},
    {46, "marche-sicilia-teatro-request", 2, "arte", "art-heritage", {"marche"}, false},
    {47, "molise-borgo-request", 2, "arte", "art-heritage", {"molise"}, false},
    {48, "piemonte-mole-request", 3, "arte", "art-heritage", {"piemonte"}, false},
    {49, "puglia-trullo-request", 2, "arte", "art-heritage", {"puglia"}, false},
    {50, "sardegna-nuraghe-request", 3, "arte", "art-heritage", {"sardegna"}, false},
    {51, "umbria-basilica-request", 2, "arte", "art-heritage", {"umbria"}, false},
    {52, "spoon-table-request", 1, "oggetti_domestici", "daily-essentials", {}, false},
    {53, "oil-table-request", 2, "cibo", "daily-essentials", {}, false},
    {54, "towel-after-shower", 1, "cura_persona", "personal-care", {}, false},
    {55, "thermometer-fever-request", 2, "cura_persona", "personal-care", {}, true},
    {56, "father-call-request", 2, "relazioni", "family-relations", {}, false},
    {57, "dog-needs-out", 1, "animali", "world-orientation", {}, false},
    {58, "cat-needs-food", 1, "animali", "world-orientation", {}, false},
    {59, "rain-signal", 1, "natura", "world-orientation", {}, false},
    {60, "cold-weather-jacket", 2, "natura", "world-orientation", {}, false},
    {61, "dog-needs-water", 2, "animali", "world-orientation", {}, false},
    {62, "sunny-walk", 2, "natura", "world-orientation", {}, false},
    {63, "jacket-cold-request", 1, "abbigliamento", "personal-care", {}, false},
    {64, "shoes-request", 1, "abbigliamento", "personal-care", {}, false},
    {65, "bigger-size-shop", 2, "abbigliamento", "personal-care", {}, false},
    {66, "home-bathroom-need", 1, "ambienti", "daily-essentials", {}, false},
    {67, "home-hunger-signal", 1, "cibo", "daily-essentials", {}, false},
    {68, "home-temperature-signal", 1, "casa", "daily-essentials", {}, false},
    {69, "home-help-standing", 1, "casa", "daily-essentials", {}, false},
    {70, "home-blanket-request", 2, "casa", "daily-essentials", {}, false},
    {71, "home-light-request", 1, "ambienti", "daily-essentials", {}, false},
    {72, "home-remote-request", 2, "tecnologia", "daily-essentials", {}, false},
    {73, "home-glasses-request", 2, "casa", "daily-essentials", {}, false},
    {74, "care-pain-location", 1, "cura_persona", "personal-care", {}, false},
    {75, "family-how-are-you", 1, "relazioni", "family-relations", {}, false},
    {76, "newspaper-request", 1, "lettura", "tools-symbols", {}, false},
    {77, "clock-time-question", 1, "lettura", "tools-symbols", {}, false},
    {78, "message-read-help", 2, "lettura", "tools-symbols", {}, false},
    {79, "phone-number-request", 2, "tecnologia", "tools-symbols", {}, false},
    {80, "sign-meaning-question", 2, "lettura", "tools-symbols", {}, false},
    {81, "bus-stop-request", 1, "trasporti", "mobility-contexts", {}, false},
    {82, "ticket-purchase-request", 2, "trasporti", "mobility-contexts", {}, false},
    {83, "taxi-address-request", 2, "viaggio", "mobility-contexts", {}, false},
    {84, "train-time-question", 3, "viaggio", "mobility-contexts", {}, false},
    {85, "grandchild-visit-invite", 1, "relazioni", "family-relations", {}, false},
    {86, "friend-thanks-help", 1, "relazioni", "family-relations", {}, false},
    {87, "rest-need-statement", 2, "relazioni", "family-relations", {}, false},
    {88, "wind-close-window", 1, "natura", "world-orientation", {}, false},
    {89, "bird-on-balcony", 2, "animali", "world-orientation", {}, false},
    };
    return rows;
}

// Turns a Json list into plain strings for comparing. Anything that is not an array, such as the
// null used for a missing member, gives an empty list. An entry that is not text becomes a marker,
// so it shows up as a readable mismatch instead of an exception.
std::vector<std::string> stringsOf(const Json& list)
{
    std::vector<std::string> out;
    if (list.is_array())
        for (const auto& s : list)
            out.push_back(s.is_string() ? s.get<std::string>() : std::string("<not text>"));
    return out;
}

TEST(FunctionalScenarios, CatalogOrderAndPlacement)
{
    const auto& scenarios = getFunctionalScenarios();
    // The sizes must agree before the loop; otherwise extra scenarios at the end would go
    // unnoticed and at() would throw for missing ones.
    ASSERT_EQ(scenarios.size(), catalogRows().size());
    for (const auto& row : catalogRows()) {
        // Positions count from 1, so row 72 reads index 71.
        const auto& scenario = scenarios.at(static_cast<std::size_t>(row.position - 1));
        // Adds the id to each failure message of this iteration, as the checks below do not name
        // the scenario themselves.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(jsonString(scenario, "id"), row.id);
        // A missing member reads as null, which differs from any number, so it shows as a failed
        // check and not as an exception.
        EXPECT_EQ(scenario.value("difficulty_level", Json()), row.level);
        EXPECT_EQ(jsonString(scenario, "semantic_field"), row.field);
        EXPECT_EQ(jsonString(scenario, "moduleId"), row.module);
        // A scenario without territory_tags gives null here, which stringsOf turns into the empty
        // list that its row holds.
        EXPECT_EQ(stringsOf(scenario.value("territory_tags", Json())), row.territoryTags);
        // The member is either true or absent: a scenario that carries medicationDisclaimer with
        // the value false fails.
        if (row.medication)
            EXPECT_EQ(scenario.value("medicationDisclaimer", Json()), true);
        else
            EXPECT_FALSE(scenario.contains("medicationDisclaimer"));
    }
}

TEST(FunctionalScenarios, CatalogInvariants)
{
    // These are filled over the whole catalogue and compared with fixed totals after the loop.
    std::set<std::string> ids;
    std::map<long long, int> byLevel;
    int tagged = 0;
    int medication = 0;
    std::set<std::string> captionsSeen;
    for (const auto& scenario : getFunctionalScenarios()) {
        const auto id = jsonString(scenario, "id");
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id";
        byLevel[jsonInt(scenario, "difficulty_level")]++;
        for (const char* member : {"title", "context", "question", "successNote"})
            EXPECT_FALSE(jsonString(scenario, member).empty()) << member;
        // The mark may stand anywhere in the question; only its presence is checked.
        EXPECT_NE(jsonString(scenario, "question").find('?'), std::string::npos);

        // Only art-heritage scenarios may carry tags. The reverse does not hold, as
        // museum-direction-request is in that module and has none.
        if (scenario.contains("territory_tags")) {
            ++tagged;
            EXPECT_EQ(jsonString(scenario, "moduleId"), "art-heritage");
        }
        if (jsonBool(scenario, "medicationDisclaimer"))
            ++medication;

        // The module comes from the field, with one deliberate exception.
        const auto* fieldModule = findModuleForField(jsonString(scenario, "semantic_field"));
        // ASSERT is needed because fieldModule is dereferenced below. It ends the whole test, so
        // later scenarios and the totals are then not checked.
        ASSERT_NE(fieldModule, nullptr);
        // The field of this scenario is tecnologia, which leads to tools-symbols, so the general
        // rule in the other branch would reject it.
        if (id == "home-remote-request")
            EXPECT_EQ(jsonString(scenario, "moduleId"), "daily-essentials");
        else
            EXPECT_EQ(jsonString(scenario, "moduleId"), fieldModule->id);
        // Gathers the caption each scenario would show, for the comparison with the full caption
        // table at the end.
        captionsSeen.insert(getScenarioModuleCaption(jsonString(scenario, "moduleId")));

        const auto& cues = scenario.at("cues");
        // The cues come in a fixed order, with the one that gives the key word last. The count is
        // asserted because they are read by index.
        ASSERT_EQ(cues.size(), 3u);
        EXPECT_EQ(jsonString(cues[0], "stage"), "funzionale");
        EXPECT_EQ(jsonString(cues[1], "stage"), "semantico");
        EXPECT_EQ(jsonString(cues[2], "stage"), "fonologico");
        for (const auto& cue : cues)
            EXPECT_FALSE(jsonString(cue, "text").empty());
        // With start position 0, rfind can match only at the very beginning, so this tests for a
        // prefix; any other text gives npos, which is not 0.
        EXPECT_EQ(jsonString(cues[2], "text").rfind("La parola chiave ", 0), 0u) << jsonString(cues[2], "text");

        const auto& options = scenario.at("options");
        ASSERT_EQ(options.size(), 4u);
        // A multiset keeps repeated tags, so two options with the same tag show up in the
        // comparison below; a set would merge them.
        std::multiset<std::string> tags;
        std::set<std::string> optionIds;
        int correct = 0;
        for (const auto& option : options) {
            tags.insert(jsonString(option, "feedbackTag"));
            EXPECT_TRUE(optionIds.insert(jsonString(option, "id")).second) << "duplicate option id";
            EXPECT_FALSE(jsonString(option, "text").empty());
            // The member must exist, or at() throws, and it must be a real boolean; a number or a
            // text such as "true" is refused.
            ASSERT_TRUE(option.at("isCorrect").is_boolean());
            if (jsonBool(option, "isCorrect")) {
                ++correct;
                // Together with the checks after the loop this ties the tag to the answer: one
                // correct option, one functional-direct tag, and both on the same option.
                EXPECT_EQ(jsonString(option, "feedbackTag"), "functional-direct");
            }
            // The reverse follows as well, since each scenario must have one generic option and
            // one too-generic tag.
            if (jsonString(option, "id") == "generic") {
                EXPECT_EQ(jsonString(option, "feedbackTag"), "too-generic");
            }
        }
        EXPECT_EQ(correct, 1);
        // Each of the four tags must occur exactly once, but the options may be listed in any
        // order.
        EXPECT_THAT(tags, UnorderedElementsAre("functional-direct", "wrong-context", "too-generic", "wrong-action"));
        EXPECT_EQ(optionIds.count("generic"), 1u);

        // The correct sentence is the only one that should solve the need: no two options alike.
        std::set<std::string> texts;
        // The texts are compared exactly, so two that differ by a single character count as
        // different.
        for (const auto& option : options)
            EXPECT_TRUE(texts.insert(jsonString(option, "text")).second) << "repeated option text";
    }
    // These totals have to change along with the catalogue. The levels add up to 25 + 45 + 19 =
    // 89, the number of ids, so a scenario at any other level breaks one of these checks.
    EXPECT_EQ(ids.size(), 89u);
    EXPECT_EQ(byLevel[1], 25);
    EXPECT_EQ(byLevel[2], 45);
    EXPECT_EQ(byLevel[3], 19);
    EXPECT_EQ(tagged, 17);
    EXPECT_EQ(medication, 2);

    // Every module caption is shown by some scenario; the fallback never is.
    std::set<std::string> expectedCaptions;
    // The entry with the empty module holds the fallback caption and is skipped. The equality
    // below works both ways: a module without scenarios leaves its caption out of captionsSeen,
    // and a scenario whose module has no caption adds the fallback to it.
    for (const auto& [module, caption] : getScenarioModuleCaptions())
        if (!module.empty())
            expectedCaptions.insert(caption);
    EXPECT_EQ(captionsSeen, expectedCaptions);
}

TEST(FunctionalScenarios, RowsGivenInFull)
{
    const auto* water = findFunctionalScenario("daily-water-request");
    ASSERT_NE(water, nullptr);
    // The whole object is compared, so a member too many fails just like a wrong text: this
    // scenario has neither medicationDisclaimer nor territory_tags.
    EXPECT_EQ(*water, Json::parse(R"({
        "id": "daily-water-request",
        "title": "Chiedere da bere",
        "context": "Sei a tavola e vuoi chiedere da bere.",
        "question": "Quale richiesta è più utile in questo momento?",
        "difficulty_level": 1,
        "semantic_field": "cibo",
        "moduleId": "daily-essentials",
        "successNote": "Richiesta breve e diretta per un bisogno quotidiano.",
        "cues": [
            {"stage": "funzionale", "text": "Pensa a una frase breve che esprima il bisogno in modo diretto."},
            {"stage": "semantico", "text": "Serve una bevanda semplice e quotidiana."},
            {"stage": "fonologico", "text": "La parola chiave è acqua."}
        ],
        "options": [
            {"id": "water", "text": "Vorrei dell'acqua.", "isCorrect": true, "feedbackTag": "functional-direct"},
            {"id": "book", "text": "Cerco un libro.", "isCorrect": false, "feedbackTag": "wrong-context"},
            {"id": "generic", "text": "Non lo so.", "isCorrect": false, "feedbackTag": "too-generic"},
            {"id": "lamp", "text": "Accendo la lampada.", "isCorrect": false, "feedbackTag": "wrong-action"}
        ]
    })"));

    const auto* medicine = findFunctionalScenario("medicine-reminder");
    ASSERT_NE(medicine, nullptr);
    // The full example with medicationDisclaimer, matching the mark in row 6 of the table above.
    EXPECT_EQ(*medicine, Json::parse(R"({
        "id": "medicine-reminder",
        "title": "Prendere la medicina",
        "context": "Dopo pranzo devi ricordare una medicina.",
        "question": "Quale frase esprime meglio il bisogno?",
        "difficulty_level": 2,
        "semantic_field": "cura_persona",
        "moduleId": "personal-care",
        "medicationDisclaimer": true,
        "successNote": "La frase giusta resta concreta e legata all'azione immediata.",
        "cues": [
            {"stage": "funzionale", "text": "Concentrati su ciò che devi fare subito dopo il pasto."},
            {"stage": "semantico", "text": "Si tratta di una routine di cura personale."},
            {"stage": "fonologico", "text": "La parola chiave è medicina."}
        ],
        "options": [
            {"id": "medicine", "text": "Devo prendere la medicina.", "isCorrect": true, "feedbackTag": "functional-direct"},
            {"id": "shirt", "text": "Cambio la camicia.", "isCorrect": false, "feedbackTag": "wrong-context"},
            {"id": "generic", "text": "Mi serve una cosa.", "isCorrect": false, "feedbackTag": "too-generic"},
            {"id": "bus", "text": "Aspetto l'autobus.", "isCorrect": false, "feedbackTag": "wrong-action"}
        ]
    })"));

    const auto* colosseum = findFunctionalScenario("rome-colosseum-request");
    ASSERT_NE(colosseum, nullptr);
    // The full example with territory_tags. Their order counts, since Json arrays compare element
    // by element.
    EXPECT_EQ(*colosseum, Json::parse(R"({
        "id": "rome-colosseum-request",
        "title": "Trovare il Colosseo",
        "context": "Sei a Roma e vuoi chiedere indicazioni per il Colosseo.",
        "question": "Quale domanda è più utile?",
        "difficulty_level": 2,
        "semantic_field": "arte",
        "moduleId": "art-heritage",
        "territory_tags": ["roma", "lazio"],
        "successNote": "La frase corretta nomina subito il monumento richiesto.",
        "cues": [
            {"stage": "funzionale", "text": "Pensa a una domanda breve da fare per orientarti in città."},
            {"stage": "semantico", "text": "Cerchi un monumento romano molto noto."},
            {"stage": "fonologico", "text": "La parola chiave è Colosseo."}
        ],
        "options": [
            {"id": "colosseum", "text": "Dove si trova il Colosseo?", "isCorrect": true, "feedbackTag": "functional-direct"},
            {"id": "tower", "text": "Dov'è la torre?", "isCorrect": false, "feedbackTag": "wrong-context"},
            {"id": "generic", "text": "Dove si vede quella cosa famosa?", "isCorrect": false, "feedbackTag": "too-generic"},
            {"id": "ticket", "text": "Devo ritirare il referto.", "isCorrect": false, "feedbackTag": "wrong-action"}
        ]
    })"));

    // An unknown id gives null and no substitute scenario, so the caller has to check the pointer.
    EXPECT_EQ(findFunctionalScenario("no-such-scenario"), nullptr);
}

TEST(FunctionalScenarios, ModuleCaptions)
{
    // An empty and an unknown module id share one neutral caption, which CatalogInvariants does
    // not accept for any catalogue scenario.
    const std::pair<std::string, std::string> cases[] = {
        {"daily-essentials", "Scenario di casa, tavola e spesa vicina"},
        {"mobility-contexts", "Scenario di quartiere e spostamenti"},
        {"tools-symbols", "Scenario di lettura utile e strumenti"},
        {"art-heritage", "Scenario di arte, piazze e patrimonio visivo"},
        {"", "Scenario funzionale"},
        {"unknown", "Scenario funzionale"},
    };
    for (const auto& [module, caption] : cases)
        EXPECT_EQ(getScenarioModuleCaption(module), caption) << module;
}

TEST(FunctionalScenarios, ChoiceFeedbackByTag)
{
    // Two minimal scenarios: one with its own success note, and one whose empty note makes the
    // built-in text appear.
    const Json scenario{{"successNote", "Nota di successo."}};
    const Json silent{{"successNote", ""}};
    struct Case {
        Json scenario;
        Json option;
        std::string feedback;
        std::string status;
    };
    // A correct option takes its feedback from the scenario's note, or from a fixed text when the
    // note is empty. A wrong option is explained by its tag, and in these rows only the
    // too-generic one gets a status line of its own; the other wrong ones share one. A missing tag
    // gives a general hint, and so does functional-direct on a wrong option in the last row:
    // isCorrect decides, not the tag.
    const Case cases[] = {
        {scenario, Json{{"isCorrect", true}, {"feedbackTag", "functional-direct"}}, "Nota di successo.",
         "Scelta utile nel contesto. Puoi passare allo scenario successivo."},
        {silent, Json{{"isCorrect", true}, {"feedbackTag", "functional-direct"}},
         "Scelta corretta e funzionale nel contesto proposto.",
         "Scelta utile nel contesto. Puoi passare allo scenario successivo."},
        {scenario, Json{{"isCorrect", false}, {"feedbackTag", "wrong-context"}},
         "La risposta scelta non appartiene al contesto giusto. Riprova con calma.",
         "Resta sul bisogno pratico del contesto e scegli la risposta più utile."},
        {scenario, Json{{"id", "generic"}, {"isCorrect", false}, {"feedbackTag", "too-generic"}},
         "La risposta scelta è troppo generica. Cerca una frase più diretta e concreta.",
         "Serve una frase più diretta e concreta."},
        {scenario, Json{{"isCorrect", false}, {"feedbackTag", "wrong-action"}},
         "La risposta scelta indica un azione che non risolve questo bisogno.",
         "Resta sul bisogno pratico del contesto e scegli la risposta più utile."},
        {scenario, Json{{"isCorrect", false}}, "Riprova con calma e scegli la frase più utile nel contesto.",
         "Resta sul bisogno pratico del contesto e scegli la risposta più utile."},
        {scenario, Json{{"isCorrect", false}, {"feedbackTag", "functional-direct"}},
         "Riprova con calma e scegli la frase più utile nel contesto.",
         "Resta sul bisogno pratico del contesto e scegli la risposta più utile."},
    };
    for (const auto& c : cases) {
        const auto outcome = describeFunctionalChoice(c.scenario, c.option);
        EXPECT_EQ(outcome.feedback, c.feedback) << c.option.dump();
        EXPECT_EQ(outcome.status, c.status) << c.option.dump();
    }
}

TEST(FunctionalScenarios, CorrectOptionOfAShippedScenario)
{
    // Runs the whole path on catalogue data: look up the scenario, find its correct option,
    // describe the choice. The feedback must then be the scenario's own successNote. Both pointers
    // are asserted before they are dereferenced.
    const auto* medicine = findFunctionalScenario("medicine-reminder");
    ASSERT_NE(medicine, nullptr);
    const auto* correct = findCorrectOption(*medicine);
    ASSERT_NE(correct, nullptr);
    EXPECT_EQ(jsonString(*correct, "text"), "Devo prendere la medicina.");
    EXPECT_EQ(describeFunctionalChoice(*medicine, *correct).feedback,
              "La frase giusta resta concreta e legata all'azione immediata.");
    // With no correct option to find the result is null, whether the option list is empty or the
    // scenario itself is null.
    EXPECT_EQ(findCorrectOption(Json{{"options", Json::array()}}), nullptr);
    EXPECT_EQ(findCorrectOption(Json(nullptr)), nullptr);
}

} // namespace
} // namespace nomeva
