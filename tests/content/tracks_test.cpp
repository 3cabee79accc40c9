/*
 * Checks that thematic tracks and territory focuses agree with the content modules, and that
 * single items are matched to them correctly. The track tests first walk the whole catalogue, then
 * resolve a module and exercise type to one sub-track and hand that result to the membership
 * check. The territory tests cover the list of focuses, the fallback to "none", and two separate
 * questions about an item: whether its tags match, and whether its word or module earns a boost.
 * Tests share no state; most cases sit in tables whose failure messages print the input.
 */
#include "content/curriculum.h"
#include "content/tracks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nomeva {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(ThematicTracks, OnePerModuleWithASubTrackForEveryType)
{
    const auto& tracks = getThematicTracks();
    for (const auto& module : getContentModules()) {
        // Counting the owners, rather than finding one, catches a module with two tracks as well
        // as a module with none.
        const auto owners = std::count_if(tracks.begin(), tracks.end(),
                                          [&](const ThematicTrack& t) { return t.moduleId == module.id; });
        EXPECT_EQ(owners, 1) << module.id;
    }
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        std::vector<std::string> types;
        for (const auto& entry : tracks[i].exerciseTracks) {
            types.push_back(entry.type);
            EXPECT_FALSE(entry.semanticFields.empty()) << tracks[i].id << " " << entry.type;
            // A sub-track only names fields of its own module, or no item could ever belong to it.
            for (const auto& field : entry.semanticFields) {
                const auto* module = findModuleForField(field);
                // ASSERT rather than EXPECT: a field that no module owns gives a null pointer,
                // which the next line would dereference. The whole test ends at the first such
                // field.
                ASSERT_NE(module, nullptr);
                EXPECT_EQ(module->id, tracks[i].moduleId) << tracks[i].id << " " << field;
            }
        }
        // The types are compared as a sequence, so each track must list its sub-tracks in the
        // order of kExerciseTypes, without gaps or repeats.
        EXPECT_THAT(types, ElementsAreArray(kExerciseTypes)) << tracks[i].id;
    }
}

// Resolution needs both a known module and a known exercise type. The result combines track data
// (pathId, pathLabel) with sub-track data (label, semanticFields); an empty or unknown module, or
// an unknown type, yields no value instead of a default track.
TEST(ThematicTracks, ResolveForModuleAndType)
{
    const auto care = resolveTrackForModule("personal-care", "sfa");
    ASSERT_TRUE(care.has_value());
    EXPECT_EQ(care->pathId, "care-track");
    EXPECT_EQ(care->moduleId, "personal-care");
    EXPECT_EQ(care->pathLabel, "Cura personale e salute pratica");
    EXPECT_EQ(care->label, "Caratteristiche di oggetti per la cura personale");
    EXPECT_THAT(care->semanticFields, ElementsAre("cura_persona", "abbigliamento"));

    const auto daily = resolveTrackForModule("daily-essentials", "comprehension");
    ASSERT_TRUE(daily.has_value());
    EXPECT_EQ(daily->label, "Riconoscimento di oggetti quotidiani");
    EXPECT_THAT(daily->semanticFields, ElementsAre("cibo", "ambienti", "oggetti_domestici"));

    EXPECT_FALSE(resolveTrackForModule("", "naming").has_value());
    EXPECT_FALSE(resolveTrackForModule("unknown-module", "naming").has_value());
    EXPECT_FALSE(resolveTrackForModule("personal-care", "unknown").has_value());
}

TEST(ThematicTracks, ItemBelongsWhenFieldAndModuleMatch)
{
    const auto track = resolveTrackForModule("daily-essentials", "functional");
    ASSERT_TRUE(track.has_value());
    // An item without a moduleId can belong by its field alone, as the first case shows. When a
    // moduleId is present it must agree as well: "cibo" is in the sub-track, but an item claiming
    // "neighborhood-services" is refused. The right moduleId does not make up for a wrong field
    // either, as "tecnologia" shows.
    const std::pair<Json, bool> cases[] = {
        {Json{{"semantic_field", "cibo"}}, true},
        {Json{{"semantic_field", "oggetti_domestici"}}, false}, // module matches, field not in the sub-track
        {Json{{"semantic_field", "casa"}, {"moduleId", "daily-essentials"}}, true},
        {Json{{"semantic_field", "cibo"}, {"moduleId", "neighborhood-services"}}, false},
        {Json{{"semantic_field", "tecnologia"}, {"moduleId", "daily-essentials"}}, false},
        {Json::object(), false},
    };
    for (const auto& [item, expected] : cases)
        EXPECT_EQ(belongsToTrack(item, *track), expected) << item.dump();
}

TEST(TerritoryFocus, TwentyOneEntriesWithNoneFirst)
{
    const auto& foci = getTerritoryFoci();
    ASSERT_EQ(foci.size(), 21u);
    EXPECT_EQ(foci.front().id, "none");
    EXPECT_TRUE(foci.front().territoryTags.empty());
    EXPECT_TRUE(foci.front().boostWords.empty());
    EXPECT_TRUE(foci.front().boostModules.empty());
    // Starts at 1 because entry 0 is "none", whose lists must be empty. The other focuses need
    // tags, must put "art-heritage" first among their boosted modules, and may name only existing
    // modules.
    for (std::size_t i = 1; i < foci.size(); ++i) {
        EXPECT_FALSE(foci[i].territoryTags.empty()) << foci[i].id;
        EXPECT_EQ(foci[i].boostModules.front(), "art-heritage") << foci[i].id;
        for (const auto& module : foci[i].boostModules)
            EXPECT_TRUE(isContentModule(module)) << foci[i].id << " " << module;
    }
    EXPECT_EQ(getTerritoryFocus("valle-d-aosta").label, "Valle d Aosta");
    EXPECT_EQ(getTerritoryFocus("atlantide").id, "none");
}

// The input may be a bare id or a record holding territoryFocus. Ids are compared with case, so
// "Lazio" gives "none", as do null, an empty string, a number in the record and a record without
// the member.
TEST(TerritoryFocus, ResolveFromIdOrRecord)
{
    const std::pair<Json, std::string> cases[] = {
        {Json("lazio"), "lazio"},
        {Json("none"), "none"},
        {Json("Lazio"), "none"},
        {Json(""), "none"},
        {Json(nullptr), "none"},
        {Json{{"territoryFocus", "toscana"}}, "toscana"},
        {Json{{"territoryFocus", "xyz"}}, "none"},
        {Json{{"territoryFocus", 7}}, "none"},
        {Json::object(), "none"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(resolveTerritoryFocus(value), expected) << value.dump();
}

TEST(TerritoryFocus, TagMatching)
{
    struct Case {
        std::string focus;
        // Held as Json rather than a list of strings, so that the table can also pass a bare
        // string and null.
        Json tags;
        bool matches;
    };
    // A tag can be the region itself or a place in it: both "lazio" and "roma" match "lazio". Case
    // counts, so "Venezia" fails where "venezia" matches. Neither "none" nor an unknown focus
    // matches, even with a tag that is valid elsewhere, and "roma" outside an array is not read as
    // a tag.
    const Case cases[] = {
        {"lazio", Json::array({"roma"}), true},
        {"lazio", Json::array({"lazio"}), true},
        {"lazio", Json::array({"toscana"}), false},
        {"toscana", Json::array({"pisa", "toscana"}), true},
        {"toscana", Json::array({"firenze"}), true},
        {"veneto", Json::array({"venezia"}), true},
        {"veneto", Json::array({"Venezia"}), false},
        {"none", Json::array({"roma"}), false},
        {"xyz", Json::array({"roma"}), false},
        {"lazio", Json::array(), false},
        {"lazio", Json("roma"), false},
        {"lazio", Json(nullptr), false},
    };
    for (const auto& c : cases) {
        const Json item{{"semantic_field", "arte"}, {"territory_tags", c.tags}};
        EXPECT_EQ(matchesTerritoryFocus(item, c.focus), c.matches) << c.focus << " " << c.tags.dump();
    }
    // Here the member is absent altogether, unlike the null value in the table.
    EXPECT_FALSE(matchesTerritoryFocus(Json{{"semantic_field", "arte"}}, "lazio"));
}

TEST(TerritoryFocus, BoostByWordOrModule)
{
    struct Case {
        std::string focus;
        Json item;
        bool boosted;
    };
    // Either a boosted word or a boosted module is enough. The lemma is read only when there is no
    // word: "spiaggia" as lemma boosts an item by itself, but not next to the word "lago". Under
    // "none" or an unknown focus nothing is boosted, although "mare" and "arte" each count for
    // calabria.
    const Case cases[] = {
        // Module boost alone, whatever the word.
        {"puglia", Json{{"word", "pane"}, {"semantic_field", "cibo"}}, true},
        {"calabria", Json{{"word", "pane"}, {"semantic_field", "cibo"}}, false},
        // Word boost outside the boosted modules; the word is compared in lower case.
        {"calabria", Json{{"word", "mare"}, {"semantic_field", "natura"}}, true},
        {"calabria", Json{{"word", "MARE"}, {"semantic_field", "natura"}}, true},
        {"calabria", Json{{"lemma", "spiaggia"}, {"semantic_field", "natura"}}, true},
        {"calabria", Json{{"word", "lago"}, {"lemma", "spiaggia"}, {"semantic_field", "natura"}}, false},
        // A scenario has no word: its own module counts.
        {"calabria", Json{{"id", "rome-colosseum-request"}, {"moduleId", "art-heritage"}, {"semantic_field", "arte"}}, true},
        {"lazio", Json{{"moduleId", "daily-essentials"}, {"semantic_field", "tecnologia"}}, false},
        {"none", Json{{"word", "mare"}, {"semantic_field", "arte"}}, false},
        {"xyz", Json{{"word", "mare"}, {"semantic_field", "arte"}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBoostedByTerritory(c.item, c.focus), c.boosted) << c.focus << " " << c.item.dump();
}

} // namespace
} // namespace nomeva
