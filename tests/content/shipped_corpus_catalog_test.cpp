// The catalogue against the shipped corpus: both are authored separately, so their keys must agree.
#include "shipped_corpus.h"

#include "common/assets.h"
#include "content/cues.h"
#include "content/curriculum.h"
#include "content/features.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace nomeva {
namespace {

using ::testing::ElementsAre;

using testing_corpus::shippedCorpus;

// Returns the first entry whose word matches exactly, or nullptr when none does. The pointer goes
// into the static const corpus, so it stays valid for the whole test.
const Json* findWord(std::string_view word)
{
    for (const auto& entry : shippedCorpus())
        if (jsonString(entry, "word") == word)
            return &entry;
    return nullptr;
}

class ShippedCorpusCatalog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running. With an empty corpus the per-word
        // loops would pass without checking anything, while the lookups of fixed words would fail.
        if (shippedCorpus().empty())
            GTEST_SKIP() << "the corpus file is not packed in this build";
    }
};

TEST_F(ShippedCorpusCatalog, EveryModuleHasWords)
{
    std::vector<std::string> ids;
    for (const auto& entry : getModuleCoverage(shippedCorpus())) {
        ids.push_back(entry["id"]);
        EXPECT_GT(entry["totalWords"].get<int>(), 0);
    }
    std::vector<std::string> expected;
    for (const auto& module : getContentModules())
        expected.push_back(module.id);
    // Vector equality covers order and count too, so coverage must list the same modules in
    // catalogue order, with none added or dropped.
    EXPECT_EQ(ids, expected);
}

TEST_F(ShippedCorpusCatalog, FeatureKeysAreStoredWords)
{
    // Only this direction is checked: a feature key without a corpus word fails, while a word
    // without a key of its own goes unnoticed here.
    for (const auto& [word, set] : getWordFeatureSets().items())
        EXPECT_NE(findWord(word), nullptr) << word;
}

TEST_F(ShippedCorpusCatalog, EveryWordHasACompleteFeatureSet)
{
    for (const auto& entry : shippedCorpus()) {
        const auto& set = getFeatureSet(jsonString(entry, "word"), jsonString(entry, "semantic_field"));
        for (const auto& dimension : getSfaDimensions())
            EXPECT_FALSE(jsonString(set, dimension.id).empty()) << jsonString(entry, "word") << " " << dimension.id;
    }
}

TEST_F(ShippedCorpusCatalog, NamingCuesOfPane)
{
    const auto* pane = findWord("pane");
    // Stops the test when the word is absent, because the next statement dereferences the pointer.
    ASSERT_NE(pane, nullptr);
    EXPECT_THAT(orderCuesByBand("naming", buildNamingCues(*pane), "elevato"),
                ElementsAre(Cue{"semantico", "Descrizione breve: Alimento fatto con la farina e usato a tavola."},
                            Cue{"contestuale", "Si mangia nei pasti."},
                            Cue{"fonologico", "Inizia con la lettera P."},
                            Cue{"fonemico-sillabico", "Prima parte utile: PA. Ha circa 2 sillabe."}));
}

TEST_F(ShippedCorpusCatalog, EveryWordGetsItsFourNamingCues)
{
    for (const auto& entry : shippedCorpus()) {
        std::vector<std::string> stages;
        for (const auto& cue : buildNamingCues(entry))
            stages.push_back(cue.stage);
        // ElementsAre fixes both order and number, so a missing, extra or swapped stage fails for
        // that word.
        EXPECT_THAT(stages, ElementsAre("semantico", "contestuale", "fonologico", "fonemico-sillabico"))
            << jsonString(entry, "word");
    }
}

} // namespace
} // namespace nomeva
