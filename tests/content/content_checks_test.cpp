// Rules a reader of the shipped texts would otherwise have to catch; each failure lists the
// offending items. tools/corpus/build_corpus.py --check runs the same rules on the sources.

#include "common/assets.h"
#include "content/features.h"
#include "content/normalize.h"
#include "content/scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace nomeva {
namespace {

const Json& corpus()
{
    // Loaded once, on the first call. A missing asset, a failed parse or a root that is not an
    // array all end as an empty array, which the size check in SetUp turns into a clear failure.
    static const Json words = [] {
        const auto asset = loadAsset("data/colfis_sample.json");
        auto parsed = asset ? parseJson(asset->bytes) : std::nullopt;
        return parsed && parsed->is_array() ? *parsed : Json::array();
    }();
    return words;
}

// Texts the product fixes word for word; the checks do not judge them.
const std::map<std::string, std::vector<std::string>>& fixedTexts()
{
    static const std::map<std::string, std::vector<std::string>> texts = {
        {"cane", {"Animale domestico che abbaia.", "È un animale domestico.", "Abbaia.", "Si trova spesso al guinzaglio."}},
        {"pane", {"Alimento fatto con la farina e usato a tavola.", "Si mangia nei pasti."}},
        {"casa", {"È un edificio, un'abitazione.", "Serve per viverci, ripararsi, stare con la famiglia.",
                  "Ci si abita, ci si torna, si arreda.", "Ha i muri, il tetto, le finestre, le stanze.",
                  "Si trova in città, in paese, in campagna.",
                  "Fa pensare alla famiglia, al focolare, al tornare a casa."}},
        {"caffè", {"È una bevanda, un cibo.", "Si beve al mattino o dopo i pasti per svegliarsi.",
                   "Si beve, si zucchera, si mescola.", "È nero, caldo, amaro, profumato.",
                   "Si fa in cucina, si compra al bar.", "Fa pensare alla colazione, al bar, alla pausa."}},
        {"vigile del fuoco", {"È una persona, chi spegne gli incendi e aiuta in emergenza.",
                              "Spegne gli incendi e soccorre le persone.",
                              "Spegne il fuoco, salva le persone, interviene nelle emergenze.",
                              "È una persona in divisa, con casco ed elmetto.",
                              "Lavora alla caserma dei pompieri, interviene dove serve.",
                              "Fa pensare al fuoco, all'emergenza, ai pompieri."}},
    };
    return texts;
}

bool isFixed(const std::string& word, const std::string& text)
{
    // Compares the raw text, so one changed letter or full stop makes the text subject to the
    // checks again.
    const auto it = fixedTexts().find(word);
    return it != fixedTexts().end() && std::find(it->second.begin(), it->second.end(), text) != it->second.end();
}

// Definite articles, with "l" for the elided one. "un", "uno" and "una" are not here: bareForm
// strips them itself, while the variant check treats them as function words.
const std::set<std::string> kArticles = {"il", "lo", "la", "l", "i", "gli", "le"};
const std::set<std::string> kFunctionWords = {
    "il",   "lo",  "la",   "l",    "i",    "gli",   "le",   "un",   "uno",  "una",   "di",   "d",   "da",
    "del",  "dello", "della", "dei", "degli", "delle", "a",  "ad",   "al",   "allo",  "alla", "ai",  "agli",
    "alle", "in",  "nel",  "nello", "nella", "nei",  "negli", "nelle", "con", "col",  "per",  "su",  "sul",
    "sullo", "sulla", "sui", "sugli", "sulle", "tra", "fra",  "e",    "ed",   "o",     "che",  "non"};

std::vector<std::string> tokens(const std::string& text)
{
    std::istringstream in(normalizeAnswer(text));
    std::vector<std::string> out;
    for (std::string token; in >> token;)
        out.push_back(token);
    return out;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator = " ")
{
    std::string out;
    for (const auto& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

bool containsPhrase(const std::string& text, const std::string& phrase)
{
    // The spaces around both sides make this a whole-word match: "pane" is found in "il pane
    // fresco" but not in "panetteria". Only the text is normalised here, so the phrase must
    // already be.
    return (" " + normalizeAnswer(text) + " ").find(" " + phrase + " ") != std::string::npos;
}

// Normalised, without a leading article.
std::string bareForm(const std::string& text)
{
    auto words = tokens(text);
    // A lone article stays, so the result is not emptied: "la casa" gives "casa", but "la" stays
    // "la".
    if (words.size() > 1 && (kArticles.contains(words[0]) || words[0] == "un" || words[0] == "uno" || words[0] == "una"))
        words.erase(words.begin());
    return join(words);
}

bool isLetterCue(const std::string& cue)
{
    // Such cues speak of the first letter, not of the meaning, so the checks on wording leave them
    // out.
    const auto folded = normalizeAnswer(cue);
    return folded.starts_with("inizia con la lettera") || folded.starts_with("iniziano con la lettera");
}

std::string firstCue(const Json& word)
{
    for (const auto& cue : word["cues"])
        if (!isLetterCue(cue.get<std::string>()))
            return cue.get<std::string>();
    // No cue about the meaning: NoTwoWordsShowTheSamePrompt then falls back to the definition.
    return {};
}

std::string describe(const Json& word)
{
    return std::to_string(word["id"].get<long long>()) + " " + word["word"].get<std::string>();
}

void expectNone(const std::vector<std::string>& offending)
{
    std::string table;
    for (const auto& row : offending)
        table += "\n  " + row;
    EXPECT_TRUE(offending.empty()) << offending.size() << " offending:" << table;
}

// Keeps the corpus tests from passing on nothing: a fatal failure in SetUp stops the test body
// from running. The count has to change with the corpus. Tests that need no corpus use plain TEST
// under other suite names, since GoogleTest does not allow TEST and TEST_F in one suite.
class ContentChecks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(corpus().size(), 352u) << "data/colfis_sample.json is not packed"; }
};

TEST_F(ContentChecks, NoTextOfAWordGivesItsAnswerAway)
{
    std::vector<std::string> offending;
    for (const auto& word : corpus()) {
        const auto name = word["word"].get<std::string>();
        std::set<std::string> forms{bareForm(name)};
        for (const auto& variant : word["accepted_variants"])
            forms.insert(bareForm(variant.get<std::string>()));
        std::vector<std::pair<std::string, std::string>> texts{{"definizione", word["definition"]}};
        for (const auto& cue : word["cues"])
            if (!isLetterCue(cue.get<std::string>()))
                texts.emplace_back("aiuto", cue.get<std::string>());
        if (getWordFeatureSets().contains(name))
            for (const auto& [dimension, text] : getWordFeatureSets()[name].items())
                texts.emplace_back("tratto " + dimension, text.get<std::string>());
        for (const auto& [where, text] : texts) {
            if (isFixed(name, text))
                continue;
            const auto words = tokens(text);
            for (const auto& form : forms) {
                // A one-word form also counts by its stem of five or more letters: "dipint-" in "dipinta".
                const auto stem = form.substr(0, form.find_last_not_of("aeiou") + 1);
                // For "dipinto" the trailing vowels go and "dipint" has six letters, so "dipinta"
                // matches. "pane" leaves "pan", too short, and counts only as a whole word. A form
                // made of vowels alone gives an empty stem, since npos + 1 wraps to 0, and the
                // length test rejects it before starts_with could match everything.
                const bool byStem = form.find(' ') == std::string::npos && stem.size() >= 5 &&
                                    std::any_of(words.begin(), words.end(), [&](const std::string& t) { return t.starts_with(stem); });
                if (!form.empty() && (containsPhrase(text, form) || byStem))
                    offending.push_back(describe(word) + ": " + where + " names " + form + ": " + text);
            }
        }
    }
    expectNone(offending);
}

TEST_F(ContentChecks, FirstCuesAreUniqueWithinAField)
{
    // Keyed by field and cue together, so the same cue may stand in two fields here; the
    // bySentence table of the next test catches that case. Two words of one field without a cue
    // share a key and are reported.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> byCue;
    for (const auto& word : corpus())
        byCue[{word["semantic_field"], normalizeAnswer(firstCue(word))}].push_back(word["word"]);
    std::vector<std::string> offending;
    for (const auto& [key, words] : byCue)
        if (words.size() > 1)
            offending.push_back(key.first + ": " + join(words, ", ") + " share \"" + key.second + "\"");
    expectNone(offending);
}

TEST_F(ContentChecks, NoTwoWordsShowTheSamePrompt)
{
    // Definitions are compared with definitions and sentences with sentences. A definition enters
    // the second table only for a word without a cue, and there it can clash with another word's
    // cue.
    std::map<std::string, std::vector<std::string>> byDefinition;
    std::map<std::string, std::vector<std::string>> bySentence;
    for (const auto& word : corpus()) {
        byDefinition[normalizeAnswer(word["definition"].get<std::string>())].push_back(word["word"]);
        const auto cue = firstCue(word);
        bySentence[normalizeAnswer(cue.empty() ? word["definition"].get<std::string>() : cue)].push_back(word["word"]);
    }
    std::vector<std::string> offending;
    for (const auto* table : {&byDefinition, &bySentence})
        for (const auto& [text, words] : *table)
            if (words.size() > 1)
                offending.push_back(join(words, ", ") + " show \"" + text + "\"");
    expectNone(offending);
}

TEST_F(ContentChecks, VariantsHoldNoOtherCorpusWordNorAFunctionWord)
{
    std::set<std::string> targets;
    for (const auto& word : corpus())
        targets.insert(normalizeAnswer(word["word"].get<std::string>()));
    std::vector<std::string> offending;
    for (const auto& word : corpus()) {
        const auto own = normalizeAnswer(word["word"].get<std::string>());
        // Function words that belong to the word itself are allowed in its variants: "del" may
        // stand in a variant of "vigile del fuoco".
        const auto ownWords = tokens(own);
        for (const auto& variant : word["accepted_variants"]) {
            auto words = tokens(variant.get<std::string>());
            // A leading definite article is a normal part of a variant and would otherwise be
            // reported as a function word. Without it "il pane" is one word, which the length test
            // below skips.
            if (!words.empty() && kArticles.contains(words[0]))
                words.erase(words.begin());
            if (words.size() < 2)
                continue;
            std::vector<std::string> held;
            // The last condition lets a variant of "vigile del fuoco" hold "fuoco", should that be
            // a corpus word.
            for (const auto& target : targets)
                if (target != own && containsPhrase(join(words), target) && !containsPhrase(own, target))
                    held.push_back(target);
            for (const auto& token : words)
                if (kFunctionWords.contains(token) && std::find(ownWords.begin(), ownWords.end(), token) == ownWords.end())
                    held.push_back(token);
            if (!held.empty())
                offending.push_back(describe(word) + ": \"" + variant.get<std::string>() + "\" holds " + join(held, ", "));
        }
    }
    expectNone(offending);
}

// 'f', 'm', or 0 when the variants and the ending do not tell (plurals, words in -e).
char genderOf(const Json& word)
{
    // The first variant with a telling article decides. "l" and "un" tell nothing here, so the
    // loop goes on; "i", "gli" and "le" end it with 0, so the ending of a plural is not looked at.
    for (const auto& variant : word["accepted_variants"]) {
        const auto words = tokens(variant.get<std::string>());
        if (words.empty())
            continue;
        if (words[0] == "la")
            return 'f';
        if (words[0] == "il" || words[0] == "lo")
            return 'm';
        if (words[0] == "i" || words[0] == "gli" || words[0] == "le")
            return 0;
    }
    // In a name of several words the last one counts: "vigile del fuoco" gives 'm' by "fuoco"
    // unless a variant's article decided first.
    const auto name = normalizeAnswer(word["word"].get<std::string>());
    return name.ends_with('a') ? 'f' : name.ends_with('o') ? 'm' : 0;
}

// Tells the gender of one token by its ending. Every feminine entry ends in "a" and every
// masculine one in "o", so the order of the pairs does not matter. A word such as "nuovo" matches
// none and gives 0, which ends the run of adjectives in disagreements.
char endingGender(const std::string& token)
{
    static const std::set<std::string> adverbs = {"spesso", "molto", "troppo", "poco",   "tanto",  "quanto",
                                                  "proprio", "ancora", "solo", "sempre", "dentro", "fuori",
                                                  "sopra",  "sotto",  "dietro", "presto", "almeno", "quando"};
    static const std::vector<std::pair<std::string, std::string>> endings = {
        {"ata", "ato"}, {"uta", "uto"}, {"ita", "ito"}, {"osa", "oso"}, {"nda", "ndo"}, {"tta", "tto"},
        {"sta", "sto"}, {"nta", "nto"}, {"nca", "nco"}, {"rda", "rdo"}, {"ida", "ido"}, {"ga", "go"},
        {"lla", "llo"}, {"ina", "ino"}, {"ssa", "sso"}, {"ca", "co"},   {"da", "do"},   {"ra", "ro"}};
    // Must come first: "ancora" would count as feminine by "ra" and "spesso" as masculine by
    // "sso".
    if (adverbs.contains(token))
        return 0;
    for (const auto& [feminine, masculine] : endings) {
        if (token.ends_with(feminine))
            return 'f';
        if (token.ends_with(masculine))
            return 'm';
    }
    return 0;
}

// Words of an "È ..." text whose gender differs from what the sentence needs: the adjectives right
// after "È" follow the word; a participle after a comma follows the article of "È un/una ...".
std::vector<std::string> disagreements(const std::string& text, char gender)
{
    static const std::set<std::string> skipped = {",", "e", "ed", "o", "spesso", "molto", "troppo", "poco",
                                                  "tanto", "sempre", "ancora", "anche"};
    static const std::set<std::string> participles = {"ato", "ata", "uto", "uta", "ito", "ita"};
    std::vector<std::string> wrong;
    if (!text.starts_with("È "))
        return wrong;
    // Raw words keep their apostrophe ("un'opera"); commas are words of their own.
    std::vector<std::string> raw;
    const std::regex pattern("[^\\s,.:;!?]+|,");
    // The length is taken from the literal because "È" is more than one byte in UTF-8.
    const auto rest = text.substr(std::string("È ").size());
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), pattern); it != std::sregex_iterator(); ++it)
        raw.push_back(it->str());
    if (raw.empty())
        return wrong;
    const bool feminineArticle = raw[0] == "una" || raw[0].starts_with("un'");
    if (feminineArticle || raw[0] == "un" || raw[0] == "uno") {
        // The article decides here and the gender argument is not used. In "È una persona di
        // famiglia, nato dai genitori." the word "nato" follows a comma, ends in "ato" and is
        // masculine against "una", so it is reported whatever the gender of the described word.
        const char needed = feminineArticle ? 'f' : 'm';
        // Starting at 1 keeps raw[i - 1] in range. The length test has to come before substr,
        // because size() - 3 would wrap for a two-letter word and substr would throw.
        for (std::size_t i = 1; i < raw.size(); ++i) {
            const auto word = normalizeAnswer(raw[i]);
            if (raw[i - 1] == "," && word.size() > 3 && participles.contains(word.substr(word.size() - 3)) &&
                endingGender(word) != needed)
                wrong.push_back(word);
        }
        return wrong;
    }
    if (gender == 0)
        return wrong;
    // Walks the adjectives after "È" and stops at the first word that does not look like one. For
    // 'm', "È bianca e rotonda, con il tetto a punta." reports "bianca", passes over "e", reports
    // "rotonda", passes over the comma and stops at "con", so "tetto" is not judged.
    for (const auto& token : raw) {
        const auto word = token == "," ? token : normalizeAnswer(token);
        // Comes before the function-word test, as "e", "ed" and "o" are in both sets and would
        // otherwise end the run.
        if (skipped.contains(word))
            continue;
        // "qualcosa" is named because its ending "osa" would pass for a feminine adjective.
        if (kFunctionWords.contains(word) || word == "qualcosa" || word == "qualcuno" || endingGender(word) == 0)
            break;
        if (endingGender(word) != gender)
            wrong.push_back(word);
    }
    return wrong;
}

// Feeds fixed sentences to disagreements, so the rule is tested without the corpus: the first four
// must name the wrong words, the rest must give nothing. The parentheses around the expected
// vectors keep commas inside the braces from splitting the macro arguments.
TEST(ContentChecksRule, AgreementCatchesTheKnownCases)
{
    EXPECT_EQ(disagreements("È bianca e rotonda, con il tetto a punta.", 'm'), (std::vector<std::string>{"bianca", "rotonda"}));
    EXPECT_EQ(disagreements("È stretta, spesso in salita, tra muri alti.", 'm'), (std::vector<std::string>{"stretta"}));
    EXPECT_EQ(disagreements("È composta da pezzetti di pietra.", 'm'), (std::vector<std::string>{"composta"}));
    EXPECT_EQ(disagreements("È una persona di famiglia, nato dai genitori.", 'm'), (std::vector<std::string>{"nato"}));
    EXPECT_TRUE(disagreements("È una persona di famiglia, nata dai genitori.", 'f').empty());
    EXPECT_TRUE(disagreements("È morbido, comodo e spesso a righe.", 'm').empty());
    EXPECT_TRUE(disagreements("È rialzato rispetto alla strada.", 'm').empty());
    EXPECT_TRUE(disagreements("È qualcosa da leggere.", 'm').empty());
    EXPECT_TRUE(disagreements("Si mangia calda.", 'm').empty());
}

// Covers cues and feature texts; the definition is not among them.
TEST_F(ContentChecks, AdjectivesAfterEAgreeWithTheWord)
{
    std::vector<std::string> offending;
    for (const auto& word : corpus()) {
        const auto name = word["word"].get<std::string>();
        std::vector<std::string> texts;
        for (const auto& cue : word["cues"])
            if (!isLetterCue(cue.get<std::string>()))
                texts.push_back(cue.get<std::string>());
        if (getWordFeatureSets().contains(name))
            for (const auto& [dimension, text] : getWordFeatureSets()[name].items())
                texts.push_back(text.get<std::string>());
        for (const auto& text : texts)
            if (!isFixed(name, text))
                if (const auto wrong = disagreements(text, genderOf(word)); !wrong.empty())
                    offending.push_back(describe(word) + ": " + join(wrong, ", ") + " in \"" + text + "\"");
    }
    expectNone(offending);
}

// The key word named by the last cue ("La parola chiave è acqua."), or for "inizia con AP" the
// words of the right sentence that start so.
std::vector<std::string> keyWords(const Json& scenario)
{
    static const std::regex named("La parola chiave è (.+)\\.");
    static const std::regex prefix("La parola chiave inizia con (\\w+)\\.");
    std::string right;
    for (const auto& option : scenario["options"])
        if (option.value("isCorrect", false))
            right += option["text"].get<std::string>() + " ";
    std::vector<std::string> keys;
    for (const auto& cue : scenario["cues"]) {
        // The stage picks the cue, not its place in the list.
        if (cue.value("stage", "") != "fonologico")
            continue;
        const auto text = cue["text"].get<std::string>();
        std::smatch match;
        // regex_match needs the entire cue, with its full stop, to fit. A cue worded otherwise
        // adds no key, and neither does a prefix that no word of the right sentence starts with.
        if (std::regex_match(text, match, named))
            keys.push_back(normalizeAnswer(match[1].str()));
        else if (std::regex_match(text, match, prefix))
            for (const auto& word : tokens(right))
                if (word.starts_with(normalizeAnswer(match[1].str())))
                    keys.push_back(word);
    }
    return keys;
}

TEST(ContentChecksScenarios, KeyWordsStayOutOfWrongOptionsAndContextsStayShort)
{
    ASSERT_EQ(getFunctionalScenarios().size(), 89u);
    std::vector<std::string> offending;
    for (const auto& scenario : getFunctionalScenarios()) {
        const auto id = scenario["id"].get<std::string>();
        const auto keys = keyWords(scenario);
        // Without keys the option loop has nothing to look for, so the gap is reported instead of
        // passing unnoticed.
        if (keys.empty())
            offending.push_back(id + ": no key word");
        for (const auto& option : scenario["options"])
            if (!option.value("isCorrect", false))
                for (const auto& key : keys)
                    if (containsPhrase(option["text"].get<std::string>(), key))
                        offending.push_back(id + ": wrong option \"" + option["text"].get<std::string>() + "\" holds " + key);
        const auto context = scenario["context"].get<std::string>();
        // A sentence is a run of text with the marks that close it, so "..." stays with its
        // sentence and a last one without a full stop still counts.
        const std::regex sentence("[^.!?]+[.!?]*");
        for (auto it = std::sregex_iterator(context.begin(), context.end(), sentence); it != std::sregex_iterator(); ++it) {
            // Counts words by white space, so "l'acqua" is one. Fifteen words pass, sixteen are
            // reported.
            std::istringstream in(it->str());
            const auto count = std::distance(std::istream_iterator<std::string>(in), std::istream_iterator<std::string>());
            if (count > 15)
                offending.push_back(id + ": context sentence of " + std::to_string(count) + " words: " + it->str());
        }
    }
    expectNone(offending);
}

} // namespace
} // namespace nomeva
