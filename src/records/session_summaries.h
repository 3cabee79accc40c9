#pragma once

#include "common/json.h"

#include <vector>

namespace nomeva {

// What the statistics read from a session beyond the newest few: its type, times, duration,
// reading mode and audio uses, generalisation signal, suggested level, and per response only
// isCorrect and cuesUsed. Members keep their stored values, whatever their type, so every
// reader sees in the summary exactly what it would see in the document. Anything that is not
// an object summarises as null, as the readers treat it.
Json summarizeSessionForStatistics(const Json& session);

// Which entries of a list newest first (summaries or documents) the statistics read beyond
// their summary: the newest overall, the newest of each type and the newest assisted readings.
// The counts are generous over what the readers look at, so a summary never stands in for a
// document that any figure reads in full.
std::vector<bool> sessionsReadWhole(const Json& newestFirst);

} // namespace nomeva
