/*
 * Checks the assisted reading catalogue and the rules that pick the items of a session from it.
 * The catalogue is compared with the rows of catalogRows, then with general rules, and for two
 * items in full. Selection prefers items that suit a profile or track, fills its places in a
 * pattern of sentence kinds set by the band, and returns copies marked with reading mode and
 * level. KeepOrder neutralises the shuffle so that exact ids can be expected, while seeded
 * SystemRandom runs check what must hold for other orders too.
 */
#include "content/assisted_reading.h"
#include "content/cues.h"
#include "content/curriculum.h"
#include "content/text_case.h"
#include "content/tracks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace nomeva {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Holds the expected values of one item. speechText has no column because it must equal the
// sentence, and word is derived by expectedWord.
struct ItemRow {
    std::string id;
    std::string kind;
    std::string field;
    std::string module;
    std::string sentence;
    std::vector<std::pair<std::string, std::string>> options; // correct first
    bool medication;
};

const std::vector<ItemRow>& catalogRows()
{
    // Built on the first call and shared from then on. The rows are matched to the catalogue by
    // position, so a new item needs its row in the same place, and the counts in the Invariants
    // test need to change with it.
    static const std::vector<ItemRow> rows{
    {"assist-reading-water", "action", "cibo", "daily-essentials", "Bevi acqua.", {{"drink-water", "Bere acqua"}, {"open-window", "Aprire la finestra"}, {"wear-coat", "Mettere il cappotto"}}, false},
    {"assist-reading-medicine", "action", "cura_persona", "personal-care", "Prendi il farmaco.", {{"take-medicine", "Prendere il farmaco"}, {"close-door", "Chiudere la porta"}, {"wash-hands", "Lavarsi le mani"}}, true},
    {"assist-reading-bathroom", "action", "casa", "daily-essentials", "Vai in bagno.", {{"go-bathroom", "In bagno"}, {"go-market", "Al mercato"}, {"go-bed", "A letto"}}, false},
    {"assist-reading-call-daughter", "action", "relazioni", "family-relations", "Chiama tua figlia.", {{"call-daughter", "La figlia"}, {"call-doctor", "Il medico"}, {"call-driver", "L'autista"}}, false},
    {"assist-reading-read-message", "action", "lettura", "tools-symbols", "Leggi il messaggio.", {{"read-message", "Il messaggio"}, {"read-ticket", "Il biglietto"}, {"read-menu", "Il menu"}}, false},
    {"assist-reading-stop-sign", "action", "lettura", "tools-symbols", "Guarda il cartello stop.", {{"sign-stop", "Il cartello stop"}, {"sign-pharmacy", "L'insegna farmacia"}, {"sign-bus", "La fermata bus"}}, false},
    {"assist-reading-ask-help", "action", "relazioni", "family-relations", "Chiedi aiuto.", {{"ask-help", "Chiedere aiuto"}, {"hide-object", "Nascondere un oggetto"}, {"close-window", "Chiudere la finestra"}}, false},
    {"assist-reading-take-break", "action", "cura_persona", "personal-care", "Fai una pausa.", {{"take-break", "Fare una pausa"}, {"drink-coffee", "Bere un caffè"}, {"leave-home", "Uscire di casa"}}, false},
    {"assist-reading-door-closed", "statement", "casa", "daily-essentials", "La porta è chiusa.", {{"door-closed", "È chiusa"}, {"door-open", "È aperta"}, {"door-broken", "È rotta"}}, false},
    {"assist-reading-medicine-on-table", "statement", "cura_persona", "personal-care", "Il farmaco è sul tavolo.", {{"medicine-table", "Sul tavolo"}, {"medicine-bag", "Nella borsa"}, {"medicine-bathroom", "In bagno"}}, true},
    {"assist-reading-daughter-arrives", "statement", "relazioni", "family-relations", "Tua figlia arriva alle cinque.", {{"daughter-five", "Alle cinque"}, {"daughter-two", "Alle due"}, {"daughter-eight", "Alle otto"}}, false},
    {"assist-reading-bar-opens", "message", "servizi", "neighborhood-services", "Il bar apre alle sette.", {{"bar-seven", "Alle sette"}, {"bar-nine", "Alle nove"}, {"bar-ten", "Alle dieci"}}, false},
    {"assist-reading-pharmacy-closed", "message", "servizi", "neighborhood-services", "La farmacia è chiusa.", {{"pharmacy-closed", "È chiusa"}, {"pharmacy-open", "È aperta"}, {"pharmacy-full", "È piena"}}, false},
    {"assist-reading-platform-three", "message", "viaggio", "mobility-contexts", "Il binario è il tre.", {{"platform-three", "Il tre"}, {"platform-one", "L'uno"}, {"platform-six", "Il sei"}}, false},
    {"assist-reading-message-arrive-six", "message", "lettura", "tools-symbols", "Messaggio: arrivo alle sei.", {{"msg-six", "Alle sei"}, {"msg-four", "Alle quattro"}, {"msg-eight", "Alle otto"}}, false},
    {"assist-reading-umbrella-rain", "message", "casa", "daily-essentials", "Oggi piove. Porta l'ombrello.", {{"bring-umbrella", "L'ombrello"}, {"bring-book", "Il libro"}, {"bring-spoon", "Il cucchiaio"}}, false},
    {"assist-reading-light-on", "statement", "casa", "daily-essentials", "La luce è accesa.", {{"light-on", "Accesa"}, {"light-off", "Spenta"}, {"light-broken", "Rotta"}}, false},
    {"assist-reading-lunch-ready", "statement", "cibo", "daily-essentials", "Il pranzo è pronto.", {{"lunch-ready", "Sì, è pronto"}, {"lunch-cooking", "No, sta cucinando"}, {"lunch-finished", "È già finito"}}, false},
    {"assist-reading-keys-drawer", "statement", "casa", "daily-essentials", "Le chiavi sono nel cassetto.", {{"keys-drawer", "Nel cassetto"}, {"keys-table", "Sul tavolo"}, {"keys-bag", "Nella borsa"}}, false},
    {"assist-reading-bar-opens-seven", "message", "servizi", "neighborhood-services", "Il bar apre alle sette.", {{"bar-seven", "Alle sette"}, {"bar-noon", "A mezzogiorno"}, {"bar-nine", "Alle nove"}}, false},
    {"assist-reading-bus-ten-minutes", "message", "trasporti", "mobility-contexts", "L'autobus passa tra dieci minuti.", {{"bus-ten", "Tra dieci minuti"}, {"bus-five", "Tra cinque minuti"}, {"bus-hour", "Tra un'ora"}}, false},
    {"assist-reading-supermarket-closes-eight", "message", "servizi", "neighborhood-services", "Il supermercato chiude alle otto.", {{"super-eight", "Alle otto"}, {"super-six", "Alle sei"}, {"super-ten", "Alle dieci"}}, false},
    {"assist-reading-look-dog", "action", "animali", "world-orientation", "Guarda il cane.", {{"look-dog", "Guardare il cane"}, {"feed-cat", "Dare da mangiare al gatto"}, {"close-window", "Chiudere la finestra"}}, false},
    {"assist-reading-rain-today", "statement", "natura", "world-orientation", "Oggi piove.", {{"weather-rain", "Piove"}, {"weather-sun", "C'è il sole"}, {"weather-snow", "Nevica"}}, false},
    {"assist-reading-park-message", "message", "natura", "world-orientation", "Ci vediamo al parco alle quattro.", {{"meet-park", "Al parco"}, {"meet-station", "Alla stazione"}, {"meet-home", "A casa"}}, false},
    {"assist-reading-look-painting", "action", "arte", "art-heritage", "Guarda il quadro.", {{"look-painting", "Guardare il quadro"}, {"open-book", "Aprire il libro"}, {"turn-light", "Accendere la luce"}}, false},
    {"assist-reading-museum-open", "statement", "arte", "art-heritage", "Il museo è aperto.", {{"museum-open", "È aperto"}, {"museum-closed", "È chiuso"}, {"museum-far", "È lontano"}}, false},
    {"assist-reading-visit-message", "message", "arte", "art-heritage", "La visita al museo comincia alle tre.", {{"visit-three", "Alle tre"}, {"visit-five", "Alle cinque"}, {"visit-nine", "Alle nove"}}, false},
    };
    return rows;
}

// Leaves every shuffle as it is, so the order shows the selection rules alone.
class KeepOrder final : public Random {
public:
    // A Fisher-Yates shuffle that runs from the end draws below(i + 1) for place i. The highest
    // answer, i, swaps each element with itself. For a bound of 0 the subtraction would wrap round
    // to the largest 64-bit value, so 0 is returned instead.
    std::uint64_t below(std::uint64_t bound) override { return bound == 0 ? 0 : bound - 1; }
};

// The sentence in lower case without its punctuation; apostrophes stay.
std::string expectedWord(const std::string& sentence)
{
    std::string out;
    // "Oggi piove. Porta l'ombrello." becomes "oggi piove porta l'ombrello". Working byte by byte
    // does not harm accented letters, because no byte of a multi-byte UTF-8 character equals one
    // of these ASCII signs.
    for (const char c : toLowerText(sentence)) {
        if (std::string_view(".,:;!?").find(c) != std::string_view::npos)
            continue;
        // Drops a space at the start or after another space, so removing a sign that stood between
        // two spaces leaves one and not two.
        if (c == ' ' && (out.empty() || out.back() == ' '))
            continue;
        out.push_back(c);
    }
    // A space before the final sign would otherwise stay at the end once that sign is gone.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::vector<std::string> idsOf(const std::vector<Json>& items)
{
    // Keeps the order of the items, so comparing ids also checks the order in which the places
    // were filled.
    std::vector<std::string> ids;
    for (const auto& item : items)
        ids.push_back(jsonString(item, "id"));
    return ids;
}

std::vector<std::string> kindsOf(const std::vector<Json>& items)
{
    std::vector<std::string> kinds;
    for (const auto& item : items)
        kinds.push_back(jsonString(item, "sentenceKind"));
    return kinds;
}

TEST(AssistedReadingCatalog, ItemsInCatalogOrder)
{
    const auto& items = getAssistedReadingItems();
    // The loop uses one index for both lists, so it must not start when their sizes differ.
    ASSERT_EQ(items.size(), catalogRows().size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& row = catalogRows()[i];
        const auto& item = items[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(jsonString(item, "id"), row.id);
        EXPECT_EQ(jsonString(item, "sentenceKind"), row.kind);
        EXPECT_EQ(jsonString(item, "semantic_field"), row.field);
        EXPECT_EQ(jsonString(item, "moduleId"), row.module);
        EXPECT_EQ(jsonString(item, "sentence"), row.sentence);
        EXPECT_EQ(jsonString(item, "speechText"), row.sentence);
        // With a null default, a missing member fails the comparison instead of throwing. An item
        // without medication must lack the member altogether; a stored false would not pass.
        if (row.medication)
            EXPECT_EQ(item.value("medicationDisclaimer", Json()), true);
        else
            EXPECT_FALSE(item.contains("medicationDisclaimer"));

        const auto& options = item.at("options");
        ASSERT_EQ(options.size(), row.options.size());
        for (std::size_t k = 0; k < options.size(); ++k) {
            EXPECT_EQ(jsonString(options[k], "id"), row.options[k].first);
            EXPECT_EQ(jsonString(options[k], "text"), row.options[k].second);
            // The null default equals neither true nor false, so each wrong option has to carry
            // isCorrect as an explicit false. The correct option is the first one in the
            // catalogue.
            EXPECT_EQ(options[k].value("isCorrect", Json()), k == 0) << row.options[k].first;
        }
    }
}

TEST(AssistedReadingCatalog, Invariants)
{
    std::set<std::string> ids;
    // A misspelt kind would get its own entry here and leave one of the three expected counts
    // short.
    std::map<std::string, int> byKind;
    for (const auto& item : getAssistedReadingItems()) {
        const auto id = jsonString(item, "id");
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id";
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // test for the prefix.
        EXPECT_EQ(id.rfind("assist-reading-", 0), 0u);
        byKind[jsonString(item, "sentenceKind")]++;
        // catalogRows has no columns for these texts, so they are at least required to be present
        // and not empty.
        for (const char* member : {"visualEmoji", "visualLabel", "caregiverHint", "generalizationHint", "question"})
            EXPECT_FALSE(jsonString(item, member).empty()) << member;
        EXPECT_NE(jsonString(item, "question").find('?'), std::string::npos);
        const auto& steps = item.at("caregiverSteps");
        // Exactly three steps are expected, none of them empty.
        ASSERT_EQ(steps.size(), 3u);
        for (const auto& step : steps)
            EXPECT_FALSE(step.get<std::string>().empty());

        // word is stored in the catalogue, not computed on reading, so editing a sentence without
        // its word fails here.
        EXPECT_EQ(jsonString(item, "word"), expectedWord(jsonString(item, "sentence")));

        int correct = 0;
        for (const auto& option : item.at("options"))
            correct += jsonBool(option, "isCorrect") ? 1 : 0;
        // Exactly one correct option keeps the question answerable without doubt. jsonBool reads
        // the flag, and each true adds one to the sum.
        EXPECT_EQ(correct, 1);
    }
    // The total is the sum of the kinds below: 10 actions, 8 statements and 10 messages.
    EXPECT_EQ(ids.size(), 28u);
    EXPECT_EQ(byKind["action"], 10);
    EXPECT_EQ(byKind["statement"], 8);
    EXPECT_EQ(byKind["message"], 10);
}

TEST(AssistedReadingCatalog, RowsGivenInFull)
{
    const auto* medicine = findAssistedReadingItem("assist-reading-medicine");
    ASSERT_NE(medicine, nullptr);
    // Compares the whole object, so a member too many fails just as a missing one does. This also
    // covers the hints, steps and question that catalogRows leaves out.
    EXPECT_EQ(*medicine, Json::parse(R"({
        "id": "assist-reading-medicine",
        "word": "prendi il farmaco",
        "sentence": "Prendi il farmaco.",
        "speechText": "Prendi il farmaco.",
        "sentenceKind": "action",
        "semantic_field": "cura_persona",
        "moduleId": "personal-care",
        "medicationDisclaimer": true,
        "visualEmoji": "💊",
        "visualLabel": "Farmaco",
        "caregiverHint": "Se serve, accompagna con il gesto di prendere una compressa, ma non anticipare subito la soluzione. L'esercizio riguarda solo le parole, non l'assunzione reale.",
        "caregiverSteps": ["Leggi la frase lentamente una sola volta.", "Aspetta prima di mimare il gesto.", "Usa il gesto solo se la risposta non parte."],
        "generalizationHint": "Collega il testo a un momento reale della giornata, ad esempio dopo il pranzo.",
        "question": "Qual è l'azione giusta?",
        "options": [
            {"id": "take-medicine", "text": "Prendere il farmaco", "isCorrect": true},
            {"id": "close-door", "text": "Chiudere la porta", "isCorrect": false},
            {"id": "wash-hands", "text": "Lavarsi le mani", "isCorrect": false}
        ]
    })"));

    const auto* bar = findAssistedReadingItem("assist-reading-bar-opens");
    ASSERT_NE(bar, nullptr);
    // This item has nothing to do with medication, and full equality shows that no
    // medicationDisclaimer is present.
    EXPECT_EQ(*bar, Json::parse(R"({
        "id": "assist-reading-bar-opens",
        "word": "il bar apre alle sette",
        "sentence": "Il bar apre alle sette.",
        "speechText": "Il bar apre alle sette.",
        "sentenceKind": "message",
        "semantic_field": "servizi",
        "moduleId": "neighborhood-services",
        "visualEmoji": "☕",
        "visualLabel": "Orario del bar",
        "caregiverHint": "Tratta la frase come un piccolo avviso di servizio: luogo più orario.",
        "caregiverSteps": ["Leggi la frase una volta.", "Lascia cercare il luogo e poi l'orario.", "Se serve, ripeti solo l'informazione temporale."],
        "generalizationHint": "Riprendi la frase davanti a un orario reale di bar o negozio.",
        "question": "A che ora apre il bar?",
        "options": [
            {"id": "bar-seven", "text": "Alle sette", "isCorrect": true},
            {"id": "bar-nine", "text": "Alle nove", "isCorrect": false},
            {"id": "bar-ten", "text": "Alle dieci", "isCorrect": false}
        ]
    })"));
    // An unknown id gives a null pointer, not a substitute item, so the result is tested before
    // use.
    EXPECT_EQ(findAssistedReadingItem("assist-reading-nothing"), nullptr);
}

TEST(AssistedReadingCatalog, SessionCopiesCarryModeAndLevel)
{
    const auto* medicine = findAssistedReadingItem("assist-reading-medicine");
    ASSERT_NE(medicine, nullptr);
    // Returns a copy with the two session members added. The catalogue is shared by all callers,
    // and the check on medicine below shows that the original did not gain them.
    const auto copy = prepareAssistedReadingItem(*medicine);
    EXPECT_EQ(copy["reading_mode"], "assisted");
    EXPECT_EQ(copy["difficulty_level"], 1);
    EXPECT_EQ(copy["sentence"], "Prendi il farmaco.");
    EXPECT_FALSE(medicine->contains("reading_mode"));
    // The order of the cues matters: first the visual label set in a fixed phrase, then the
    // caregiver hint, and last the generalization hint.
    EXPECT_THAT(buildReadingCues(copy),
                ElementsAre(Cue{"semantico", "Supporto visivo: Farmaco."},
                            Cue{"contestuale", jsonString(*medicine, "caregiverHint")},
                            Cue{"selettivo", jsonString(*medicine, "generalizationHint")}));

    // The level follows from the kind: 1 for an action, 2 for a statement, 3 for a message. An
    // unknown kind counts as an action.
    const std::pair<std::string, int> levels[] = {{"action", 1}, {"statement", 2}, {"message", 3}, {"", 1}, {"other", 1}};
    for (const auto& [kind, level] : levels) {
        Json item{{"id", "x"}};
        // For the empty name the member is left out entirely, so that row tests an item with no
        // kind at all.
        if (!kind.empty())
            item["sentenceKind"] = kind;
        EXPECT_EQ(prepareAssistedReadingItem(item)["difficulty_level"], level) << kind;
    }
}

TEST(AssistedReadingCatalog, PresentationTextsByKind)
{
    EXPECT_EQ(getSentenceKindTexts("statement").modeLabel, "Modalità: frase guidata");
    EXPECT_EQ(getSentenceKindTexts("message").chip, "Messaggio breve");
    EXPECT_EQ(getSentenceKindTexts("action").levelContext,
              "Frasi molto brevi, supporto visivo, domanda chiusa e ritmo più lento.");
    // An empty or unknown kind gives the texts for action, in line with the level it gets.
    EXPECT_EQ(getSentenceKindTexts("").kind, "action");
    EXPECT_EQ(getSentenceKindTexts("question").kind, "action");
}

TEST(AssistedReadingSelection, MatchingItemsInTheBandPattern)
{
    // Prefers the field arte and no module. Three items in the catalogue match it: look-painting,
    // museum-open and visit-message.
    const PracticeProfile custom{"solo-arte", "", "", {"arte"}, {}, "reading"};
    const auto careTrack = resolveTrackForModule("personal-care", "reading");
    // The table below dereferences the track, so the test must stop here when none is found.
    ASSERT_TRUE(careTrack.has_value());
    struct Case {
        std::string name;
        // Null stands for no preference. The table keeps pointers only, so the profile and the
        // track must outlive the loop that uses them.
        const PracticeProfile* profile;
        const ResolvedThematicTrack* track;
        std::string band;
        std::size_t count;
        std::vector<std::string> expected;
    };
    // medio fills its places with two actions, two statements and a message, then starts again, as
    // the row for 7 shows. The home profile passes over medicine although it comes early in the
    // catalogue, because enough other items match. For solo-arte the single matching action comes
    // first and water fills the second place; the statements go the same way with museum-open and
    // door-closed. visit-message also matches but is not taken, since the first four places of
    // medio hold no message.
    const Case cases[] = {
        {"home profile, medio", &getPracticeProfile("casa-bisogni"), nullptr, "medio", 4,
         {"assist-reading-water", "assist-reading-bathroom", "assist-reading-door-closed",
          "assist-reading-daughter-arrives"}},
        {"near world, lieve", &getPracticeProfile("mondo-vicino"), nullptr, "lieve", 4,
         {"assist-reading-water", "assist-reading-door-closed", "assist-reading-light-on",
          "assist-reading-umbrella-rain"}},
        {"home profile, elevato", &getPracticeProfile("casa-bisogni"), nullptr, "elevato", 4,
         {"assist-reading-water", "assist-reading-bathroom", "assist-reading-call-daughter",
          "assist-reading-door-closed"}},
        // Three matches for four places: the rest of the catalogue fills in, matches first in each kind.
        {"too few matches", &custom, nullptr, "medio", 4,
         {"assist-reading-look-painting", "assist-reading-water", "assist-reading-museum-open",
          "assist-reading-door-closed"}},
        {"track alone", nullptr, &*careTrack, "medio", 4,
         {"assist-reading-medicine", "assist-reading-take-break", "assist-reading-medicine-on-table",
          "assist-reading-door-closed"}},
        {"nothing preferred", nullptr, nullptr, "medio", 4,
         {"assist-reading-water", "assist-reading-medicine", "assist-reading-door-closed",
          "assist-reading-medicine-on-table"}},
        {"unknown band reads as medio", nullptr, nullptr, "", 4,
         {"assist-reading-water", "assist-reading-medicine", "assist-reading-door-closed",
          "assist-reading-medicine-on-table"}},
        {"pattern repeats", nullptr, nullptr, "medio", 7,
         {"assist-reading-water", "assist-reading-medicine", "assist-reading-door-closed",
          "assist-reading-medicine-on-table", "assist-reading-bar-opens", "assist-reading-bathroom",
          "assist-reading-call-daughter"}},
        {"nothing asked", &getPracticeProfile("casa-bisogni"), nullptr, "medio", 0, {}},
    };
    for (const auto& c : cases) {
        KeepOrder random;
        // The matcher compares position by position, and an empty list matches only an empty
        // selection, as the row that asks for 0 items needs.
        EXPECT_THAT(idsOf(selectAssistedReadingItems(c.count, c.profile, c.track, c.band, random)),
                    ElementsAreArray(c.expected))
            << c.name;
    }
}

TEST(AssistedReadingSelection, KindMixHoldsWhateverTheShuffle)
{
    struct Case {
        std::string profile;
        std::string band;
        std::vector<std::string> kinds;
    };
    // Four places follow the start of each pattern: lieve takes an action, two statements and a
    // message, elevato three actions and a statement. These lists hold only while the profile has
    // enough matching items of each kind, for a kind that runs out gives its place to the next.
    const Case cases[] = {
        {"casa-bisogni", "medio", {"action", "action", "statement", "statement"}},
        {"mondo-vicino", "lieve", {"action", "statement", "statement", "message"}},
        {"casa-bisogni", "elevato", {"action", "action", "action", "statement"}},
    };
    for (const auto& c : cases) {
        const auto& profile = getPracticeProfile(c.profile);
        // The seed is printed with a failure, so the same selection can be tried again.
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            SystemRandom random(seed);
            const auto items = selectAssistedReadingItems(4, &profile, nullptr, c.band, random);
            EXPECT_THAT(kindsOf(items), ElementsAreArray(c.kinds)) << c.profile << " seed " << seed;
            for (const auto& item : items) {
                // Either the semantic field or the module is enough for a match. Each profile used
                // here has at least four matches, so nothing from the rest of the catalogue may
                // slip in.
                const bool matches =
                    std::find(profile.semanticFields.begin(), profile.semanticFields.end(),
                              jsonString(item, "semantic_field")) != profile.semanticFields.end() ||
                    std::find(profile.preferredModules.begin(), profile.preferredModules.end(),
                              jsonString(item, "moduleId")) != profile.preferredModules.end();
                EXPECT_TRUE(matches) << jsonString(item, "id");
                EXPECT_EQ(item["reading_mode"], "assisted");
                // The level on the returned copy has to agree with the kind of that same item,
                // whatever place it took.
                EXPECT_EQ(item["difficulty_level"], assistedReadingLevel(jsonString(item, "sentenceKind")));
            }
        }
    }
}

TEST(AssistedReadingSelection, GroupsAreShuffledWithoutPreferences)
{
    // Collects whole id lists, so two runs count as different even when they hold the same items
    // in another order.
    std::set<std::vector<std::string>> seen;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        SystemRandom random(seed);
        const auto items = selectAssistedReadingItems(4, nullptr, nullptr, "medio", random);
        // The shuffle may change which items appear but not the kinds, which the band fixes place
        // by place.
        EXPECT_THAT(kindsOf(items), ElementsAre("action", "action", "statement", "statement"));
        seen.insert(idsOf(items));
    }
    // Twenty seeds giving one and the same list would mean that nothing is shuffled.
    EXPECT_GT(seen.size(), 1u);
}

TEST(AssistedReadingSelection, StopsWhenAPassTakesNothing)
{
    // A small catalogue of nine items, mixed by kind and with unequal groups, so that the actions
    // run out while statements and messages remain.
    const auto catalog = Json::parse(R"([
        {"id": "a1", "sentenceKind": "action"},
        {"id": "s1", "sentenceKind": "statement"},
        {"id": "a2", "sentenceKind": "action"},
        {"id": "m1", "sentenceKind": "message"},
        {"id": "s2", "sentenceKind": "statement"},
        {"id": "m2", "sentenceKind": "message"},
        {"id": "s3", "sentenceKind": "statement"},
        {"id": "m3", "sentenceKind": "message"},
        {"id": "x1"}
    ])");
    struct Case {
        std::string band;
        std::size_t count;
        std::vector<std::string> expected;
    };
    // elevato takes three actions, a statement and a message, which gives a1, a2, x1, s1, m1. In
    // the second pass no action is left, so those places are skipped and s2 comes sixth. The
    // passes go on with m2, s3 and m3. A request for 20 ends with the nine items there are,
    // because a further pass would add nothing and must not repeat for ever.
    const Case cases[] = {
        // The item without a kind reads as an action.
        {"elevato", 4, {"a1", "a2", "x1", "s1"}},
        {"elevato", 5, {"a1", "a2", "x1", "s1", "m1"}},
        {"elevato", 6, {"a1", "a2", "x1", "s1", "m1", "s2"}},
        {"elevato", 20, {"a1", "a2", "x1", "s1", "m1", "s2", "m2", "s3", "m3"}},
        {"lieve", 4, {"a1", "s1", "s2", "m1"}},
    };
    for (const auto& c : cases) {
        KeepOrder random;
        EXPECT_THAT(idsOf(selectAssistedReadingItemsFrom(catalog, c.count, nullptr, nullptr, c.band, random)),
                    ElementsAreArray(c.expected))
            << c.band << " " << c.count;
    }

    KeepOrder random;
    // Only two actions exist for the three places elevato gives them. The third is skipped, not
    // kept for later, so s1 and m1 follow within the same pass and make up the four.
    const auto twoActions = Json::parse(R"([
        {"id": "a1", "sentenceKind": "action"}, {"id": "a2", "sentenceKind": "action"},
        {"id": "s1", "sentenceKind": "statement"}, {"id": "s2", "sentenceKind": "statement"},
        {"id": "m1", "sentenceKind": "message"}
    ])");
    EXPECT_THAT(idsOf(selectAssistedReadingItemsFrom(twoActions, 4, nullptr, nullptr, "elevato", random)),
                ElementsAre("a1", "a2", "s1", "m1"));
    // With no items the first pass already takes nothing, so the result is empty although four
    // were asked for. A null catalogue is treated like an empty one.
    EXPECT_TRUE(selectAssistedReadingItemsFrom(Json::array(), 4, nullptr, nullptr, "medio", random).empty());
    EXPECT_TRUE(selectAssistedReadingItemsFrom(Json(nullptr), 4, nullptr, nullptr, "medio", random).empty());
}

TEST(AssistedReadingSelection, LargeCountTakesEveryItemOnce)
{
    KeepOrder random;
    // 40 is more than the 28 items of the catalogue, so the pattern has to go round until all
    // kinds are used up.
    const auto items = selectAssistedReadingItems(40, nullptr, nullptr, "medio", random);
    const auto ids = idsOf(items);
    // The set drops repeated ids. When both the set and the list have the size of the catalogue,
    // each item was taken exactly once.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), getAssistedReadingItems().size());
    EXPECT_EQ(ids.size(), getAssistedReadingItems().size());
}

} // namespace
} // namespace nomeva
