// Checks on the shipped word list as packed into the program, and on picture path resolution.

#include "common/assets.h"
#include "common/json.h"
#include "content/asset_path.h"
#include "content/normalize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace nomeva {
namespace {

// Parses the packed list once, on first use, and hands every caller the same object. A missing
// asset or text that does not parse gives a null Json instead of a throw, and a loop over null
// runs zero times, so callers need the array check in SetUp to keep from passing on nothing.
const Json& corpus()
{
    static const Json words = [] {
        const auto asset = loadAsset("data/colfis_sample.json");
        if (!asset)
            return Json();
        return parseJson(asset->bytes).value_or(Json());
    }();
    return words;
}

// Index from id to word. The pointers lead into the static list behind corpus(), so they stay
// valid after the map is gone. On a duplicate id emplace keeps the first word, and a word without
// an id lands under 0.
std::map<long long, const Json*> wordsById()
{
    std::map<long long, const Json*> byId;
    for (const auto& word : corpus())
        byId.emplace(word.value("id", 0LL), &word);
    return byId;
}

// Label for failure messages, such as "1 cane". The defaults let a word that lacks its id or text
// still be named, as 0 or an empty string, instead of throwing while a failure is being reported.
std::string describe(const Json& word)
{
    return std::to_string(word.value("id", 0LL)) + " " + word.value("word", std::string());
}

// The variant with its article removed, folded like an answer.
std::string bareForm(const std::string& variant)
{
    std::string folded = normalizeAnswer(variant);
    // The trailing space is what marks an article: "lavatrice" starts with "la" but not with "la
    // ", so it stays whole. "l " serves elided forms, because folding turns "l'uccello" into "l
    // uccello". At most one of these prefixes can match a given text, so their order does not
    // matter.
    for (const char* article : {"il ", "lo ", "la ", "l ", "i ", "gli ", "le "})
        if (folded.starts_with(article))
            return folded.substr(std::string(article).size());
    return folded;
}

// Both sides are folded and padded with a space at each end, so a match must start and end at word
// boundaries, including at the edges of the text. " ape " is not found in " una pianta con le api
// ", while "caffe" is found in a sentence ending in "caffè."
bool containsWholeWords(const std::string& text, const std::string& words)
{
    return (" " + normalizeAnswer(text) + " ").find(" " + normalizeAnswer(words) + " ") != std::string::npos;
}

class CorpusContent : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the loops below never see a
    // null list. An empty array does get through here; the id comparison is what catches that.
    void SetUp() override { ASSERT_TRUE(corpus().is_array()) << "data/colfis_sample.json is not packed or not JSON"; }
};

// Comparing whole vectors checks order, duplicates and gaps in one step. Of the ids 1 to 370, 18
// are unused, which leaves 352 expected words. Adding or dropping a word means changing the set or
// the upper bound here, and the level table in the next test.
TEST_F(CorpusContent, IdsAscendWithTheKnownGaps)
{
    const std::set<long long> unused = {68, 77, 92, 148, 150, 151, 152, 154, 155,
                                        160, 166, 167, 169, 170, 176, 177, 249, 333};
    std::vector<long long> expected;
    for (long long id = 1; id <= 370; ++id)
        if (!unused.contains(id))
            expected.push_back(id);
    std::vector<long long> ids;
    for (const auto& word : corpus())
        ids.push_back(word.at("id").get<long long>());
    EXPECT_EQ(ids, expected);
}

TEST_F(CorpusContent, FieldsAndLevelsMatchTheTable)
{
    // Word counts at levels 1, 2 and 3 for each field: servizi has 8, 26 and 11, or 45 words. All
    // the rows together add up to 352, the same number of words that the id check expects.
    const std::map<std::string, std::array<int, 3>> table = {
        {"servizi", {8, 26, 11}},      {"cibo", {20, 20, 3}},         {"arte", {6, 16, 16}},
        {"oggetti_domestici", {8, 13, 5}}, {"relazioni", {12, 10, 4}}, {"cura_persona", {5, 12, 3}},
        {"trasporti", {6, 10, 4}},     {"abbigliamento", {6, 10, 3}}, {"animali", {4, 12, 3}},
        {"lettura", {6, 10, 3}},       {"natura", {9, 6, 3}},         {"ambienti", {5, 8, 3}},
        {"tecnologia", {2, 11, 3}},    {"casa", {2, 10, 3}},          {"viaggio", {3, 6, 3}},
    };
    std::map<std::string, std::array<int, 3>> counted;
    for (const auto& word : corpus()) {
        const int level = word.at("difficulty_level").get<int>();
        // Fatal on purpose: the level minus one indexes a three-element array on the next line,
        // and any other value would write outside it.
        ASSERT_TRUE(level >= 1 && level <= 3) << describe(word);
        // A field seen for the first time starts with three zeros. A misspelled field therefore
        // becomes an extra key and fails the final comparison instead of being lost.
        ++counted[word.at("semantic_field").get<std::string>()][level - 1];
    }
    EXPECT_EQ(counted, table);
}

TEST_F(CorpusContent, RequiredMembersAndPlainValues)
{
    // The only two words whose lemma may differ from the word itself. Their singular lemmas are
    // pinned by id at the end of the test.
    const std::set<std::string> lemmaExceptions = {"occhiali", "pantaloni"};
    for (const auto& word : corpus()) {
        SCOPED_TRACE(describe(word));
        for (const char* key : {"word", "lemma", "category", "semantic_field", "definition", "emoji", "image_source"}) {
            // Must stop the test when a member is absent, since reading a missing key with [] on a
            // const Json is undefined. The [] reads of these members further down rely on this
            // check having passed.
            ASSERT_TRUE(word.contains(key) && word[key].is_string()) << key;
            EXPECT_FALSE(word[key].get<std::string>().empty()) << key;
        }
        const auto text = word["word"].get<std::string>();
        // The lambda takes unsigned char because std::isupper is undefined for negative values,
        // which the bytes of accented UTF-8 letters can be where char is signed.
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); }));
        EXPECT_EQ(word["category"], "sostantivo");
        EXPECT_TRUE(lemmaExceptions.contains(text) || word["lemma"] == word["word"]);
        const auto frequency = word.at("frequency_written").get<long long>();
        EXPECT_TRUE(frequency >= 700 && frequency <= 12000) << frequency;
        for (const char* key : {"imageability", "concreteness", "familiarity"}) {
            // A rating may be null but the key has to be there, as at() throws when it is missing.
            // The null test comes first because get<double>() throws on null.
            const auto& rating = word.at(key);
            EXPECT_TRUE(rating.is_null() || (rating.get<double>() >= 1 && rating.get<double>() <= 7)) << key;
        }
        const auto& age = word.at("age_of_acquisition");
        EXPECT_TRUE(age.is_null() || age.get<double>() > 0);
        EXPECT_TRUE(word.at("psycholinguistic_source").is_null() || word["psycholinguistic_source"].is_string());
    }
    const auto byId = wordsById();
    EXPECT_EQ(byId.at(30)->at("lemma"), "occhiale");
    EXPECT_EQ(byId.at(46)->at("lemma"), "pantalone");
}

TEST_F(CorpusContent, ReferenceRowsAreAsGiven)
{
    const auto byId = wordsById();
    const Json& cane = *byId.at(1);
    const Json expectedCane = Json::parse(R"({
        "id": 1, "word": "cane", "lemma": "cane", "frequency_written": 5000, "category": "sostantivo",
        "difficulty_level": 1, "semantic_field": "animali", "definition": "Animale domestico che abbaia.",
        "accepted_variants": ["il cane", "cagnolino"], "comprehension_distractors": [4, 12, 238],
        "emoji": "🐶",
        "cues": ["È un animale domestico.", "Abbaia.", "Si trova spesso al guinzaglio.", "Inizia con la lettera C."],
        "image_path": "/images/stimuli-v3/animali/cane.jpg",
        "imageability": 6.57, "age_of_acquisition": 2.76, "concreteness": 7, "familiarity": 6.98})");
    // Goes through the expected members only, so an additional member in the corpus row would not
    // be noticed. Arrays compare in order, so moving a cue or a distractor fails. Numbers compare
    // by value, so 7 also matches 7.0.
    for (const auto& [key, value] : expectedCane.items())
        EXPECT_EQ(cane.at(key), value) << "cane " << key;

    const Json& trabocco = *byId.at(119);
    const Json expectedTrabocco = Json::parse(R"({
        "word": "trabocco", "difficulty_level": 3, "semantic_field": "arte", "accepted_variants": ["il trabocco"],
        "comprehension_distractors": [125, 111, 118], "territory_tags": ["abruzzo"], "image_pack": "art-heritage-v1",
        "image_path": "/images/stimuli-v3/arte/trabocco.jpg", "naming_eligible": false,
        "deviation": "name_agreement_demoted", "imageability": null, "age_of_acquisition": null,
        "concreteness": null, "familiarity": null})");
    // Several expected values are null, so a null default would hide an absent member. The
    // "(missing)" text equals none of the expected values, which makes a dropped key fail just
    // like a wrong one.
    for (const auto& [key, value] : expectedTrabocco.items())
        EXPECT_EQ(trabocco.value(key, Json("(missing)")), value) << "trabocco " << key;
}

TEST_F(CorpusContent, OptionalMembersSitOnTheRightWords)
{
    const std::map<std::string, std::vector<std::string>> territory = {
        {"quadro", {"firenze", "roma", "venezia"}},
        {"statua", {"roma", "firenze", "pisa"}},
        {"museo", {"roma", "firenze", "venezia", "pisa"}},
        {"fontana", {"roma", "firenze", "pisa"}},
        {"chiesa", {"firenze", "pisa", "roma", "toscana", "lazio", "umbria", "puglia", "sicilia"}},
        {"affresco", {"firenze", "roma", "pisa", "toscana", "lazio", "umbria"}},
        {"galleria", {"firenze", "venezia", "roma", "lombardia", "veneto", "lazio"}},
        {"torre", {"pisa", "toscana"}},
        {"colosseo", {"roma", "lazio"}},
        {"duomo", {"firenze", "toscana", "lombardia"}},
        {"gondola", {"venezia", "veneto"}},
        {"trabocco", {"abruzzo"}},
        {"sassi", {"basilicata"}},
        {"bronzi", {"calabria"}},
        {"vesuvio", {"campania"}},
        {"portico", {"emilia-romagna"}},
        {"castello", {"friuli-venezia-giulia", "trentino-alto-adige", "valle-d-aosta"}},
        {"lanterna", {"liguria"}},
        {"teatro", {"marche", "sicilia"}},
        {"borgo", {"molise"}},
        {"mole", {"piemonte"}},
        {"trullo", {"puglia"}},
        {"nuraghe", {"sardegna"}},
        {"basilica", {"umbria"}},
    };
    // Three states are told apart: false, true and not present. A word outside this map must not
    // carry the member at all, so adding an explicit true to another word fails until it is listed
    // here.
    const std::map<std::string, bool> eligibility = {
        {"trabocco", false}, {"sassi", false},      {"bronzi", false}, {"basilica", false}, {"cattedrale", false},
        {"loggia", false},   {"borgo", true},       {"nuraghe", true}, {"chiostro", true},
    };
    const std::set<std::string> packs = {"art-heritage-v1", "daily-essentials-v1", "community-services-v1"};
    const std::set<std::string> deviations = {"iconographic_convention", "scene_canonical", "name_agreement_demoted",
                                              "iconographic_T_symbol"};
    std::map<std::string, int> present;
    for (const auto& word : corpus()) {
        SCOPED_TRACE(describe(word));
        const auto text = word.at("word").get<std::string>();
        const auto tags = territory.find(text);
        // An absent member and a word outside the table both become null, so the check works both
        // ways: listed words need their tags, and other words must have none. Tag order counts, as
        // in quadro, which starts with firenze, against statua, which starts with roma.
        EXPECT_EQ(word.value("territory_tags", Json()), tags == territory.end() ? Json() : Json(tags->second));
        const auto eligible = eligibility.find(text);
        EXPECT_EQ(word.value("naming_eligible", Json()), eligible == eligibility.end() ? Json() : Json(eligible->second));
        EXPECT_TRUE(!word.contains("image_pack") || packs.contains(word["image_pack"].get<std::string>()));
        EXPECT_TRUE(!word.contains("deviation") || deviations.contains(word["deviation"].get<std::string>()));
        // A rationale makes sense only next to the deviation it explains; a deviation without one
        // is accepted.
        EXPECT_TRUE(!word.contains("deviation_rationale") || word.contains("deviation"));
        for (const char* key : {"image_pack", "deviation", "deviation_rationale"})
            present[key] += word.contains(key) ? 1 : 0;
    }
    // Exact totals over the whole list. Giving one more word an image pack, for example, means
    // raising 50 to 51 here.
    EXPECT_EQ(present, (std::map<std::string, int>{{"deviation", 41}, {"deviation_rationale", 1}, {"image_pack", 50}}));
}

TEST_F(CorpusContent, DistractorsMakeAFairPictureChoice)
{
    const auto byId = wordsById();
    for (const auto& word : corpus()) {
        SCOPED_TRACE(describe(word));
        const auto id = word.at("id").get<long long>();
        const auto& distractors = word.at("comprehension_distractors");
        ASSERT_EQ(distractors.size(), 3u);
        std::set<long long> seen;
        bool otherField = false;
        // Collects the forms that would count as naming the target: the word itself and its
        // variants without their article. For cane, with the variants "il cane" and "cagnolino",
        // that is the set cane, cagnolino.
        std::set<std::string> targetForms = {normalizeAnswer(word["word"].get<std::string>())};
        for (const auto& v : word.at("accepted_variants"))
            targetForms.insert(bareForm(v.get<std::string>()));
        for (const auto& d : distractors) {
            const auto other = d.get<long long>();
            EXPECT_NE(other, id);
            EXPECT_TRUE(seen.insert(other).second) << "repeated " << other;
            // Has to be fatal, because the lookup on the next line throws for an unknown id.
            ASSERT_TRUE(byId.contains(other)) << "unknown " << other;
            const Json& o = *byId.at(other);
            // One distractor from another field is enough; the other two may share the target's
            // field.
            otherField |= o["semantic_field"] != word["semantic_field"];
            // A distractor the target also accepts as an answer (medico / dottore) is not a wrong picture.
            std::set<std::string> otherForms = {normalizeAnswer(o["word"].get<std::string>())};
            for (const auto& v : o.at("accepted_variants"))
                otherForms.insert(bareForm(v.get<std::string>()));
            for (const auto& form : otherForms)
                EXPECT_FALSE(targetForms.contains(form)) << describe(o) << " shares \"" << form << "\"";
        }
        // trabocco keeps its given distractors, all three from arte.
        EXPECT_TRUE(otherField || id == 119) << "no distractor from another field";
    }
}

TEST_F(CorpusContent, CuesAndVariantsFollowTheRules)
{
    const std::set<std::string> pluralArticles = {"i", "gli", "le"};
    for (const auto& word : corpus()) {
        SCOPED_TRACE(describe(word));
        const auto text = word.at("word").get<std::string>();
        const auto& variants = word.at("accepted_variants");
        // The lower bound protects variants[0] just below, so this check must stay fatal and stay
        // ahead of it.
        ASSERT_TRUE(variants.size() >= 1 && variants.size() <= 4) << variants;
        const auto first = variants[0].get<std::string>();
        EXPECT_EQ(bareForm(first), normalizeAnswer(text)) << "first variant is the word with its article: " << first;
        std::set<std::string> distinct;
        // Variants are compared after folding, so two that differ only in case or accents count as
        // repeated.
        for (const auto& v : variants)
            EXPECT_TRUE(distinct.insert(normalizeAnswer(v.get<std::string>())).second) << "repeated " << v;

        const auto& cues = word.at("cues");
        ASSERT_EQ(cues.size(), 4u);
        // The article of the first variant decides the number of the verb: "gli occhiali" gives
        // "gli", which is plural, while "l'uccello" gives "l", which is not. With no space in the
        // text, find returns npos and substr keeps all of it.
        const std::string firstWord = normalizeAnswer(first).substr(0, normalizeAnswer(first).find(' '));
        const bool plural = pluralArticles.contains(firstWord);
        // The letter is taken from the folded word, so an accented initial is asked for as its
        // plain capital. For occhiali the fourth cue must read "Iniziano con la lettera O."
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(normalizeAnswer(text)[0])));
        EXPECT_EQ(cues[3], std::string(plural ? "Iniziano" : "Inizia") + " con la lettera " + letter + ".");
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_FALSE(normalizeAnswer(cues[i].get<std::string>()).empty()) << "cue " << i + 1;
    }
}

TEST_F(CorpusContent, NoPromptGivesTheAnswerAway)
{
    for (const auto& word : corpus()) {
        const auto text = word.at("word").get<std::string>();
        // The fourth cue is the fixed letter sentence ("lettera" is itself a target word).
        std::vector<std::string> prompts = {word.at("definition").get<std::string>()};
        for (std::size_t i = 0; i < 3 && i < word.at("cues").size(); ++i)
            prompts.push_back(word["cues"][i].get<std::string>());
        for (const auto& prompt : prompts) {
            EXPECT_FALSE(containsWholeWords(prompt, text)) << describe(word) << ": " << prompt;
            // The lemma is searched as well because for occhiali and pantaloni it differs from the
            // word, and "occhiale" in a prompt would give the answer away just as much.
            EXPECT_FALSE(containsWholeWords(prompt, word.at("lemma").get<std::string>())) << describe(word) << ": " << prompt;
        }
    }
}

TEST_F(CorpusContent, EveryPictureIsShippedUnderItsWord)
{
    for (const auto& word : corpus()) {
        // File names come from the folded word, so accents are dropped and spaces become hyphens,
        // while the field name is used unchanged, underscore included. Renaming a word or moving
        // it to another field therefore means moving its picture too.
        std::string name = normalizeAnswer(word.at("word").get<std::string>());
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string expected =
            "/images/stimuli-v3/" + word.at("semantic_field").get<std::string>() + "/" + name + ".jpg";
        EXPECT_EQ(word.at("image_path"), expected) << describe(word);
        EXPECT_TRUE(hasAsset(expected)) << describe(word) << ": no picture " << expected;
    }
}

// Two helpers the checks above rely on, pinned on the cases they must get right.
TEST(CorpusContentHelpers, WholeWordsAndBareForms)
{
    struct Case {
        const char* text;
        const char* words;
        bool found;
    };
    // The pairs sit close to the boundary: "api" must not match "ape", "ferro" alone must not
    // match "ferro da stiro", and the apostrophe in "L'acqua" must separate the article from the
    // word.
    const Case cases[] = {
        {"Si usa per il caffè.", "caffe", true},
        {"Ha il sapore del pepe.", "pepe", true},
        {"Una pianta con le api.", "ape", false},
        {"Stiro con il ferro da stiro.", "ferro da stiro", true},
        {"Il ferro caldo.", "ferro da stiro", false},
        {"L'acqua fresca.", "acqua", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(containsWholeWords(c.text, c.words), c.found) << c.text << " / " << c.words;
    EXPECT_EQ(bareForm("l'uccello"), "uccello");
    EXPECT_EQ(bareForm("gli occhiali"), "occhiali");
    EXPECT_EQ(bareForm("lavatrice"), "lavatrice");
}

TEST(ResolveAssetPath, TurnsPicturePathsIntoContentRelativeOnes)
{
    struct Case {
        const char* path;
        const char* resolved;
    };
    // Only a path that starts with a slash changes, gaining a dot in front, so "/" becomes "./".
    // Relative paths, names that start with a dot, full URLs and the empty string come back as
    // they were.
    const Case cases[] = {
        {"./images/stimuli-v3/cibo/pane.jpg", "./images/stimuli-v3/cibo/pane.jpg"},
        {"/images/stimuli-v3/cibo/pane.jpg", "./images/stimuli-v3/cibo/pane.jpg"},
        {"images/x.jpg", "images/x.jpg"},
        {"", ""},
        {"/", "./"},
        {".hidden/x.jpg", ".hidden/x.jpg"},
        {"https://example.org/x.jpg", "https://example.org/x.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveAssetPath(c.path), c.resolved) << c.path;
}

} // namespace
} // namespace nomeva
