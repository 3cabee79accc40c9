#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// Stored records may come from an import or an older version. These readers never throw:
// a member of the wrong type reads as missing, numbers must be finite and in range.

// The member when the record is an object holding it (null counts as missing).
const Json* readMember(const Json& record, std::string_view key);
std::optional<std::string> readText(const Json& record, std::string_view key);
// Text that is not empty.
std::optional<std::string> readNonEmptyText(const Json& record, std::string_view key);
std::optional<double> readNumber(const Json& record, std::string_view key);
// A finite number within [min, max], fractions cut towards zero.
std::optional<long long> readInteger(const Json& record, std::string_view key, long long min, long long max);
// True only for a boolean true.
bool readFlag(const Json& record, std::string_view key);
// A difficulty level clamped to 1..3; `fallback` when missing.
int readLevel(const Json& record, std::string_view key, int fallback = 1);
// The member when it is a list, else an empty list.
const Json& readList(const Json& record, std::string_view key);
// The member when it is an object, else nothing.
const Json* readObject(const Json& record, std::string_view key);

// An item or target id as text: integers and whole numbers in decimal, text as it is.
std::optional<std::string> idKey(const Json& id);

// Sessions newest first, reduced to the records that are objects.
using SessionRefs = std::vector<const Json*>;
SessionRefs sessionRefs(const Json& sessions);
SessionRefs sessionsOfType(const Json& sessions, std::string_view type);
SessionRefs sessionsOfType(const SessionRefs& sessions, std::string_view type);

// Members of a response record, read defensively.
const Json& sessionResponses(const Json& session);
bool responseCorrect(const Json& response);
bool responseSkipped(const Json& response);
bool responseNear(const Json& response);
int responseCues(const Json& response);
// `errorPatterns`, or `mistakes` when that list is empty.
std::size_t responseErrorCount(const Json& response);
// Skipped, wrong, near, helped by two or more cues, or with two or more error patterns.
bool responseIsDifficult(const Json& response);
// Correct, not near and without cues.
bool responseIsCleanSuccess(const Json& response);

// `endedAt`, else `startedAt`, as text.
std::optional<std::string> sessionTimeText(const Json& session);

} // namespace nomeva
