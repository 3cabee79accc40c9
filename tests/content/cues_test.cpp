/*
 * Pins the exact Italian hint texts made from word and scenario records, and the sequence they are
 * put in. The builders turn a Json record into a list of Cue values, each a stage name and a text,
 * and leave out a stage when the record has nothing for it. orderCuesByBand then rearranges such a
 * list by exercise type and band. The last tests cover the word-splitting and syllable-counting
 * rules that show up inside the naming cues, and the sentence prompt, which picks its text from
 * the cues or the definition.
 */
#include "content/cues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nomeva {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A complete record written out by hand, so changes to the shipped word list do not reach these
// tests. Its last cue is the fixed letter sentence, which the builders must not take for a useful
// context cue.
const Json& pane()
{
    static const Json word = Json::parse(R"({
        "id": 30, "word": "pane", "semantic_field": "cibo",
        "definition": "Alimento fatto con la farina e usato a tavola.",
        "cues": ["Si mangia nei pasti.", "Si compra dal fornaio.", "Si taglia a fette.", "Inizia con la lettera P."]
    })");
    return word;
}

// Reduces a list to its stage names, keeping order and repeats, so that sequence checks need not
// spell out the texts.
std::vector<std::string> stagesOf(const std::vector<Cue>& cues)
{
    std::vector<std::string> stages;
    for (const auto& cue : cues)
        stages.push_back(cue.stage);
    return stages;
}

TEST(NamingCues, FullWordGivesFourCues)
{
    const auto cues = buildNamingCues(pane());
    EXPECT_THAT(cues, ElementsAre(Cue{"semantico", "Descrizione breve: Alimento fatto con la farina e usato a tavola."},
                                  Cue{"contestuale", "Si mangia nei pasti."},
                                  Cue{"fonologico", "Inizia con la lettera P."},
                                  Cue{"fonemico-sillabico", "Prima parte utile: PA. Ha circa 2 sillabe."}));
    // The builder's own order is the one for elevato. For medio the first two stages trade places,
    // and for lieve semantico drops behind the sound-based cues.
    EXPECT_THAT(stagesOf(orderCuesByBand("naming", cues, "medio")),
                ElementsAre("contestuale", "semantico", "fonologico", "fonemico-sillabico"));
    EXPECT_THAT(stagesOf(orderCuesByBand("naming", cues, "elevato")),
                ElementsAre("semantico", "contestuale", "fonologico", "fonemico-sillabico"));
    EXPECT_THAT(stagesOf(orderCuesByBand("writing", cues, "lieve")),
                ElementsAre("contestuale", "fonologico", "fonemico-sillabico", "semantico"));
}

TEST(NamingCues, ContextFallsBackToTheField)
{
    struct Case {
        const char* json;
        std::vector<Cue> expected;
    };
    // In the first case both cues are letter sentences, the second despite its odd case and
    // missing full stop, so the context comes from the field, with the underscore turned into a
    // space and capitals added. Without a definition there is no semantico cue. An empty word
    // loses both sound cues, and an empty record gives an empty list.
    const Case cases[] = {
        {R"({"word": "sapone", "semantic_field": "cura_persona",
             "cues": ["Inizia con la lettera S.", " inizia con la LETTERA s"]})",
         {{"contestuale", "Area utile: Cura Persona."},
          {"fonologico", "Inizia con la lettera S."},
          {"fonemico-sillabico", "Prima parte utile: SA. Ha circa 3 sillabe."}}},
        // Blank cues are skipped on the way to the first useful one.
        {R"({"word": "occhiali", "cues": ["", "  ", "Servono per leggere."]})",
         {{"contestuale", "Servono per leggere."},
          {"fonologico", "Inizia con la lettera O."},
          {"fonemico-sillabico", "Prima parte utile: OCCHI. Ha circa 3 sillabe."}}},
        // Nothing to say but the word itself.
        {R"({"word": "uovo", "definition": "", "cues": []})",
         {{"fonologico", "Inizia con la lettera U."}, {"fonemico-sillabico", "Prima parte utile: UO. Ha circa 2 sillabe."}}},
        {R"({"word": "", "semantic_field": "arte"})", {{"contestuale", "Area utile: Arte."}}},
        {R"({})", {}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(buildNamingCues(Json::parse(c.json)), ElementsAreArray(c.expected)) << c.json;
}

TEST(ComprehensionCues, ContextCueNeverRepeatsThePrompt)
{
    struct Case {
        std::optional<std::string_view> prompt;
        std::string context;
    };
    // A prompt that repeats the first cue pushes the context on to the second. In the last case
    // the prompt is the definition: the first cue is still free to use, and the semantico cue
    // keeps the definition even so.
    const Case cases[] = {
        {std::nullopt, "Si mangia nei pasti."},
        {"Si mangia nei pasti.", "Si compra dal fornaio."},
        // Compared after normalisation, so case and punctuation do not matter.
        {"si MANGIA nei pasti", "Si compra dal fornaio."},
        {"Alimento fatto con la farina e usato a tavola.", "Si mangia nei pasti."},
    };
    for (const auto& c : cases) {
        const auto cues = buildComprehensionCues(pane(), c.prompt);
        EXPECT_THAT(cues, ElementsAre(Cue{"semantico", "Descrizione: Alimento fatto con la farina e usato a tavola."},
                                      Cue{"contestuale", c.context},
                                      Cue{"selettivo", "Confronta prima le immagini più lontane dal significato e "
                                                       "scartale con calma."}))
            << c.prompt.value_or("(none)");
    }

    // The single cue is already the prompt, so the context falls back to the field. The wording is
    // "Area semantica" here, where the naming cues say "Area utile".
    const auto onlyCue = Json::parse(R"({"word": "pane", "semantic_field": "oggetti_domestici", "cues": ["Si mangia."]})");
    EXPECT_THAT(stagesOf(buildComprehensionCues(onlyCue, "Si mangia.")), ElementsAre("contestuale", "selettivo"));
    EXPECT_EQ(buildComprehensionCues(onlyCue, "Si mangia.")[0].text, "Area semantica: Oggetti Domestici.");
    // The selettivo text is fixed and needs nothing from the record, so it remains even for an
    // empty object.
    EXPECT_THAT(stagesOf(buildComprehensionCues(Json::object(), std::nullopt)), ElementsAre("selettivo"));
}

TEST(ReadingCues, CorpusWordAndAssistedItem)
{
    // Unlike the naming cues, the context is the field even though the record has useful cues, and
    // the last hint gives the first part without a syllable count.
    EXPECT_THAT(buildReadingCues(pane()),
                ElementsAre(Cue{"semantico", "Descrizione: Alimento fatto con la farina e usato a tavola."},
                            Cue{"contestuale", "Area semantica: Cibo."},
                            Cue{"fonologico", "La parola inizia con la lettera P."},
                            Cue{"fonemico-sillabico", "Prima parte utile: PA."}));

    // An assisted item takes its cues from its own three members. The definition and the field are
    // filled in here to show that they are ignored, and no cue about letters appears. The full
    // stop after the visual label is added by the builder.
    const auto assisted = Json::parse(R"({
        "id": "assist-reading-x", "word": "il bar apre alle sette", "reading_mode": "assisted",
        "semantic_field": "servizi", "definition": "ignorata",
        "visualLabel": "Orario del bar", "caregiverHint": "Luogo più orario.", "generalizationHint": "Davanti a un negozio."
    })");
    EXPECT_THAT(buildReadingCues(assisted), ElementsAre(Cue{"semantico", "Supporto visivo: Orario del bar."},
                                                        Cue{"contestuale", "Luogo più orario."},
                                                        Cue{"selettivo", "Davanti a un negozio."}));

    auto partial = assisted;
    // One member is emptied and the other removed, which shows that both ways of having no value
    // drop the cue.
    partial["visualLabel"] = "";
    partial.erase("caregiverHint");
    EXPECT_THAT(buildReadingCues(partial), ElementsAre(Cue{"selettivo", "Davanti a un negozio."}));

    // Without the assisted mode the same record is read as a word.
    auto plain = assisted;
    plain.erase("reading_mode");
    EXPECT_THAT(stagesOf(buildReadingCues(plain)),
                ElementsAre("semantico", "contestuale", "fonologico", "fonemico-sillabico"));
}

TEST(FunctionalCues, ContextSuccessNoteAndSelection)
{
    const auto scenario = Json::parse(R"({"context": "Sei a tavola.", "successNote": "Richiesta diretta."})");
    EXPECT_THAT(buildFunctionalCues(scenario),
                ElementsAre(Cue{"contestuale", "Sei a tavola."}, Cue{"funzionale", "Richiesta diretta."},
                            Cue{"selettivo", "Cerca la frase che risolve il bisogno in modo più diretto, non quella "
                                             "solo plausibile."}));

    const auto noNote = Json::parse(R"({"context": "Sei a tavola.", "successNote": ""})");
    const auto cues = buildFunctionalCues(noNote);
    EXPECT_THAT(stagesOf(cues), ElementsAre("contestuale", "selettivo"));
    // The order for lieve is selettivo, funzionale, contestuale. With no funzionale cue in the
    // list the other two simply close up.
    EXPECT_THAT(stagesOf(orderCuesByBand("functional", cues, "lieve")), ElementsAre("selettivo", "contestuale"));
}

TEST(OrderCuesByBand, SequencesByTypeAndBand)
{
    // The order of this input matters: stages that a sequence does not rank keep it and go to the
    // end. Naming ranks the first four, so selettivo and funzionale trail in that order;
    // functional leaves semantico, fonologico and fonemico-sillabico at the end.
    const std::vector<std::string> all{"semantico", "contestuale", "fonologico", "fonemico-sillabico",
                                       "selettivo", "funzionale"};
    struct Case {
        std::string type;
        std::string band;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"naming", "elevato", {"semantico", "contestuale", "fonologico", "fonemico-sillabico", "selettivo", "funzionale"}},
        {"naming", "medio", {"contestuale", "semantico", "fonologico", "fonemico-sillabico", "selettivo", "funzionale"}},
        {"sfa", "lieve", {"contestuale", "fonologico", "fonemico-sillabico", "semantico", "selettivo", "funzionale"}},
        {"comprehension", "elevato",
         {"semantico", "contestuale", "selettivo", "fonologico", "fonemico-sillabico", "funzionale"}},
        {"reading", "medio", {"contestuale", "semantico", "selettivo", "fonologico", "fonemico-sillabico", "funzionale"}},
        {"reading", "lieve", {"selettivo", "contestuale", "semantico", "fonologico", "fonemico-sillabico", "funzionale"}},
        {"functional", "elevato",
         {"contestuale", "funzionale", "selettivo", "semantico", "fonologico", "fonemico-sillabico"}},
        {"functional", "medio", {"funzionale", "contestuale", "selettivo", "semantico", "fonologico", "fonemico-sillabico"}},
        {"functional", "lieve", {"selettivo", "funzionale", "contestuale", "semantico", "fonologico", "fonemico-sillabico"}},
        // Anything unknown: the band reads as medio, the type as functional.
        {"naming", "", {"contestuale", "semantico", "fonologico", "fonemico-sillabico", "selettivo", "funzionale"}},
        {"naming", "ELEVATO", {"contestuale", "semantico", "fonologico", "fonemico-sillabico", "selettivo", "funzionale"}},
        {"other", "medio", {"funzionale", "contestuale", "selettivo", "semantico", "fonologico", "fonemico-sillabico"}},
    };
    std::vector<Cue> cues;
    for (const auto& stage : all)
        cues.push_back({stage, stage + " text"});
    for (const auto& c : cases)
        EXPECT_THAT(stagesOf(orderCuesByBand(c.type, cues, c.band)), ElementsAreArray(c.expected))
            << c.type << " " << c.band;
}

TEST(OrderCuesByBand, EqualAndUnknownStagesKeepTheirOrder)
{
    // For naming and elevato both semantico cues come first, c before e, then f and b. The unknown
    // stages a and d follow in input order. Only a stable ordering gives this result, since
    // nothing but position separates c from e or a from d.
    const std::vector<Cue> cues{{"extra", "a"},     {"fonologico", "b"}, {"semantico", "c"},
                                {"altro", "d"},     {"semantico", "e"},  {"contestuale", "f"}};
    std::vector<std::string> texts;
    for (const auto& cue : orderCuesByBand("naming", cues, "elevato"))
        texts.push_back(cue.text);
    EXPECT_THAT(texts, ElementsAre("c", "e", "f", "b", "a", "d"));
    EXPECT_TRUE(orderCuesByBand("naming", {}, "medio").empty());
}

TEST(FirstPartHint, CutsAfterTheFirstVowelFromTheSecondLetter)
{
    // The search for a vowel starts at the second letter, so acqua skips its first a and runs on
    // to the u, giving ACQU, and uovo gives UO. The three-letter bar comes back whole. With no
    // vowel, as in crwth, the first two letters are used. Accents are folded, the apostrophe in
    // "l'acqua" is dropped, and blank input gives an empty hint.
    const std::pair<std::string, std::string> cases[] = {
        {"pane", "PA"},       {"scarpe", "SCA"},  {"acqua", "ACQU"}, {"re", "RE"},
        {"", ""},             {"  ", ""},         {"tè", "TE"},      {"bar", "BAR"},
        {"tram", "TRA"},      {"uovo", "UO"},     {"caffè", "CA"},   {"Elicottero", "ELI"},
        {"strisce pedonali", "STRI"}, {"l'acqua", "LA"}, {"crwth", "CR"}, {"wifi", "WI"},
    };
    for (const auto& [word, hint] : cases)
        EXPECT_EQ(firstPartHint(word), hint) << word;
}

TEST(CountSyllables, RunsOfVowels)
{
    // Neighbouring vowels count as one, so the result is an estimate: aiuola has the runs aiuo and
    // a, giving 2, and bicchiere has i, ie and e, giving 3. A space ends a run, which keeps the o
    // and u of "senso unico" apart. The result is 1 even for an empty text or one without vowels.
    const std::pair<std::string, int> cases[] = {
        {"acqua", 2},  {"bicchiere", 3}, {"pane", 2},        {"", 1},        {"sms", 1},
        {"aiuola", 2}, {"caffè", 2},     {"senso unico", 5}, {"PERCHÉ", 2},
    };
    for (const auto& [word, count] : cases)
        EXPECT_EQ(countSyllables(word), count) << word;
}

TEST(SentencePrompt, FromFirstUsefulCueElseDefinition)
{
    // The visible text carries a lead-in that the speech text leaves out. As with the naming
    // context, the first useful cue is chosen, and it wins over the definition.
    const auto fromCue = buildSentencePrompt(pane());
    ASSERT_TRUE(fromCue.has_value());
    EXPECT_EQ(fromCue->mode, "sentence");
    EXPECT_EQ(fromCue->visibleText, "Nel quotidiano: Si mangia nei pasti.");
    EXPECT_EQ(fromCue->speechText, "Si mangia nei pasti.");
    EXPECT_EQ(fromCue->label, "Modalità: frase breve");

    // The only cue is the letter sentence, which does not count as useful, so the definition takes
    // its place.
    const auto fromDefinition =
        buildSentencePrompt(Json::parse(R"({"definition": "Bevanda calda.", "cues": ["Inizia con la lettera C."]})"));
    ASSERT_TRUE(fromDefinition.has_value());
    EXPECT_EQ(fromDefinition->visibleText, "Nel quotidiano: Bevanda calda.");
    EXPECT_EQ(fromDefinition->speechText, "Bevanda calda.");

    // With only a letter sentence and no definition, or with a blank definition, there is nothing
    // to build from. The result is then an empty optional, so callers have to test it before
    // reading the fields.
    EXPECT_FALSE(buildSentencePrompt(Json::parse(R"({"word": "x", "cues": ["Inizia con la lettera X."]})")).has_value());
    EXPECT_FALSE(buildSentencePrompt(Json::parse(R"({"definition": " "})")).has_value());
}

} // namespace
} // namespace nomeva
