/*
 * Checks the catalogue tables that getCatalogTable hands out by name as JSON. One test walks the
 * published names, the next compares the first row of the list tables with its expected id and
 * member names, and the last looks inside the object tables and one track. They share keysOf and
 * read the tables without changing them.
 */
#include "content/catalog_tables.h"
#include "content/curriculum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nomeva {
namespace {

using ::testing::ElementsAre;

// Returns the member names in iteration order. The expected lists below are not alphabetical, so
// they match only while Json keeps members in the order they were written.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST(CatalogTables, EveryNamedTableIsAvailable)
{
    for (const auto& name : catalogTableNames()) {
        const auto table = getCatalogTable(name);
        // A name that is listed but not served stops the test here, before the optional is
        // dereferenced.
        ASSERT_TRUE(table.has_value()) << name;
        EXPECT_FALSE(table->empty()) << name;
    }
    EXPECT_FALSE(getCatalogTable("unknown").has_value());
    EXPECT_FALSE(getCatalogTable("").has_value());
}

TEST(CatalogTables, ListsKeepTableOrderAndMemberNames)
{
    struct Case {
        std::string name;
        std::string firstId;
        // Empty means that only the first id is checked, not the members.
        std::vector<std::string> members;
    };
    const Case cases[] = {
        {"modules", "daily-essentials", {"id", "label", "description", "semanticFields"}},
        {"practice-profiles",
         "casa-bisogni",
         {"id", "label", "description", "semanticFields", "preferredModules", "defaultExerciseType"}},
        {"access-profiles", "standard-guided", {}},
        {"tracks", "daily-essentials-track", {"id", "moduleId", "label", "exerciseTracks"}},
        {"territories", "none", {"id", "label", "territoryTags", "boostWords", "boostModules"}},
        {"scenarios", "daily-water-request", {}},
        {"board", "help", {"id", "label", "icon", "category", "priority", "contexts"}},
        {"baseline", "baseline-naming-pane", {"id", "type", "title", "promptLabel", "question", "cue", "stimulus", "options"}},
        {"assisted-reading", "assist-reading-water", {}},
    };
    for (const auto& c : cases) {
        const auto table = getCatalogTable(c.name);
        // The operands run left to right: the optional is tested before it is dereferenced, and
        // the array must have a row before (*table)[0] is read.
        ASSERT_TRUE(table.has_value() && table->is_array() && !table->empty()) << c.name;
        EXPECT_EQ((*table)[0]["id"], c.firstId) << c.name;
        if (!c.members.empty()) {
            EXPECT_EQ(keysOf((*table)[0]), c.members) << c.name;
        }
    }
}

TEST(CatalogTables, StagesAndFeaturesAreObjects)
{
    const auto stages = getCatalogTable("stages");
    ASSERT_TRUE(stages.has_value());
    EXPECT_THAT(keysOf(*stages), ElementsAre("naming", "comprehension", "reading", "functional", "writing", "sfa"));
    EXPECT_EQ((*stages)["reading"][2], Json::parse(R"({
        "id": "functional-reading", "label": "Lettura funzionale",
        "description": "Frasi brevi, cartelli e lessico utile in servizi, spostamenti e messaggi.",
        "semanticFields": ["trasporti", "viaggio", "cura_persona", "lettura", "servizi"],
        "preferredLevels": [2, 2, 3]})"));

    const auto features = getCatalogTable("features");
    ASSERT_TRUE(features.has_value());
    EXPECT_THAT(keysOf(*features), ElementsAre("fields", "words"));
    // Names and order must both equal getSemanticFields(), so a field added to one side alone
    // fails here.
    EXPECT_EQ(keysOf((*features)["fields"]), getSemanticFields());
    EXPECT_TRUE((*features)["words"].contains("caffè"));

    const auto tracks = getCatalogTable("tracks");
    ASSERT_TRUE(tracks.has_value());
    EXPECT_EQ((*tracks)[3]["exerciseTracks"]["sfa"], Json::parse(R"({
        "label": "Caratteristiche di oggetti per la cura personale",
        "semanticFields": ["cura_persona", "abbigliamento"]})"));
}

} // namespace
} // namespace nomeva
