/*
 * Checks the curriculum tables and the lookups over them: exercise types, levels, stages, content
 * modules, practice profiles and path messages. Many tests walk a local table of inputs and
 * expected results and stream the input into the failure text, so a broken row names itself.
 * Others cross-check the tables, for instance that the fields named by stages and profiles lead to
 * a module. Unknown input is covered too, and the answer differs by lookup: an empty optional, a
 * null pointer, an empty list or a default entry.
 */
#include "content/curriculum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nomeva {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(ExerciseTypes, CanonicalOrderAndLabels)
{
    std::vector<std::string> ids;
    std::vector<std::string> labels;
    for (const auto& type : getExerciseTypes()) {
        ids.push_back(type.id);
        labels.push_back(type.label);
    }
    EXPECT_THAT(ids, ElementsAre("naming", "comprehension", "reading", "functional", "writing", "sfa"));
    EXPECT_THAT(labels, ElementsAre("Denominazione", "Comprensione", "Lettura", "Routine Quotidiana", "Scrittura",
                                    "Analisi Semantica"));
    EXPECT_EQ(findExerciseTypeLabel("functional"), "Routine Quotidiana");
    // Ids match by exact case, so "Naming" finds no label; the caller gets an empty optional and
    // no default text.
    EXPECT_FALSE(findExerciseTypeLabel("Naming").has_value());
    EXPECT_FALSE(findExerciseTypeLabel("").has_value());
}

TEST(LevelName, KnownLevelsAndFallback)
{
    // Levels outside 1 to 3 are not clamped to the nearest end: 4 gives "base", the name of level
    // 1, rather than "avanzato".
    const std::pair<long long, std::string> cases[] = {
        {1, "base"}, {2, "intermedio"}, {3, "avanzato"}, {0, "base"}, {4, "base"}, {-2, "base"},
    };
    for (const auto& [level, name] : cases)
        EXPECT_EQ(getLevelName(level), name) << level;
}

TEST(FieldName, SplitsAtUnderscoresAndCapitalises)
{
    // Each underscore becomes one blank, so "a__b" ends up with two blanks between A and B. The
    // first letter is capitalised even when it takes two bytes in UTF-8, as è does, so ASCII-only
    // upper-casing would break that row. An empty field gives a placeholder text.
    const std::pair<std::string, std::string> cases[] = {
        {"oggetti_domestici", "Oggetti Domestici"},
        {"cura_persona", "Cura Persona"},
        {"cibo", "Cibo"},
        {"", "Area non definita"},
        {"èra_nuova", "Èra Nuova"},
        {"a__b", "A  B"},
    };
    for (const auto& [field, shown] : cases)
        EXPECT_EQ(formatFieldName(field), shown) << field;
}

TEST(CurriculumStages, ThreeStagesPerTypeWithTheirIds)
{
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"naming", {"core-everyday", "living-world", "extended-contexts"}},
        {"comprehension", {"clear-contrast", "near-categories", "functional-variation"}},
        {"reading", {"written-core", "written-context", "functional-reading"}},
        {"functional", {"basic-needs", "guided-routines", "extended-communication"}},
        {"writing", {"copy-core", "guided-writing", "functional-writing"}},
        {"sfa", {"sfa-core", "sfa-extended", "sfa-functional"}},
    };
    for (const auto& [type, expected] : cases) {
        std::vector<std::string> ids;
        for (const auto& stage : getCurriculumStages(type)) {
            ids.push_back(stage.id);
            EXPECT_EQ(stage.type, type);
            EXPECT_EQ(stage.preferredLevels.size(), 3u) << stage.id;
            // findModuleForField returns null for a field it does not know, so this catches a
            // misspelt field name in a stage.
            for (const auto& field : stage.semanticFields)
                EXPECT_NE(findModuleForField(field), nullptr) << stage.id << " " << field;
        }
        EXPECT_THAT(ids, ElementsAreArray(expected)) << type;
    }
    EXPECT_TRUE(getCurriculumStages("unknown").empty());
}

TEST(CurriculumStages, LevelsRiseWithTheStage)
{
    for (const auto type : kExerciseTypes) {
        const auto& stages = getCurriculumStages(type);
        // ASSERT stops the test here, because the lines below index the stages and would read past
        // the end of a shorter list.
        ASSERT_EQ(stages.size(), 3u);
        EXPECT_THAT(stages[0].preferredLevels, ElementsAre(1, 1, 2)) << type;
        EXPECT_THAT(stages[1].preferredLevels, ElementsAre(1, 2, 2)) << type;
        EXPECT_THAT(stages[2].preferredLevels, ElementsAre(2, 2, 3)) << type;
    }
    const auto& sfa = getCurriculumStages("sfa");
    EXPECT_EQ(sfa[0].label, "Analisi semantica — base");
    EXPECT_THAT(getCurriculumStages("functional")[1].semanticFields,
                ElementsAre("cura_persona", "abbigliamento", "cibo", "servizi", "relazioni", "animali", "natura"));
}

TEST(ContentModules, EveryFieldBelongsToExactlyOneModule)
{
    for (const auto& field : getSemanticFields()) {
        // A field listed by two modules, or twice by the same one, gives 2 and a field listed by
        // none gives 0; both fail. findModuleForField could not show a double listing, as it
        // returns a single module.
        int owners = 0;
        for (const auto& module : getContentModules())
            for (const auto& f : module.semanticFields)
                owners += f == field ? 1 : 0;
        EXPECT_EQ(owners, 1) << field;
    }
}

TEST(ContentModules, FindModuleForField)
{
    const std::pair<std::string, std::string> cases[] = {
        {"cibo", "daily-essentials"},       {"ambienti", "daily-essentials"}, {"servizi", "neighborhood-services"},
        {"relazioni", "family-relations"},  {"cura_persona", "personal-care"}, {"abbigliamento", "personal-care"},
        {"viaggio", "mobility-contexts"},   {"natura", "world-orientation"},   {"arte", "art-heritage"},
        {"tecnologia", "tools-symbols"},
    };
    for (const auto& [field, module] : cases) {
        const auto* found = findModuleForField(field);
        ASSERT_NE(found, nullptr) << field;
        EXPECT_EQ(found->id, module) << field;
    }
    // There is no fallback here: empty and wrongly cased fields give null, so a caller has to
    // check the pointer. getContentModule differs, as an unknown id gives the daily-essentials
    // module.
    EXPECT_EQ(findModuleForField(""), nullptr);
    EXPECT_EQ(findModuleForField("Cibo"), nullptr);
    EXPECT_EQ(getContentModule("nope").id, "daily-essentials");
}

TEST(ContentModules, ItemModuleIdPrefersTheItemsOwn)
{
    struct Case {
        Json item;
        std::optional<std::string> expected;
    };
    // The item's own moduleId wins over the one its field leads to: the first row stays in
    // daily-essentials although tecnologia belongs to tools-symbols. An empty moduleId counts as
    // absent, and an unknown field, an empty object or null gives no id at all.
    const Case cases[] = {
        {Json{{"moduleId", "daily-essentials"}, {"semantic_field", "tecnologia"}}, "daily-essentials"},
        {Json{{"semantic_field", "tecnologia"}}, "tools-symbols"},
        {Json{{"moduleId", ""}, {"semantic_field", "arte"}}, "art-heritage"},
        {Json{{"semantic_field", "sconosciuto"}}, std::nullopt},
        {Json::object(), std::nullopt},
        {Json(nullptr), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getItemModuleId(c.item), c.expected) << c.item.dump();
}

TEST(ModuleCoverage, CountsWordsAndFieldsInModuleOrder)
{
    // Words 1, 3 and 4 fall under daily-essentials, which makes its total 3 while casa is listed
    // once in fieldsCovered. Word 6 has an unknown field and word 7 none, so neither is counted.
    // Modules without words are left out, hence three entries, and art-heritage comes last
    // although its word is second in the input.
    const Json words = Json::parse(R"([
        {"id": 1, "semantic_field": "casa"},
        {"id": 2, "semantic_field": "arte"},
        {"id": 3, "semantic_field": "cibo"},
        {"id": 4, "semantic_field": "casa"},
        {"id": 5, "semantic_field": "relazioni"},
        {"id": 6, "semantic_field": "sconosciuto"},
        {"id": 7}
    ])");
    const auto coverage = getModuleCoverage(words);
    ASSERT_EQ(coverage.size(), 3u);
    EXPECT_EQ(coverage[0]["id"], "daily-essentials");
    EXPECT_EQ(coverage[0]["totalWords"], 3);
    // The covered fields do not follow the module's own order, where cibo stands before casa.
    EXPECT_EQ(coverage[0]["fieldsCovered"], Json::parse(R"(["casa", "cibo"])"));
    EXPECT_EQ(coverage[0]["label"], "Casa, tavola e spesa vicina");
    EXPECT_EQ(coverage[0]["semanticFields"], Json::parse(R"(["cibo", "ambienti", "oggetti_domestici", "casa"])"));
    EXPECT_EQ(coverage[1]["id"], "family-relations");
    EXPECT_EQ(coverage[1]["totalWords"], 1);
    EXPECT_EQ(coverage[2]["id"], "art-heritage");
    EXPECT_EQ(coverage[2]["fieldsCovered"], Json::parse(R"(["arte"])"));

    EXPECT_TRUE(getModuleCoverage(Json::array()).empty());
    EXPECT_TRUE(getModuleCoverage(Json(nullptr)).empty());
}

TEST(PracticeProfiles, ResolveFromTextOrRecord)
{
    // Text can be a profile id or an exercise type: "reading" leads to lettura-funzionale. The
    // accented spelling of mobilita-orientamento is accepted, but a different case is not. In a
    // record a non-empty practiceProfile is used first and initialFocus second, and a profile id
    // in initialFocus is not recognised: arte-patrimonio there ends at casa-bisogni. Numbers, null
    // and unknown texts end there too.
    const std::pair<Json, std::string> cases[] = {
        {Json{{"practiceProfile", "mobilità-orientamento"}}, "mobilita-orientamento"},
        {Json{{"initialFocus", "reading"}}, "lettura-funzionale"},
        {Json("salute-cura"), "salute-cura"},
        {Json("writing"), "casa-bisogni"},
        {Json("comprehension"), "spesa-servizi"},
        {Json("reading"), "lettura-funzionale"},
        {Json("mobilità-orientamento"), "mobilita-orientamento"},
        {Json("Salute-Cura"), "casa-bisogni"},
        {Json(""), "casa-bisogni"},
        {Json(nullptr), "casa-bisogni"},
        {Json(3), "casa-bisogni"},
        // A record's own profile decides, even when it names nothing known.
        {Json{{"practiceProfile", "xyz"}, {"initialFocus", "reading"}}, "casa-bisogni"},
        {Json{{"practiceProfile", "comprehension"}}, "spesa-servizi"},
        {Json{{"practiceProfile", ""}, {"initialFocus", "comprehension"}}, "spesa-servizi"},
        {Json{{"initialFocus", "arte-patrimonio"}}, "casa-bisogni"},
        {Json{{"practiceProfile", "arte-patrimonio"}, {"initialFocus", "reading"}}, "arte-patrimonio"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(resolvePracticeProfileId(value), expected) << value.dump();
}

TEST(PracticeProfiles, LookupAndDefaultExerciseType)
{
    EXPECT_EQ(getPracticeProfile("unknown").id, "casa-bisogni");
    EXPECT_THAT(getPracticeProfile("spesa-servizi").preferredModules,
                ElementsAre("daily-essentials", "neighborhood-services", "personal-care", "tools-symbols"));

    // The results match resolving the value to a profile first and then taking its default type:
    // "xyz" resolves to casa-bisogni and so gives naming.
    const std::pair<Json, std::string> cases[] = {
        {Json("casa-bisogni"), "naming"},
        {Json("spesa-servizi"), "comprehension"},
        {Json("lettura-funzionale"), "reading"},
        {Json("arte-patrimonio"), "comprehension"},
        {Json("mondo-vicino"), "naming"},
        {Json("xyz"), "naming"},
        {Json("reading"), "reading"},
        {Json{{"practiceProfile", "spesa-servizi"}}, "comprehension"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(getDefaultExerciseType(value), expected) << value.dump();
    EXPECT_EQ(getDefaultExerciseType(), "naming");

    for (const auto& profile : getPracticeProfiles()) {
        EXPECT_TRUE(isExerciseType(profile.defaultExerciseType)) << profile.id;
        for (const auto& module : profile.preferredModules)
            EXPECT_TRUE(isContentModule(module)) << profile.id << " " << module;
        for (const auto& field : profile.semanticFields)
            EXPECT_NE(findModuleForField(field), nullptr) << profile.id << " " << field;
    }
}

TEST(PathMessages, RowsAndFallbacks)
{
    struct Case {
        std::string path;
        std::string key;
        std::string text;
    };
    // There are two separate fallbacks: an unknown or empty path gives the general texts, while an
    // unknown key on a known path gives that path's pause text, as in the last row.
    const Case cases[] = {
        {"word-retrieval", "pauseSuggested", "Momento di pausa. Riprendi quando vuoi."},
        {"word-retrieval", "sessionComplete", "Sessione completata. Ogni sessione è un passo avanti."},
        {"cognitive-fitness", "pauseSuggested", "Una pausa fa bene. Riprendi quando vuoi."},
        {"cognitive-fitness", "sessionComplete", "Allenamento completato."},
        {"reading-practice", "sessionComplete", "Sessione completata. La lettura migliora con la pratica."},
        {"general", "sessionComplete", "Sessione completata."},
        {"unknown", "pauseSuggested", "Pausa consigliata. Riprendi quando vuoi."},
        {"", "sessionComplete", "Sessione completata."},
        {"cognitive-fitness", "other", "Una pausa fa bene. Riprendi quando vuoi."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getPathMessage(c.path, c.key), c.text) << c.path << " " << c.key;
}

} // namespace
} // namespace nomeva
