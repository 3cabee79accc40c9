#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

struct ExerciseTrack {
    std::string type;
    std::string label;
    std::vector<std::string> semanticFields;
};

struct ThematicTrack {
    std::string id;
    std::string moduleId;
    std::string label;
    std::vector<ExerciseTrack> exerciseTracks; // one per exercise type, canonical order
};

// The track of a session: a track narrowed to one exercise type.
struct ResolvedThematicTrack {
    std::string pathId;
    std::string moduleId;
    std::string pathLabel;
    std::string label;
    std::vector<std::string> semanticFields;
};

const std::vector<ThematicTrack>& getThematicTracks();
// First track of the module; nothing for an unknown module.
const ThematicTrack* findThematicTrackForModule(std::string_view moduleId);
// The module's track with its sub-track for the type; nothing when either is missing.
std::optional<ResolvedThematicTrack> resolveTrackForModule(std::string_view moduleId, std::string_view type);
// An item belongs to a track when its field is one of the track's and its module is the track's.
bool belongsToTrack(const Json& item, const ResolvedThematicTrack& track);
Json toJson(const ThematicTrack& track);
Json toJson(const ResolvedThematicTrack& track);

struct TerritoryFocus {
    std::string id;
    std::string label;
    std::vector<std::string> territoryTags;
    std::vector<std::string> boostWords;
    std::vector<std::string> boostModules;
};

const std::vector<TerritoryFocus>& getTerritoryFoci();
// Unknown ids give the `none` entry.
const TerritoryFocus& getTerritoryFocus(std::string_view id);
bool isTerritoryFocusId(std::string_view id);
// An id, or a profile record with `territoryFocus`; anything unknown resolves to "none".
std::string resolveTerritoryFocus(const Json& value);
const std::vector<std::string>& getTerritoryTags(std::string_view focusId);
// Any of the item's `territory_tags` among the focus's tags.
bool matchesTerritoryFocus(const Json& item, std::string_view focusId);
// The item's word (or lemma) is a boost word, or its module a boost module.
bool isBoostedByTerritory(const Json& item, std::string_view focusId);
Json toJson(const TerritoryFocus& focus);

} // namespace nomeva
