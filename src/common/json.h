#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace nomeva {

// Records keep their member order and every member we do not know.
using Json = nlohmann::ordered_json;

// Whole values become integers, so they are written without a fraction (3, not 3.0).
Json jsonNumber(double value);

// No record nests anywhere near this deep; text beyond it is refused before parsing, so a
// hostile document cannot exhaust the stack of the recursive writer or of the destructor.
inline constexpr int kMaxJsonDepth = 64;

// Parses JSON text; nothing when it is not valid JSON or nests deeper than kMaxJsonDepth.
std::optional<Json> parseJson(std::string_view text);
// Whether parseJson would accept the text, without building the document.
bool isReadableJson(std::string_view text);
// Whether no array or object in the text opens deeper than maxDepth (strings are skipped).
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth);

// Compact JSON text, UTF-8 kept as is.
std::string dumpJson(const Json& value);
// Indented JSON text for people (CLI output, export files).
std::string dumpJsonPretty(const Json& value, int indent = 2);

// Member access with the documented default when missing or of another type.
std::string jsonString(const Json& object, std::string_view key, std::string_view fallback = "");
double jsonDouble(const Json& object, std::string_view key, double fallback = 0);
// Fractions are truncated; values outside the range of long long saturate at its ends.
long long jsonInt(const Json& object, std::string_view key, long long fallback = 0);
// a + b, held at the ends of the range instead of overflowing.
long long saturatingAdd(long long a, long long b);
bool jsonBool(const Json& object, std::string_view key, bool fallback = false);

} // namespace nomeva
