#pragma once

#include "common/json.h"
#include "records/record_readers.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nomeva {

// Corpus words by id text.
using WordLookup = std::unordered_map<std::string, const Json*>;
WordLookup buildWordLookup(const Json& words);

struct FieldWeight {
    std::string field;
    int weight = 0;
};

// Difficulty per semantic field over the responses of the four newest sessions, heaviest
// first; equal weights keep the order the fields were first weighed. Only positive weights.
std::vector<FieldWeight> computeFieldDifficulty(const SessionRefs& sessionsNewestFirst, const WordLookup* words = nullptr);

struct SuggestedLevel {
    int suggestedLevel = 1;
    std::optional<int> recentAccuracy;
};

// Sessions of one type, newest first.
SuggestedLevel getSuggestedLevel(const SessionRefs& sessionsOfType);

struct CurriculumStatus {
    int stageIndex = 0;
    Json stage;             // the stage entry, or null
    int suggestedLevel = 1;
    std::optional<int> recentAccuracy;
};

CurriculumStatus getCurriculumStatus(std::string_view type, const SessionRefs& sessionsOfType);
Json toJson(const CurriculumStatus& status);

} // namespace nomeva
