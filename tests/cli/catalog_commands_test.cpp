/*
 * Runs the command line in-process and checks its `catalog` and `cues` commands through exit code,
 * standard output and standard error. Every test gets an empty data folder. The tests about stored
 * words first write a small word list into the store there, then call the command, which is
 * pointed at that folder by a global option. Successful output is parsed as JSON, so layout does
 * not matter but order does. Failures must give a nonzero code, a telling message on standard
 * error and nothing on standard output where that is checked.
 */
#include "host/cli/cli.h"

#include "common/json.h"
#include "records/local_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace nomeva::cli {
namespace {

class CatalogCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name keeps two tests of this class out of each other's folder. Clearing the
        // folder first removes what an interrupted run left behind, since TearDown would not have
        // run then.
        dir_ = std::filesystem::temp_directory_path() /
               ("nomeva-catalog-cli-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Replaces the whole word list under its store key. The store is a local object, so it is
    // destroyed on return, before the test goes on to run a command over the same folder.
    void storeWords(const Json& words)
    {
        LocalStore store(dir_ / kStoreFileName);
        store.put("colfis_words", words);
    }

    struct Result {
        int code;
        std::string out;
        std::string err;
    };

    // Puts the data folder option in front, so a test passes just the command and its own
    // arguments. Both streams are captured apart, which lets a test check that an error leaves
    // standard output empty.
    Result run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--data-dir", dir_.string()});
        std::ostringstream out;
        std::ostringstream err;
        const int code = runCli(args, out, err);
        return {code, out.str(), err.str()};
    }

    std::filesystem::path dir_;
};

TEST_F(CatalogCommands, PrintsTablesByName)
{
    const auto stages = run({"catalog", "stages"});
    ASSERT_EQ(stages.code, 0) << stages.err;
    const auto parsed = parseJson(stages.out);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ((*parsed)["naming"][0]["id"], "core-everyday");

    const auto access = run({"catalog", "access-profiles"});
    ASSERT_EQ(access.code, 0) << access.err;
    // The position counts as well as the id: this profile has to be the fourth entry of the
    // printed array.
    EXPECT_EQ((*parseJson(access.out))[3]["id"], "high-support-augmentative");

    const auto unknown = run({"catalog", "nothing"});
    EXPECT_NE(unknown.code, 0);
    EXPECT_NE(unknown.err.find("Tabella sconosciuta: nothing."), std::string::npos) << unknown.err;
    EXPECT_TRUE(unknown.out.empty());
}

// One word with four cues goes through several exercise types and bands. The stored cues carry no
// stage, so the stage names and their order come from the command.
TEST_F(CatalogCommands, CuesOfAStoredWordInBandOrder)
{
    storeWords(Json::parse(R"([{
        "id": 30, "word": "pane", "semantic_field": "cibo",
        "definition": "Alimento fatto con la farina e usato a tavola.",
        "cues": ["Si mangia nei pasti.", "Si compra dal fornaio.", "Si taglia a fette.", "Inizia con la lettera P."]
    }])"));
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> stages;
    };
    // Without a band, naming starts with "contestuale"; with "elevato" the same word starts with
    // "semantico". Comprehension gives three stages, not four, and none of them is about sounds.
    const Case cases[] = {
        {{"cues", "naming", "30"}, {"contestuale", "semantico", "fonologico", "fonemico-sillabico"}},
        {{"cues", "naming", "30", "--band", "elevato"}, {"semantico", "contestuale", "fonologico", "fonemico-sillabico"}},
        {{"cues", "writing", "30", "--band", "lieve"}, {"contestuale", "fonologico", "fonemico-sillabico", "semantico"}},
        {{"cues", "comprehension", "30", "--band", "lieve"}, {"selettivo", "contestuale", "semantico"}},
        {{"cues", "reading", "30"}, {"contestuale", "semantico", "fonologico", "fonemico-sillabico"}},
    };
    for (const auto& c : cases) {
        const auto result = run(c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        const auto cues = parseJson(result.out);
        ASSERT_TRUE(cues.has_value() && cues->is_array());
        std::vector<std::string> stages;
        for (const auto& cue : *cues)
            stages.push_back(jsonString(cue, "stage"));
        // Comparing whole lists catches a missing or extra cue as well as a wrong order.
        EXPECT_EQ(stages, c.stages) << c.args[1];
    }

    // The prompt repeats the word's first stored cue. That cue would give the answer's own text
    // back, so the list must now begin with the next one, "Si compra dal fornaio."
    const auto prompted = run({"cues", "comprehension", "30", "--prompt", "Si mangia nei pasti."});
    ASSERT_EQ(prompted.code, 0) << prompted.err;
    EXPECT_EQ((*parseJson(prompted.out))[0]["text"], "Si compra dal fornaio.");
}

TEST_F(CatalogCommands, CuesOfScenariosAndAssistedItems)
{
    // These ids belong to built-in items: no words are stored in this test, so neither command may
    // depend on the corpus.
    const auto functional = run({"cues", "functional", "daily-water-request", "--band", "lieve"});
    ASSERT_EQ(functional.code, 0) << functional.err;
    EXPECT_EQ(*parseJson(functional.out), Json::parse(R"([
        {"stage": "selettivo", "text": "Cerca la frase che risolve il bisogno in modo più diretto, non quella solo plausibile."},
        {"stage": "funzionale", "text": "Richiesta breve e diretta per un bisogno quotidiano."},
        {"stage": "contestuale", "text": "Sei a tavola e vuoi chiedere da bere."}
    ])"));

    const auto assisted = run({"cues", "reading", "assist-reading-medicine"});
    ASSERT_EQ(assisted.code, 0) << assisted.err;
    EXPECT_EQ((*parseJson(assisted.out))[0], Json::parse(R"({"stage": "contestuale",
        "text": "Se serve, accompagna con il gesto di prendere una compressa, ma non anticipare subito la soluzione. L'esercizio riguarda solo le parole, non l'assunzione reale."})"));
}

TEST_F(CatalogCommands, BadRequestsExplainThemselves)
{
    // Word 1 exists, so the cases that use id 1 fail for their band or exercise type and not for a
    // missing word. Id 2 is the one that is well formed but absent.
    storeWords(Json::parse(R"([{"id": 1, "word": "cane", "semantic_field": "animali"}])"));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"cues", "naming", "2"}, "Nessuna parola con id 2"},
        {{"cues", "naming", "abc"}, "numero intero maggiore di 0"},
        {{"cues", "naming", "-1"}, "numero intero maggiore di 0"},
        {{"cues", "naming", "1", "--band", "forte"}, "Fascia sconosciuta: forte."},
        {{"cues", "dance", "1"}, "Tipo di esercizio sconosciuto: dance."},
        {{"cues", "sfa", "1"}, "sei schede"},
        {{"cues", "functional", "no-such"}, "Nessuno scenario con id no-such."},
        {{"cues", "naming"}, "cues TIPO ID"},
    };
    for (const auto& [args, message] : cases) {
        const auto result = run(args);
        // The last argument labels a failing case, as it is usually the one that differs.
        EXPECT_NE(result.code, 0) << args.back();
        EXPECT_NE(result.err.find(message), std::string::npos) << args.back() << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << args.back();
    }
}

TEST_F(CatalogCommands, WordCuesNeedTheCorpusInTheStore)
{
    // The store has no word list here, so even a valid id must be refused with the message about
    // the corpus, not the one about an unknown word.
    const auto result = run({"cues", "naming", "1"});
    EXPECT_NE(result.code, 0);
    EXPECT_NE(result.err.find("Il corpus non è ancora nell'archivio"), std::string::npos) << result.err;
}

} // namespace
} // namespace nomeva::cli
