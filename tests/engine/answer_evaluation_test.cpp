/*
 * Pins down how answers are judged, from typed or spoken naming to written words and wrong choices
 * among options. Naming compares the normalised answer with a set of accepted forms and gives
 * "correct", "near" or "incorrect", with tolerance depending on the input mode. Written answers
 * have their own scale: "exact", "near", "partial" and "wrong". The distance tests fix the
 * character counts and sound weights by which the near misses can be understood. The last tests
 * describe a wrong choice as a JSON pattern, which choiceErrorMessage then turns into feedback for
 * a given attempt.
 */
#include "engine/answer_evaluation.h"

#include <gtest/gtest.h>

namespace nomeva {
namespace {

// A braced list of plain strings becomes a JSON array, while a list of pairs that each start with
// a string becomes an object. That is why the variants need no explicit array call.
const Json kCane = {{"word", "cane"}, {"accepted_variants", {"il cane", "cagnolino"}}};
const Json kGatto = {{"word", "gatto"}, {"accepted_variants", {"il gatto", "gattino", "micio"}}};

struct NamingCase {
    Json target;
    const char* answer;
    const char* mode;
    const char* outcome;
};

TEST(NamingEvaluation, TypedSpokenAndMultiWordAnswers)
{
    const Json ferro = {{"word", "ferro da stiro"}, {"accepted_variants", {"il ferro da stiro"}}};
    const Json acqua = {{"word", "acqua"}, {"accepted_variants", {"l'acqua"}}};
    const Json caffe = {{"word", "caffè"}, {"accepted_variants", Json::array()}};
    const Json sedia = {{"word", "sedia"}, {"accepted_variants", {"la sedia"}}};
    const Json chiave = {{"word", "chiave"}, {"accepted_variants", {"la chiave", "chiave di casa"}}};
    // Typed answers tolerate one wrong letter: "pane" is near "cane". Spoken ones go by sound:
    // "gane" costs 0.3, "cani" 0.4 and "ghatto" 0.6, all near, while "pane" and "kane" cost 1.0
    // and are incorrect. One word of a longer form also gives "near", such as "stiro" or the
    // "casa" of "chiave di casa"; "la" is near because article forms like "la cane" are accepted.
    // "cagnolini" stays incorrect although it is one letter from a variant.
    const NamingCase cases[] = {
        {kCane, "Cane", "manual", "correct"},
        {kCane, "il cane", "manual", "correct"},
        {kCane, "cagnolino", "manual", "correct"},
        {kCane, "un cane nero", "manual", "correct"},
        {kCane, "cani", "manual", "near"},
        {kCane, "pane", "manual", "near"},
        {kCane, "cne", "manual", "near"},
        {kCane, "gatto", "manual", "incorrect"},
        {kCane, "cagnolini", "manual", "incorrect"},
        {kCane, "la casa", "manual", "near"},
        {kCane, "la", "manual", "near"},
        {kCane, "gane", "voice", "near"},
        {kCane, "cani", "voice", "near"},
        {kCane, "pane", "voice", "incorrect"},
        {kCane, "kane", "voice", "incorrect"},
        {kGatto, "katto", "voice", "near"},
        {kGatto, "gatti", "voice", "near"},
        {kGatto, "ghatto", "voice", "near"},
        {kGatto, "matto", "voice", "incorrect"},
        {kGatto, "gatto nero", "voice", "correct"},
        {sedia, "sedi", "voice", "near"},
        {ferro, "ferro", "manual", "near"},
        {ferro, "stiro", "manual", "near"},
        {ferro, "ferro da stiro", "manual", "correct"},
        {acqua, "L'acqua", "manual", "correct"},
        {caffe, "Caffe", "manual", "correct"},
        {caffe, "CAFFÈ!", "voice", "correct"},
        {chiave, "casa", "manual", "near"},
        // A plain substring counts, as stated.
        {Json{{"word", "mare"}}, "amare", "manual", "correct"},
        // Guided choice is judged like a typed answer.
        {kCane, "cani", "guided-choice", "near"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evaluateNamingAnswer(c.answer, c.target, c.mode), c.outcome)
            << c.answer << " for " << c.target["word"] << " (" << c.mode << ")";
}

TEST(NamingEvaluation, FormsThatNormaliseToNothingAreNeverAccepted)
{
    // Without the guard, the empty form is a substring of every answer and the article forms
    // "il " and "la " would match any answer holding an article.
    const Json blankWord = {{"word", "?!"}, {"accepted_variants", {"...", "", 7}}};
    // Punctuation and the empty string normalise to nothing and 7 is not a string, so no form
    // remains, not even one built from an article.
    EXPECT_TRUE(acceptedNamingForms(blankWord).empty());
    EXPECT_EQ(evaluateNamingAnswer("qualsiasi cosa", blankWord, "manual"), "incorrect");
    EXPECT_EQ(evaluateNamingAnswer("il libro", blankWord, "voice"), "incorrect");
    // One letter is a single edit away from an empty form, so a kept empty form could make this
    // answer look near.
    EXPECT_EQ(evaluateNamingAnswer("x", blankWord, "manual"), "incorrect");

    const Json withBlankVariant = {{"word", "pane"}, {"accepted_variants", {"  ", "il pane"}}};
    // The word is also accepted after il, la, lo and l, whatever its gender. "il pane" is both a
    // variant and an article form but is listed once, and the blank variant adds nothing.
    EXPECT_EQ(acceptedNamingForms(withBlankVariant),
              (std::vector<std::string>{"pane", "il pane", "la pane", "lo pane", "l pane"}));
    EXPECT_EQ(evaluateNamingAnswer("libro", withBlankVariant, "manual"), "incorrect");
    // An empty answer never counts, even though "" is inside every form.
    EXPECT_EQ(evaluateNamingAnswer("  !! ", kCane, "manual"), "incorrect");
}

TEST(NamingEvaluation, MembersOfTheWrongTypeReadAsMissing)
{
    // A number is not read as the word, and a bare string is not read as a list of variants, so
    // "cane" finds nothing to match.
    const Json odd = {{"word", 12}, {"accepted_variants", "il cane"}};
    EXPECT_EQ(evaluateNamingAnswer("cane", odd, "manual"), "incorrect");
    EXPECT_EQ(evaluateNamingAnswer("cane", Json(nullptr), "voice"), "incorrect");
}

TEST(WrittenClassification, TheStatedExamples)
{
    // One replaced letter or two swapped neighbours give "near" ("banane", "bnaana"), but a letter
    // dropped inside does not: "finstra" is wrong. Beginnings depend on the target's length: "ca"
    // is near the four-letter "cane", while "ban" is only partial for the six-letter "banana", and
    // the single letter "c" is wrong. Case, accents and spaces are ignored, so "ferrodastiro" is
    // exact.
    struct Case {
        const char* word;
        Json variants;
        const char* answer;
        const char* outcome;
    } cases[] = {
        {"cane", {"il cane", "cagnolino"}, "cane", "exact"},
        {"cane", {"il cane", "cagnolino"}, "Il cane", "exact"},
        {"cane", {"il cane", "cagnolino"}, "cnae", "near"},
        {"cane", {"il cane", "cagnolino"}, "can", "near"},
        {"cane", {"il cane", "cagnolino"}, "ca", "near"},
        {"cane", {"il cane", "cagnolino"}, "gane", "near"},
        {"cane", {"il cane", "cagnolino"}, "pane", "near"},
        {"cane", {"il cane", "cagnolino"}, "c", "wrong"},
        {"banana", Json::array(), "banane", "near"},
        {"banana", Json::array(), "bnaana", "near"},
        {"banana", Json::array(), "ban", "partial"},
        {"banana", Json::array(), "ba", "partial"},
        {"finestra", Json::array(), "finestre", "near"},
        {"finestra", Json::array(), "fin", "partial"},
        {"finestra", Json::array(), "finstra", "wrong"},
        {"finestra", Json::array(), "finestrone", "wrong"},
        {"caffè", Json::array(), "CAFFE", "exact"},
        {"ferro da stiro", Json::array(), "ferrodastiro", "exact"},
        // A variant that normalises to nothing is not a target: "x" is not near an empty form.
        {"cane", {"!!"}, "x", "wrong"},
        {"cane", Json::array(), "", "wrong"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyWrittenAnswer(c.answer, c.word, c.variants), c.outcome) << c.answer << " for " << c.word;
}

TEST(Distances, CountCharactersNotBytes)
{
    // "è" is two bytes; counted as bytes the distances would double.
    EXPECT_EQ(editDistance("caffè", "caffe"), 1);
    EXPECT_EQ(editDistance("città", "citta"), 1);
    EXPECT_EQ(editDistance("", "àèì"), 3);
    EXPECT_EQ(editDistance("kitten", "sitting"), 3);
    // The distances work on the text as given, without folding accents: "è" against "a" costs a
    // full 1.0, not the 0.4 of two plain vowels.
    EXPECT_DOUBLE_EQ(phoneticDistance("è", "a"), 1.0);
    EXPECT_DOUBLE_EQ(phoneticDistance("cane", "cane"), 0.0);
}

TEST(Distances, PhoneticWeights)
{
    // Replacing one consonant by its paired sound costs 0.3, one vowel by another 0.4, adding or
    // dropping a letter 0.6, and other replacements 1.0. Costs add up: "pane" to "bani" is 0.3 +
    // 0.4 = 0.7. For "ab" and "ba", dropping and adding a letter (1.2) beats two full replacements
    // (2.0). The pairs are specific: g/k is cheap, c/k is not.
    struct Case {
        const char* a;
        const char* b;
        double cost;
    } cases[] = {
        {"cane", "gane", 0.3}, {"cane", "cani", 0.4},  {"gatto", "katto", 0.3}, {"gatto", "ghatto", 0.6},
        {"sedia", "sedi", 0.6}, {"pasta", "basta", 0.3}, {"vino", "fino", 0.3},  {"dado", "tato", 0.6},
        {"rosa", "roza", 0.3}, {"cane", "pane", 1.0},  {"cane", "kane", 1.0},   {"gatto", "matto", 1.0},
        {"bdc", "ptg", 0.9},   {"casa", "cosi", 0.8},  {"pane", "bani", 0.7},   {"ab", "ba", 1.2},
    };
    // Sums of 0.3 and 0.4 are not exact in binary, hence the tolerance.
    for (const auto& c : cases)
        EXPECT_NEAR(phoneticDistance(c.a, c.b), c.cost, 1e-9) << c.a << " / " << c.b;
}

TEST(DistractorChoice, TagsPrimaryAndMessages)
{
    const Json cane = {{"id", 1}, {"word", "cane"}, {"semantic_field", "animali"}, {"difficulty_level", 1}};
    const Json gatto = {{"id", 4}, {"word", "gatto"}, {"semantic_field", "animali"}, {"difficulty_level", 1}};
    // The target comes first and the chosen word second; id, word and field in the pattern are
    // those of the chosen word. With several tags, the shared field is the primary one.
    const Json pattern = classifyDistractorChoice(cane, gatto);
    EXPECT_EQ(pattern, (Json{{"optionId", 4},
                             {"optionWord", "gatto"},
                             {"semanticField", "animali"},
                             {"primary", "stesso campo semantico"},
                             {"tags", {"stesso campo semantico", "forma vicina", "stesso livello di difficoltà"}}}));
    EXPECT_EQ(choiceErrorMessage(pattern, 1),
              "Non è la scelta giusta: sei finito su uno stimolo della stessa area semantica.");
    // From the second attempt the opening changes, while the reason stays the same.
    EXPECT_EQ(choiceErrorMessage(pattern, 2), "Riprova con calma: sei finito su uno stimolo della stessa area semantica.");

    // Far apart in everything: no tag; the chosen word has no field at all.
    const Json farmacia = {{"id", 9}, {"word", "farmacia"}, {"difficulty_level", 2}};
    // The words differ in first letter, level and length (4 against 8). The missing field is
    // reported as null and the tags as an empty array, and the message then carries no reason.
    const Json broad = classifyDistractorChoice(cane, farmacia);
    EXPECT_EQ(broad["semanticField"], nullptr);
    EXPECT_EQ(broad["tags"], Json::array());
    EXPECT_EQ(broad["primary"], "contrasto ampio");
    EXPECT_EQ(choiceErrorMessage(broad, 3), "Riprova con calma.");

    // Same first letter only; the level of a word without one counts as 1.
    const Json cattedrale = {{"id", 241}, {"word", "cattedrale"}, {"semantic_field", "luoghi"}, {"difficulty_level", 3}};
    const Json form = classifyDistractorChoice(cane, cattedrale);
    EXPECT_EQ(form["tags"], Json({"forma vicina"}));
    EXPECT_EQ(choiceErrorMessage(form, 1), "Non è la scelta giusta: il distrattore era formalmente vicino al target.");
    // Neither word has a semantic field, and two missing fields do not count as the same field.
    // The lengths, 8 and 2, are too far apart for a form tag.
    const Json levelOnly = classifyDistractorChoice(Json{{"word", "pomodoro"}}, Json{{"word", "tè"}, {"difficulty_level", 1}});
    EXPECT_EQ(levelOnly["tags"], Json({"stesso livello di difficoltà"}));
    EXPECT_EQ(choiceErrorMessage(levelOnly, 1), "Non è la scelta giusta: il distrattore era competitivo per livello.");

    // Lengths in characters: "perché" has 6 characters (7 bytes), two more than "sole".
    EXPECT_EQ(classifyDistractorChoice(Json{{"word", "perché"}, {"difficulty_level", 2}},
                                       Json{{"word", "sole"}, {"difficulty_level", 1}})["tags"],
              Json({"forma vicina"}));
}

TEST(DistractorChoice, AssistedReadingAndFunctionalPatterns)
{
    // Comparing the serialised text also fixes the member order and shows that an absent field is
    // written as null.
    const Json item = {{"id", "assist-reading-water"}, {"semantic_field", "cibo"}};
    EXPECT_EQ(dumpJson(classifyAssistedReadingChoice(item, "Aprire la finestra")),
              R"({"primary":"comprensione non ancora centrata","optionText":"Aprire la finestra","semanticField":"cibo"})");
    const Json scenario = {{"id", "x"}};
    EXPECT_EQ(dumpJson(classifyFunctionalChoice(scenario, Json{{"text", "Non lo so."}, {"feedbackTag", "too-generic"}})),
              R"({"primary":"too-generic","optionText":"Non lo so.","semanticField":null})");
    // Without a feedbackTag the primary reason falls back to a fixed text.
    EXPECT_EQ(classifyFunctionalChoice(scenario, Json{{"text", "Boh"}})["primary"], "contesto non centrato");
}

} // namespace
} // namespace nomeva
