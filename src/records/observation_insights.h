#pragma once

#include "common/json.h"

#include <optional>
#include <string>

namespace nomeva {

// Short readings of the recent practice. Every function takes the sessions newest first, as
// getSessions returns them, and reads stored members defensively.

Json summarizeQuickPhrases(const Json& sessions);
Json summarizeAssistedReading(const Json& sessions);
Json buildErrorDiary(const Json& sessions);

// heaviestField: the top field of the field difficulty over the six newest sessions, when any.
// typeSummaries: the six type summaries, read for their `type` and `priorityScore`.
Json buildPatterns(const Json& sessions, const std::optional<std::string>& heaviestField, const Json& typeSummaries);
// Appends the communication signal to the patterns detail when a quick phrase stands out.
void appendCommunicationSignal(Json& patterns, const Json& communicationSignals);

Json buildCaregiverGuidance(const Json* profile, const Json& recommendation, const Json& patterns,
                            const Json& weeklyProgress, const Json& typeSummaries, const Json& communicationSignals,
                            const Json& assistedReading, const Json& errorDiary);

Json buildBaselineProfile(const Json* profile, const Json& typeSummaries, const Json& recommendation,
                          const Json& severityProfile);

// The type of the summary with the highest priorityScore (equal scores keep the list order).
std::optional<std::string> topPriorityType(const Json& typeSummaries);

} // namespace nomeva
