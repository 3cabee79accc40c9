/*
 * Turns stored practice sessions into three kinds of guidance: weights for hard semantic fields, a
 * suggested level, and a curriculum stage. Each response gets a difficulty weight that is summed
 * per field, while accuracy over the newest sessions moves the level up or down, and the
 * curriculum status reuses that level result. Sessions must arrive newest first, because the
 * windows are cut from the front of the list. Nothing is remembered between calls.
 */
#include "records/practice_history.h"

#include "common/numbers.h"
#include "content/curriculum.h"

#include <algorithm>

namespace nomeva {

// The map holds pointers into `words`, so that array must outlive the lookup and must not be
// changed while it is in use. Anything other than an array gives an empty lookup.
WordLookup buildWordLookup(const Json& words)
{
    WordLookup lookup;
    if (!words.is_array())
        return lookup;
    lookup.reserve(words.size());
    for (const auto& word : words) {
        if (!word.is_object())
            continue;
        const auto it = word.find("id");
        if (it == word.end())
            continue;
        // emplace keeps the first word when two share an id, so later duplicates are ignored.
        if (auto key = idKey(*it))
            lookup.emplace(std::move(*key), &word);
    }
    return lookup;
}

namespace {

// The corpus word's field wins over the one saved in the response. The saved one is used when
// there is no lookup, the target id is not found, or the word has no field text.
std::optional<std::string> responseField(const Json& response, const WordLookup* words)
{
    if (words) {
        if (const Json* target = readMember(response, "targetId")) {
            if (const auto key = idKey(*target)) {
                const auto it = words->find(*key);
                if (it != words->end())
                    if (auto field = readNonEmptyText(*it->second, "semantic_field"))
                        return field;
            }
        }
    }
    return readNonEmptyText(response, "semanticField");
}

// Penalties add up: a skipped response that also counts as incorrect and used two cues weighs 4 +
// 3 + 2 = 9.
int responseWeight(const Json& response)
{
    int weight = 0;
    if (responseSkipped(response))
        weight += 4;
    if (!responseCorrect(response))
        weight += 3;
    if (responseNear(response))
        weight += 2;
    if (responseCues(response) >= 2)
        weight += 2;
    if (responseErrorCount(response) >= 2)
        weight += 1;
    return weight;
}

} // namespace

std::vector<FieldWeight> computeFieldDifficulty(const SessionRefs& sessionsNewestFirst, const WordLookup* words)
{
    std::vector<FieldWeight> weights;
    const std::size_t count = std::min<std::size_t>(4, sessionsNewestFirst.size());
    for (std::size_t i = 0; i < count; ++i) {
        for (const auto& response : sessionResponses(*sessionsNewestFirst[i])) {
            const int weight = responseWeight(response);
            if (weight <= 0)
                continue;
            const auto field = responseField(response, words);
            if (!field)
                continue;
            auto it = std::find_if(weights.begin(), weights.end(), [&](const FieldWeight& w) { return w.field == *field; });
            if (it == weights.end())
                weights.push_back({*field, weight});
            else
                it->weight += weight;
        }
    }
    std::stable_sort(weights.begin(), weights.end(), [](const FieldWeight& a, const FieldWeight& b) { return a.weight > b.weight; });
    return weights;
}

SuggestedLevel getSuggestedLevel(const SessionRefs& sessions)
{
    SuggestedLevel result;
    if (sessions.empty())
        return result;
    long long total = 0;
    long long correct = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, sessions.size()); ++i) {
        for (const auto& response : sessionResponses(*sessions[i])) {
            ++total;
            if (responseCorrect(response))
                ++correct;
        }
    }
    const int accuracy = static_cast<int>(accuracyPercent(correct, total));
    // The newest session's own level is the starting point, and accuracy moves it by at most one
    // step within 1 to 3. From level 2, 85 percent gives 3, 54 gives 1, and 55 to 84 keeps 2.
    int level = readLevel(*sessions.front(), "suggestedLevel");
    if (accuracy >= 85)
        level = std::min(3, level + 1);
    else if (accuracy > 0 && accuracy < 55)
        level = std::max(1, level - 1);
    result.suggestedLevel = level;
    result.recentAccuracy = accuracy;
    return result;
}

CurriculumStatus getCurriculumStatus(std::string_view type, const SessionRefs& sessions)
{
    CurriculumStatus status;
    const auto level = getSuggestedLevel(sessions);
    status.suggestedLevel = level.suggestedLevel;
    status.recentAccuracy = level.recentAccuracy;
    const auto& stages = getCurriculumStages(type);
    if (stages.empty())
        return status;
    // Six sessions at 60 percent accuracy stay at index 1, since the last step also asks for 70.
    int index = 0;
    if (sessions.size() >= 3)
        index = 1;
    if (sessions.size() >= 6 && (!level.recentAccuracy || *level.recentAccuracy >= 70))
        index = 2;
    // With only two stages, index 2 becomes 1. The empty check above keeps this from reaching -1.
    index = std::min(index, static_cast<int>(stages.size()) - 1);
    status.stageIndex = index;
    status.stage = toJson(stages[static_cast<std::size_t>(index)]);
    return status;
}

Json toJson(const CurriculumStatus& status)
{
    return Json{{"stageIndex", status.stageIndex},
                {"stage", status.stage},
                {"suggestedLevel", status.suggestedLevel},
                {"recentAccuracy", status.recentAccuracy ? Json(*status.recentAccuracy) : Json(nullptr)}};
}

} // namespace nomeva
