/*
 * Turns the content catalogues into JSON, one table per lookup by name. `getCatalogTable` picks a
 * table by exact name and builds it afresh on every call, mostly by running `toJson` over the
 * records a getter returns. `catalogTableNames` spells out the same names separately, so a new
 * table needs both a name there and a branch below.
 */
#include "content/catalog_tables.h"

#include "content/access_profiles.h"
#include "content/assisted_reading.h"
#include "content/board.h"
#include "content/curriculum.h"
#include "content/features.h"
#include "content/scenarios.h"
#include "content/tracks.h"

namespace nomeva {

namespace {

// `toJson` is chosen by the record's type, so a new record type needs its own overload. Starting
// from an array keeps an empty range as [] rather than null.
template <typename Range>
Json listOf(const Range& records)
{
    Json out = Json::array();
    for (const auto& record : records)
        out.push_back(toJson(record));
    return out;
}

Json stagesByType()
{
    Json out = Json::object();
    for (const auto type : kExerciseTypes)
        out[std::string(type)] = listOf(getCurriculumStages(type));
    return out;
}

Json accessProfilesList()
{
    Json out = Json::array();
    for (const auto& profile : accessProfiles())
        out.push_back(accessProfileToJson(profile));
    return out;
}

} // namespace

const std::vector<std::string>& catalogTableNames()
{
    static const std::vector<std::string> names{
        "stages", "modules",   "practice-profiles", "access-profiles", "tracks",          "territories",
        "scenarios", "features", "board",           "baseline",        "assisted-reading",
    };
    return names;
}

std::optional<Json> getCatalogTable(std::string_view name)
{
    if (name == "stages")
        return stagesByType();
    if (name == "modules")
        return listOf(getContentModules());
    if (name == "practice-profiles")
        return listOf(getPracticeProfiles());
    if (name == "access-profiles")
        return accessProfilesList();
    if (name == "tracks")
        return listOf(getThematicTracks());
    if (name == "territories")
        return listOf(getTerritoryFoci());
    // Scenarios, like assisted reading below, are handed over whole, without a per-record
    // `toJson`.
    if (name == "scenarios")
        return getFunctionalScenarios();
    if (name == "features")
        return Json{{"fields", getFieldFeatureSets()}, {"words", getWordFeatureSets()}};
    if (name == "board")
        return listOf(getQuickPhraseBoard());
    if (name == "baseline")
        return listOf(getBaselineItems());
    if (name == "assisted-reading")
        return getAssistedReadingItems();
    return std::nullopt;
}

} // namespace nomeva
