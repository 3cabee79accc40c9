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

// Parses JSON text; nothing when it is not valid JSON.
std::optional<Json> parseJson(std::string_view text);

// Compact JSON text, UTF-8 kept as is.
std::string dumpJson(const Json& value);
// Indented JSON text for people (CLI output, export files).
std::string dumpJsonPretty(const Json& value, int indent = 2);

// Member access with the documented default when missing or of another type.
std::string jsonString(const Json& object, std::string_view key, std::string_view fallback = "");
double jsonDouble(const Json& object, std::string_view key, double fallback = 0);
long long jsonInt(const Json& object, std::string_view key, long long fallback = 0);
bool jsonBool(const Json& object, std::string_view key, bool fallback = false);

} // namespace nomeva
