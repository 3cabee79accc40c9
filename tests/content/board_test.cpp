/*
 * Pins the quick phrases and the baseline items by comparing what the content accessors return
 * with ids, labels and JSON written out here. The phrase tests go from selection by exercise type
 * and access profile, through the dashboard subset, to the fields of the whole board. The baseline
 * tests first apply rules to all items and then compare chosen records with their JSON. The tests
 * share no state, but a change to the content tables has to be matched in these literals.
 */
#include "content/board.h"
#include "content/curriculum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace nomeva {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Reduces phrases to their ids in the order received, so the matchers below check order and
// duplicates as well as membership.
std::vector<std::string> idsOf(const std::vector<QuickPhrase>& phrases)
{
    std::vector<std::string> ids;
    for (const auto& phrase : phrases)
        ids.push_back(phrase.id);
    return ids;
}

TEST(QuickPhrases, SelectionByTypeAndAccessProfile)
{
    // Shared by four rows of the high-support profile. It lacks "word-wont-come", which these
    // cases expect for naming alone, and ends in "yes", which the naming row does not have.
    const std::vector<std::string> augmentedWithYes{"help", "repeat", "not-clear", "pause",    "no",    "stop",
                                                    "too-hard", "water", "bathroom", "pain", "tired", "yes"};
    struct Case {
        std::string type;
        std::string profile;
        std::vector<std::string> expected;
    };
    // An empty profile gives the same naming list as "standard-guided". An unknown type gives an
    // empty list even under the high-support profile, so the extra phrases of that profile depend
    // on the type too.
    const Case cases[] = {
        {"naming", "standard-guided", {"help", "repeat", "not-clear", "word-wont-come", "pause"}},
        {"reading", "standard-guided", {"help", "repeat", "not-clear", "pause"}},
        {"functional", "oral-output-limited", {"help", "repeat", "not-clear", "pause"}},
        {"naming", "", {"help", "repeat", "not-clear", "word-wont-come", "pause"}},
        {"naming",
         "high-support-augmentative",
         {"help", "repeat", "not-clear", "word-wont-come", "pause", "no", "stop", "too-hard", "water", "bathroom", "pain",
          "tired"}},
        {"comprehension", "high-support-augmentative", augmentedWithYes},
        {"reading", "high-support-augmentative", augmentedWithYes},
        {"functional", "high-support-augmentative", augmentedWithYes},
        {"writing", "high-support-augmentative", augmentedWithYes},
        {"unknown", "high-support-augmentative", {}},
        {"unknown", "standard-guided", {}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(idsOf(getQuickPhrases(c.type, c.profile)), ElementsAreArray(c.expected)) << c.type << " " << c.profile;
}

TEST(QuickPhrases, DashboardBoardHoldsNeedsAndRefusals)
{
    EXPECT_THAT(idsOf(getDashboardQuickPhrases()),
                ElementsAre("no", "stop", "too-hard", "water", "bathroom", "pain", "tired"));
}

TEST(QuickPhrases, BoardEntriesAreWellFormed)
{
    const auto& board = getQuickPhraseBoard();
    // The selection rows above expect 13 different ids, so two board entries are covered here only
    // by this count and the loop below.
    ASSERT_EQ(board.size(), 15u);
    for (const auto& phrase : board) {
        EXPECT_FALSE(phrase.label.empty()) << phrase.id;
        EXPECT_FALSE(phrase.icon.empty()) << phrase.id;
        EXPECT_TRUE(phrase.priority == 1 || phrase.priority == 2) << phrase.id;
        EXPECT_FALSE(phrase.contexts.empty()) << phrase.id;
        for (const auto& context : phrase.contexts)
            EXPECT_TRUE(isExerciseType(context)) << phrase.id << " " << context;
    }
    const auto* pain = findQuickPhrase("pain");
    // Fatal on null, because the next lines dereference the pointer.
    ASSERT_NE(pain, nullptr);
    EXPECT_EQ(pain->label, "Ho male");
    EXPECT_EQ(toJson(*pain), Json::parse(R"({"id": "pain", "label": "Ho male", "icon": "😣", "category": "need",
        "priority": 2, "contexts": ["naming", "comprehension", "reading", "functional", "writing", "sfa"]})"));
    EXPECT_EQ(findQuickPhrase("nothing"), nullptr);
}

TEST(BaselineItems, FourDomainsWithOneCorrectOptionEach)
{
    const auto& items = getBaselineItems();
    std::vector<std::string> types;
    // One folder of lower-case letters and underscores, then a file name of lower-case letters,
    // digits and hyphens. regex_match must cover the whole path, so
    // "/images/stimuli-v3/cibo/pane.jpg" passes and a deeper folder fails.
    const std::regex picture("/images/stimuli-v3/[a-z_]+/[a-z0-9-]+\\.jpg");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        types.push_back(item.type);
        // The label counts from one while i starts at zero, so items[0] must read "1 di 4".
        EXPECT_EQ(item.promptLabel, "Osservazione guidata " + std::to_string(i + 1) + " di 4");
        EXPECT_EQ(item.options.size(), 3u) << item.id;
        // Summed rather than searched, so that no correct option and two correct options both
        // fail.
        int correct = 0;
        for (const auto& option : item.options) {
            correct += option.isCorrect ? 1 : 0;
            if (!option.imagePath.empty()) {
                EXPECT_TRUE(std::regex_match(option.imagePath, picture)) << option.imagePath;
            }
        }
        EXPECT_EQ(correct, 1) << item.id;
        if (!item.stimulus.imagePath.empty()) {
            EXPECT_TRUE(std::regex_match(item.stimulus.imagePath, picture)) << item.stimulus.imagePath;
        }
    }
    // Fixes the number and order of the items too; with an empty table the loop would check
    // nothing and this line would fail.
    EXPECT_THAT(types, ElementsAre("naming", "comprehension", "reading", "functional"));
}

TEST(BaselineItems, JsonKeepsTheRecordShape)
{
    const auto& items = getBaselineItems();
    // These options have no picture, and their JSON has no "image_path" member at all instead of
    // an empty string.
    EXPECT_EQ(toJson(items[0]), Json::parse(R"({
        "id": "baseline-naming-pane", "type": "naming", "title": "Recupero della parola",
        "promptLabel": "Osservazione guidata 1 di 4", "question": "Quale parola nomina meglio questo stimolo?",
        "cue": "Si compra in panetteria e si porta spesso a tavola.",
        "stimulus": {"kind": "image", "image_path": "/images/stimuli-v3/cibo/pane.jpg", "emoji": "🍞",
                     "chip": "Denominazione guidata"},
        "options": [{"id": "pane", "label": "Pane", "isCorrect": true},
                    {"id": "acqua", "label": "Acqua", "isCorrect": false},
                    {"id": "libro", "label": "Libro", "isCorrect": false}]
    })"));
    const auto reading = toJson(items[2]);
    EXPECT_EQ(reading["stimulus"], Json::parse(R"({"kind": "text", "text": "CITOFONO", "chip": "Lettura parola"})"));
    EXPECT_EQ(reading["options"][0],
              Json::parse(R"({"id": "citofono", "label": "Citofono",
                              "image_path": "/images/stimuli-v3/oggetti_domestici/citofono.jpg", "isCorrect": true})"));
    EXPECT_EQ(toJson(items[3])["stimulus"]["kind"], "scenario");
}

} // namespace
} // namespace nomeva
