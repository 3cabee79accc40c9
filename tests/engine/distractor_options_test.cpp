/*
 * Checks how the wrong options for a picture exercise are chosen and which prompt text goes with
 * each mode. The first group of tests runs on the shipped corpus through a fixture that first
 * checks its size; the second builds tiny corpora by hand, so a single rule can be seen at work.
 * Selection takes its randomness as an argument: a stub that leaves the order alone makes results
 * predictable, and seeded generators make shuffled runs repeatable. The expected words for the
 * shipped corpus depend on its data, so editing that data can change them.
 */
#include "engine/distractor_options.h"

#include "../content/shipped_corpus.h"

#include "common/assets.h"
#include "content/normalize.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace nomeva {
namespace {

using ::testing::UnorderedElementsAre;

using testing_corpus::shippedCorpus;

// Returns a reference into the corpus, so the corpus has to outlive the caller's use of it. The
// first entry with the word wins; an unknown word gives an empty object.
const Json& shippedWord(std::string_view word)
{
    for (const auto& entry : shippedCorpus())
        if (jsonString(entry, "word") == word)
            return entry;
    // Static, because the function returns a reference: a local object would be gone by the time
    // the caller reads it.
    static const Json none = Json::object();
    return none;
}

// Always picks the last position, so the shuffle leaves the order alone.
class KeepOrder final : public Random {
public:
    // A bound of 4 gives 3, the last index. Zero is handled apart because 0 - 1 would wrap round
    // to the largest 64-bit value.
    std::uint64_t below(std::uint64_t bound) override { return bound == 0 ? 0 : bound - 1; }
};

// Keeps the order of the options, so callers can compare either the order itself or just the set
// of words.
std::vector<std::string> wordsOf(const std::vector<Json>& options)
{
    std::vector<std::string> words;
    for (const auto& option : options)
        words.push_back(jsonString(option, "word"));
    return words;
}

// The count includes the target, so a count of 4 leaves at most three words here and a count of 2
// leaves one.
std::vector<std::string> distractorWords(const Json& target, long long level, std::string_view mode, int count = 4)
{
    KeepOrder random;
    auto words = wordsOf(selectDistractorOptions(target, shippedCorpus(), level, mode, count, random));
    // The target is one of the returned options and is taken out by its word, which leaves the
    // distractors alone to compare.
    words.erase(std::remove(words.begin(), words.end(), jsonString(target, "word")), words.end());
    return words;
}

class ShippedOptions : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running. Without the check, the tests that
    // loop over the corpus would pass on an empty one, having compared nothing.
    void SetUp() override { ASSERT_EQ(shippedCorpus().size(), 352u) << "the corpus file is not packed"; }
};

TEST_F(ShippedOptions, CaneByLevelAndPromptMode)
{
    const auto& cane = shippedWord("cane");
    EXPECT_THAT(distractorWords(cane, 1, "word"), UnorderedElementsAre("fiore", "montagna", "vento"));
    // Both level and mode differ from the call above: montagna gives way to sole, while fiore and
    // vento stay.
    EXPECT_THAT(distractorWords(cane, 2, "definition"), UnorderedElementsAre("fiore", "vento", "sole"));
    // gatto is listed as a distractor but competes too closely for level 1.
    EXPECT_THAT(distractorWords(cane, 1, "word", 2), UnorderedElementsAre("fiore"));
}

TEST_F(ShippedOptions, LevelOneNeverTakesTwoFromTheTargetField)
{
    for (const auto& target : shippedCorpus())
        for (const char* mode : {"word", "definition", "sentence"}) {
            // A fresh stub for each selection, so no draw depends on the ones before it.
            KeepOrder random;
            int sameField = 0;
            // The target comes back among its own options and shares its own field, so it is left
            // out by id. Otherwise each selection would start with a count of one.
            for (const auto& option : selectDistractorOptions(target, shippedCorpus(), 1, mode, 4, random))
                if (option["id"] != target["id"] && option["semantic_field"] == target["semantic_field"])
                    ++sameField;
            EXPECT_LE(sameField, 1) << target["word"] << " " << mode;
        }
}

// The option's word counts as an answer for the target: it is one of the target's accepted forms
// (article dropped), a single word of one of its variants, or the other way round.
bool countsAsAnswerFor(const Json& target, const Json& option)
{
    // Variants are searched with a space on both sides of the text and of the answer, so "pane" is
    // found in " pane fresco " but not in " panettone ".
    const auto optionWord = normalizeAnswer(jsonString(option, "word"));
    const auto targetWord = normalizeAnswer(jsonString(target, "word"));
    auto namesWord = [](const Json& word, const std::string& answer) {
        for (const auto& variant : word.value("accepted_variants", Json::array())) {
            const auto folded = " " + normalizeAnswer(variant.get<std::string>()) + " ";
            if (folded.find(" " + answer + " ") != std::string::npos)
                return true;
        }
        // Also reached when the word has no accepted_variants key, since the lookup then yields an
        // empty array.
        return false;
    };
    // Variants are checked in both directions because a synonym may be listed on just one of the
    // two words.
    return optionWord == targetWord || namesWord(target, optionWord) || namesWord(option, targetWord);
}

// Tries 18 selections per target: three levels, three modes and two counts. What counts as a right
// answer is worked out here with countsAsAnswerFor instead of asking isAlsoRightAnswer, so a
// mistake in the engine's own rule can still show up.
TEST_F(ShippedOptions, EveryItemHasExactlyOneRightPicture)
{
    // Failures are collected and printed together, so one run shows every bad combination and not
    // just the first.
    std::vector<std::string> offending;
    for (const auto& target : shippedCorpus())
        for (long long level : {1, 2, 3})
            for (const char* mode : {"word", "definition", "sentence"})
                for (int count : {2, 4}) {
                    // The seed comes from id and level, so a failure can be repeated: id 12 at
                    // level 3 gives 123. The modes and counts of that pair share the seed.
                    SystemRandom random(static_cast<std::uint64_t>(target["id"].get<long long>() * 10 + level));
                    const auto options = selectDistractorOptions(target, shippedCorpus(), level, mode, count, random);
                    const auto prompt = promptTextForMode(target, mode);
                    // The target counts too, so the expected total is exactly one. Zero means the
                    // target is missing; two or more means another picture would also be right.
                    int right = 0;
                    for (const auto& option : options) {
                        const auto own = promptTextForMode(option, mode);
                        // Both prompts must exist before they are dereferenced, and two missing
                        // prompts do not count as the same prompt.
                        const bool samePrompt = prompt && own && normalizeAnswer(*prompt) == normalizeAnswer(*own);
                        if (option["id"] == target["id"] || samePrompt || countsAsAnswerFor(target, option))
                            ++right;
                    }
                    // The size is checked as well: a list that came out short could still hold
                    // exactly one right picture.
                    if (right != 1 || options.size() != static_cast<std::size_t>(count))
                        offending.push_back(jsonString(target, "word") + " L" + std::to_string(level) + " " + mode +
                                            " K" + std::to_string(count) + ": " + std::to_string(right) +
                                            " right of " + std::to_string(options.size()));
                }
    EXPECT_TRUE(offending.empty()) << ::testing::PrintToString(offending);
}

TEST_F(ShippedOptions, ShuffleUsesTheInjectedRandomOnly)
{
    const auto& cane = shippedWord("cane");
    // Two generators with the same seed must give the same order; any other source of chance in
    // the selection could make the two lists differ.
    SystemRandom first(7);
    SystemRandom second(7);
    const auto a = selectDistractorOptions(cane, shippedCorpus(), 2, "word", 4, first);
    EXPECT_EQ(wordsOf(a), wordsOf(selectDistractorOptions(cane, shippedCorpus(), 2, "word", 4, second)));
    KeepOrder keep;
    const auto ordered = selectDistractorOptions(cane, shippedCorpus(), 2, "word", 4, keep);
    // With the order left alone the target comes first, which shows that its place on screen is
    // due to the shuffle.
    EXPECT_EQ(ordered.front()["word"], "cane");
    // The seeded run holds the same four words as the unshuffled one, so here chance changes their
    // order and not the choice.
    EXPECT_THAT(wordsOf(a), UnorderedElementsAre("cane", ordered[1]["word"], ordered[2]["word"], ordered[3]["word"]));
}

// Builds a corpus entry with the fields these tests need. The distractors are ids of other
// entries, and the image path is put together from field and word: "pane" in "cibo" gives
// /images/stimuli-v3/cibo/pane.jpg.
Json word(int id, const char* text, const char* field, int level, const char* definition,
          std::vector<std::string> variants = {}, std::vector<int> distractors = {})
{
    return Json{{"id", id},
                {"word", text},
                {"category", "sostantivo"},
                {"difficulty_level", level},
                {"semantic_field", field},
                {"definition", definition},
                {"accepted_variants", variants},
                {"comprehension_distractors", distractors},
                {"cues", {std::string("Si trova in ") + text + ".", "Inizia con la lettera X."}},
                {"image_path", std::string("/images/stimuli-v3/") + field + "/" + text + ".jpg"}};
}

TEST(DistractorOptions, SynonymsAndTwinPromptsAreNeverOffered)
{
    // duomo is the most suitable candidate by far, yet it names the same building.
    const Json cattedrale = word(1, "cattedrale", "arte", 3, "La chiesa del vescovo.", {"la cattedrale", "il duomo"}, {2, 3});
    // Field and level are the same throughout, so variants, definitions and the listed distractor
    // ids make the difference. Ids 2 and 3 are duomo and castello: being listed does not save
    // duomo from being dropped.
    const Json corpus = Json::array({cattedrale, word(2, "duomo", "arte", 3, "La chiesa principale."),
                                     word(3, "castello", "arte", 3, "La chiesa del vescovo."),
                                     word(4, "ponte", "arte", 3, "Passa sopra il fiume."),
                                     word(5, "teatro", "arte", 3, "Si vedono gli spettacoli.")});
    KeepOrder random;
    // Once duomo is out, exactly three candidates are left for the three free places, so each of
    // them must appear.
    EXPECT_THAT(wordsOf(selectDistractorOptions(cattedrale, corpus, 3, "word", 4, random)),
                UnorderedElementsAre("cattedrale", "castello", "ponte", "teatro"));
    // castello shares the definition: fine with the word prompt, a second right picture with the definition.
    EXPECT_THAT(wordsOf(selectDistractorOptions(cattedrale, corpus, 3, "definition", 4, random)),
                UnorderedElementsAre("cattedrale", "ponte", "teatro"));
    // The same holds when only the other word lists the target among its variants.
    const Json duomo = corpus[1];
    // Works on a copy, because the last expectation still reads the unchanged corpus.
    Json reversed = corpus;
    reversed[1]["accepted_variants"] = Json::array({"il duomo", "la cattedrale"});
    EXPECT_THAT(wordsOf(selectDistractorOptions(corpus[0], reversed, 3, "word", 4, random)),
                ::testing::Not(::testing::Contains("duomo")));
    EXPECT_TRUE(isAlsoRightAnswer(reversed[0], reversed[1], "word"));
    // cattedrale and ponte differ in word, variants and definition, so nothing makes ponte a
    // second answer.
    EXPECT_FALSE(isAlsoRightAnswer(corpus[0], corpus[3], "definition"));
}

TEST(DistractorOptions, OptionCountAndSmallCorpus)
{
    const Json corpus = Json::array({word(1, "pane", "cibo", 1, "Si mangia."), word(2, "latte", "cibo", 1, "Si beve."),
                                      word(3, "sedia", "casa", 1, "Ci si siede.")});
    KeepOrder random;
    // One option count below two still gives one distractor; a tiny corpus gives what it has.
    EXPECT_EQ(selectDistractorOptions(corpus[0], corpus, 2, "word", 0, random).size(), 2u);
    // Three options for a requested four: the target plus the two other words.
    EXPECT_EQ(selectDistractorOptions(corpus[0], corpus, 2, "word", 4, random).size(), 3u);
    // Level 1 skips the second word of the target's field even when nothing else is left.
    EXPECT_THAT(wordsOf(selectDistractorOptions(corpus[0], Json::array({corpus[0], corpus[1],
                                                                          word(4, "riso", "cibo", 1, "Chicchi.")}),
                                                1, "word", 4, random)),
                UnorderedElementsAre("pane", "latte"));
    // The target comes from the argument and not from the corpus, so it is returned even when the
    // corpus is empty.
    EXPECT_EQ(selectDistractorOptions(corpus[0], Json::array(), 1, "word", 4, random).size(), 1u);
}

TEST(DistractorOptions, PromptTextByMode)
{
    const Json caffe = word(9, "caffè", "cibo", 1, "Bevanda scura.");
    // The accented letter must be capitalised too, which a byte-by-byte conversion of UTF-8 text
    // would not do.
    EXPECT_EQ(promptTextForMode(caffe, "word"), "CAFFÈ");
    EXPECT_EQ(promptTextForMode(caffe, "definition"), "Bevanda scura.");
    // The sentence is the first cue with a fixed opening in front; the second cue is not used.
    EXPECT_EQ(promptTextForMode(caffe, "sentence"), "Nel quotidiano: Si trova in caffè.");
    EXPECT_EQ(promptTextForMode(caffe, "assisted"), std::nullopt);
    // A missing definition must give no prompt at all, not an empty text that would be shown as a
    // blank prompt.
    Json bare = caffe;
    bare.erase("definition");
    EXPECT_EQ(promptTextForMode(bare, "definition"), std::nullopt);
}

} // namespace
} // namespace nomeva
