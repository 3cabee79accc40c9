#pragma once

#include "common/clock.h"
#include "common/json.h"

#include <optional>
#include <string>
#include <vector>

namespace nomeva {

// What a runner knows when it records one answered or skipped item.
struct ResponseInput {
    Json item;                 // corpus word, scenario or assisted reading item
    std::string exerciseType;
    std::string answer;        // already in its stored form (normalised, trimmed or option text)
    std::string inputMode;     // manual, voice, choice, guided-choice, sfa
    bool isCorrect = false;
    bool skipped = false;
    bool nearMatch = false;
    std::optional<std::string> lexicalOutcome;
    Json mistakes = Json::array();
    Json errorPatterns = Json::array();
    std::optional<long long> responseLatencyMs;
    Json promptMode = nullptr;
    int attempts = 0;
    int cuesUsed = 0;
    // The answer recorded just before this one in the session, for the perseveration tag.
    std::optional<std::string> previousAnswer;
};

// The item's word, else title, else question, else nothing.
std::optional<std::string> itemLabel(const Json& item);

struct DiaryInput {
    bool isCorrect = false;
    bool skipped = false;
    bool nearMatch = false;
    std::string answer{};
    int cuesUsed = 0;
    int attempts = 0;
    std::string inputMode{};
    Json errorPatterns = Json::array();
    std::optional<long long> responseLatencyMs{};
    std::optional<std::string> previousAnswer{};
    std::vector<std::string> phraseIds{};
};

std::vector<std::string> buildDiaryTags(const DiaryInput& input);
std::string buildDiaryNote(const std::vector<std::string>& tags, const std::optional<std::string>& word);

// The response record, with the quick phrase events of the session counted against the item.
Json buildResponseRecord(const ResponseInput& input, const Json& quickPhraseEvents, TimeMs now);

// Closing normally: end time, duration, total cues and the fatigue rule.
void closeSession(Json& session, TimeMs now);
// Closing from the recovery prompt: interrupted, no fatigue rule; it ends with its last answer.
void closeRecoveredSession(Json& session, TimeMs now);

} // namespace nomeva
