#pragma once
// The profile the first start-up saves, with its filled defaults, changed where a test says.
#include "common/time.h"
#include "records/data_service.h"

namespace nomeva::testing_profile {

inline Json defaultProfile(TimeMs now, Json change = Json::object())
{
    Json profile{{"practiceProfile", "casa-bisogni"}, {"accessProfile", "standard-guided"},
                 {"preferredSessionMinutes", 20},     {"weeklyGoalSessions", 4},
                 {"supportLevel", "guided"},          {"voiceSupport", "avoid"},
                 {"preferredInputMode", "manual"},    {"territoryFocus", "none"},
                 {"userPath", nullptr}};
    profile.update(change);
    return normalizeUserProfile(profile, now);
}

} // namespace nomeva::testing_profile
