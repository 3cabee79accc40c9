#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "common/random.h"
#include "content/access_profiles.h"
#include "content/curriculum.h"
#include "content/tracks.h"
#include "engine/run_state.h"
#include "records/practice_history.h"
#include "records/priorities.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

class DataService;

// What planning reads from the store, read once per start.
struct PlanInputs {
    Json profile;                          // null when none is stored
    std::shared_ptr<const Json> sessions;  // newest first
    std::shared_ptr<const Json> words;     // the stored corpus
    TimeMs now = 0;
};

// Reads profile, sessions and corpus; store failures propagate as StoreError.
PlanInputs readPlanInputs(DataService& data);

Json buildSupportConfig(std::string_view type, const std::optional<SeverityProfile>& severity, const Json& profile);
// Caps before floors; a cap or floor of 0 means no change.
void applyTaskAdjustments(Json& config, const TaskAdjustment* adjustment);

// The track of the micro path's first module for the type; nothing when either is missing.
std::optional<ResolvedThematicTrack> resolveThematicTrack(const MicroPath& microPath, std::string_view type);

// The ordered items of a session; deterministic for the same sessions and local day.
Json selectSessionItems(const Json& candidates, const SessionRefs& sessionsOfType, const CurriculumStatus& curriculum,
                        std::size_t count, const PracticeProfile& practiceProfile,
                        const std::vector<std::string>& microPathModuleIds, const ResolvedThematicTrack* thematicTrack,
                        std::string_view territoryFocus, TimeMs now);

// The recency score that orders fresh candidates (2 never seen, 3 not a clean success,
// 4 or 0 for a clean success by the days since).
int recencyScore(const Json& candidate, const SessionRefs& sessionsOfType, TimeMs now);

ExercisePlan getExercisePlan(const PlanInputs& inputs, std::string_view type, int count = 5);

struct StartedExercise {
    ExerciseRunState state;
    ExercisePlan plan;
    // The enlarged choice layout for the augmentative access profile.
    bool augmentativeMode = false;
};

// Plans a session of the type. Nothing for a type outside the six. Pure: the caller swaps the
// result into its run state only once planning has succeeded; `previous` lends what survives
// a new start (the pending load reduction).
std::optional<StartedExercise> startExercise(std::string_view type, const PlanInputs& inputs, Random& random,
                                             const ExerciseRunState& previous = ExerciseRunState{});

// The session record as a start creates it.
Json buildSessionRecord(const ExerciseRunState& state, const Json& profile, TimeMs now);

} // namespace nomeva
