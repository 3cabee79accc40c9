#pragma once

#include "common/clock.h"
#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// Every text placed into the report document passes through here: stored and imported
// texts are data, never markup.
std::string escapeText(std::string_view text);

// "5 mar 2026, 14:07" in local time; "Non disponibile" when the time is absent or unreadable.
std::string formatDateTime(std::optional<std::string_view> timeText);
std::string formatDateTime(TimeMs at);

// A bundle value as the report prints it: non-empty text as is, numbers in their shortest
// form; nothing when absent, empty or of another kind.
std::optional<std::string> reportValue(const Json& object, std::string_view key);
// The value at a dotted path such as "recommendation.title".
std::optional<std::string> reportValueAt(const Json& bundle, std::string_view path);
// The value, or the fallback when absent.
std::string reportValueOr(const Json& object, std::string_view key, std::string_view fallback);

std::string reportTypeLabel(std::string_view type);
std::string inputModeLabel(std::string_view mode);
std::string supportLevelLabel(std::string_view level);
std::string voiceSupportLabel(std::string_view support);
std::string practiceProfileLabel(const Json& profile);
std::string accessProfileLabel(const Json& profile);

// The type summaries with sessions, from the most stable channel to the most fragile.
std::vector<const Json*> exercisedTypes(const Json& typeSummaries);

struct SessionScore {
    long long correct = 0;
    long long responses = 0;
    // "75%", or "n.d." without responses.
    std::string accuracy;
};
SessionScore sessionScore(const Json& session);

// formatDateTime of `endedAt`, else `startedAt`.
std::string sessionDateTime(const Json& session);

// "nomeva-report-YYYY-MM-DD.pdf" for the local date of now.
std::string reportFileName(TimeMs now);

} // namespace nomeva
