#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// Caps on a session's support configuration for one exercise type; unset means no change.
struct TaskAdjustment {
    std::string_view type;
    std::optional<int> itemCountMax;
    std::optional<int> itemCountMin;
    std::optional<int> optionCountMax;
    std::optional<int> optionCountMin;
    std::optional<int> autoCueMin;
    std::optional<bool> allowSentencePrompt;
};

struct RecommendedSettings {
    std::string_view preferredInputMode;
    std::string_view supportLevel;
    std::string_view voiceSupport;
};

struct AccessProfile {
    std::string_view id;
    std::string_view label;
    std::string_view shortLabel;
    std::string_view description;
    RecommendedSettings recommendedSettings;
    std::vector<std::string_view> priorityTypes;
    std::vector<TaskAdjustment> taskAdjustments;

    // The adjustment for a type, or nothing when the profile leaves it unchanged.
    const TaskAdjustment* adjustmentFor(std::string_view type) const;
};

// The four access profiles in table order; the first is the fallback.
const std::vector<AccessProfile>& accessProfiles();

// The id when known, else the record's `accessProfile` when known, else "standard-guided".
std::string_view resolveAccessProfileId(const Json& value);
std::string_view resolveAccessProfileId(std::string_view id);

const AccessProfile& getAccessProfile(std::string_view id);

// 2 x (n - position) for a listed type, 0 otherwise.
int getAccessPriorityBonus(std::string_view type, std::string_view accessProfileId);

Json accessProfileToJson(const AccessProfile& profile);

} // namespace nomeva
