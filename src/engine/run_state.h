#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "content/curriculum.h"

#include <optional>
#include <string>

namespace nomeva {

// kExerciseTypes and isExerciseType come from the curriculum tables.

// What `getExercisePlan` decides for one session.
struct ExercisePlan {
    Json words = Json::array();       // the ordered items: corpus words or scenarios
    int suggestedLevel = 1;
    Json curriculum = Json::object(); // stageIndex, stage, suggestedLevel, recentAccuracy
    Json supportConfig = Json::object();
    Json thematicTrack;               // null when no track applies
};

// The one session on screen, shared by the item presenter of every exercise type. `session` is
// null when no session runs. The per-item members are reset by the presenter at every item.
struct ExerciseRunState {
    std::string exerciseType;
    Json items = Json::array();
    int itemIndex = 0;
    int suggestedLevel = 1;
    Json curriculumStage;             // the stage entry, or null
    Json supportConfig = Json::object();
    Json thematicTrack;               // or null
    bool assistedReadingActive = false;
    Json session;                     // the record collecting the responses, or null

    int cuesUsed = 0;
    int attempts = 0;
    bool itemClosed = false;
    TimeMs itemStartedAt = 0;
    std::string inputMode = "manual";
    bool pauseCounted = false;
    std::optional<std::string> previousAnswer;
    bool loadReductionPending = false;

    bool running() const { return !session.is_null(); }
    // True when a session of `type` runs and the item index points at an item.
    bool hasItem(const std::string& type) const
    {
        return running() && exerciseType == type && items.is_array() && itemIndex >= 0
            && itemIndex < static_cast<int>(items.size());
    }
};

} // namespace nomeva
