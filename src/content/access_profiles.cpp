/*
 * Holds a fixed table of access profiles and answers questions about it: which id a stored value
 * stands for, how much a profile favours an exercise type, and how a profile looks as JSON.
 * Lookups go through one linear search by id, and an unknown id ends at the first row, so callers
 * get a usable profile without checking. The views and references handed out point into the static
 * table or its string literals, not into the caller's input.
 */
#include "content/access_profiles.h"

#include <algorithm>

namespace nomeva {

// Returns the first match, so a second entry for the same type in one profile would have no
// effect. The pointer refers into this profile's own vector and is valid only while that vector is
// unchanged.
const TaskAdjustment* AccessProfile::adjustmentFor(std::string_view type) const
{
    for (const auto& adjustment : taskAdjustments)
        if (adjustment.type == type)
            return &adjustment;
    return nullptr;
}

const std::vector<AccessProfile>& accessProfiles()
{
    // Rows are filled by position. In an adjustment the values after the type are itemCountMax,
    // itemCountMin, optionCountMax, optionCountMin, autoCueMin and allowSentencePrompt, with {}
    // for unset: {"naming", 4, {}, {}, {}, 1, false} means at most 4 items, an autoCueMin of 1 and
    // no sentence prompt. The first row must stay first, because the lookups fall back to it.
    static const std::vector<AccessProfile> table = {
        {"standard-guided",
         "Accesso standard guidato",
         "accesso standard",
         "Ingresso prudente senza un canale comunicativo particolarmente fragile.",
         {"manual", "guided", "avoid"},
         {"functional", "comprehension", "reading", "naming"},
         {}},
        {"oral-output-limited",
         "Parola molto difficile, comprensione presente",
         "uscita orale ridotta",
         "Quando parlare e molto faticoso ma capire consegne semplici o scegliere visivamente è più accessibile.",
         {"manual", "caregiver", "avoid"},
         {"comprehension", "functional", "reading", "naming"},
         {
             {"naming", 4, {}, {}, {}, 1, false},
             {"comprehension", {}, {}, 3, {}, 1, {}},
             {"reading", {}, {}, 3, {}, 1, false},
             {"functional", {}, {}, 3, {}, 1, {}},
         }},
        {"motor-planning-fragile",
         "Produzione instabile, pianificazione fragile",
         "pianificazione fragile",
         "Quando la parola prova a uscire ma resta incerta, spezzata o molto faticosa, mentre la comprensione è più presente.",
         {"mixed", "guided", "optional"},
         {"comprehension", "reading", "functional", "naming"},
         {
             {"naming", 4, {}, {}, {}, 1, false},
             {"reading", {}, {}, {}, {}, 1, {}},
             {"functional", {}, {}, 3, {}, {}, {}},
         }},
        {"high-support-augmentative",
         "Comunicazione molto fragile, percorso aumentativo",
         "percorso aumentativo",
         "Quando servono scelte visive, richieste molto guidate e accompagnamento condiviso per comunicare con minore frustrazione.",
         {"manual", "caregiver", "avoid"},
         {"functional", "comprehension", "reading", "naming"},
         {
             {"naming", 3, {}, {}, {}, 2, false},
             {"comprehension", 4, {}, 2, {}, 1, false},
             {"reading", 4, {}, 2, {}, 1, false},
             {"functional", 3, {}, 2, {}, 1, false},
         }},
    };
    return table;
}

namespace {
// Null means unknown here; the public functions turn that into the first row.
const AccessProfile* findProfile(std::string_view id)
{
    for (const auto& profile : accessProfiles())
        if (profile.id == id)
            return &profile;
    return nullptr;
}
} // namespace

std::string_view resolveAccessProfileId(std::string_view id)
{
    const AccessProfile* found = findProfile(id);
    return found ? found->id : accessProfiles().front().id;
}

// A string is tried as an id, an object through its accessProfile member; other JSON types, a
// non-string member and unknown ids all give the first row's id. The result is the table's own id,
// so it stays valid after the JSON value is destroyed.
std::string_view resolveAccessProfileId(const Json& value)
{
    if (value.is_string())
        if (const AccessProfile* found = findProfile(value.get_ref<const std::string&>()))
            return found->id;
    if (value.is_object()) {
        const auto it = value.find("accessProfile");
        if (it != value.end() && it->is_string())
            if (const AccessProfile* found = findProfile(it->get_ref<const std::string&>()))
                return found->id;
    }
    return accessProfiles().front().id;
}

const AccessProfile& getAccessProfile(std::string_view id)
{
    const AccessProfile* found = findProfile(id);
    return found ? *found : accessProfiles().front();
}

// An unknown profile id is scored with the fallback profile's list, not as 0. With four listed
// types the bonuses run 8, 6, 4, 2: for "standard-guided", "functional" gets 2 x (4 - 0) = 8 and
// "naming" 2 x (4 - 3) = 2.
int getAccessPriorityBonus(std::string_view type, std::string_view accessProfileId)
{
    const auto& types = getAccessProfile(accessProfileId).priorityTypes;
    const auto it = std::find(types.begin(), types.end(), type);
    if (it == types.end())
        return 0;
    const auto n = static_cast<int>(types.size());
    const auto i = static_cast<int>(it - types.begin());
    return std::max(0, 2 * (n - i));
}

Json accessProfileToJson(const AccessProfile& profile)
{
    Json adjustments = Json::object();
    for (const auto& a : profile.taskAdjustments) {
        Json entry = Json::object();
        if (a.itemCountMax)
            entry["itemCountMax"] = *a.itemCountMax;
        if (a.itemCountMin)
            entry["itemCountMin"] = *a.itemCountMin;
        if (a.optionCountMax)
            entry["optionCountMax"] = *a.optionCountMax;
        if (a.optionCountMin)
            entry["optionCountMin"] = *a.optionCountMin;
        if (a.autoCueMin)
            entry["autoCueMin"] = *a.autoCueMin;
        // Tests whether a value is set, not whether it is true, so an explicit false is written
        // out. Unset limits get no key, which keeps "no change" distinct from 0 or false.
        if (a.allowSentencePrompt)
            entry["allowSentencePrompt"] = *a.allowSentencePrompt;
        adjustments[std::string(a.type)] = entry;
    }
    // The order must be kept, since a type's position is what getAccessPriorityBonus scores.
    Json types = Json::array();
    for (const auto t : profile.priorityTypes)
        types.push_back(std::string(t));
    return Json{{"id", std::string(profile.id)},
                {"label", std::string(profile.label)},
                {"shortLabel", std::string(profile.shortLabel)},
                {"description", std::string(profile.description)},
                {"recommendedSettings",
                 {{"preferredInputMode", std::string(profile.recommendedSettings.preferredInputMode)},
                  {"supportLevel", std::string(profile.recommendedSettings.supportLevel)},
                  {"voiceSupport", std::string(profile.recommendedSettings.voiceSupport)}}},
                {"priorityTypes", types},
                {"taskAdjustments", adjustments}};
}

} // namespace nomeva
