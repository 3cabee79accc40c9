#include "common/json.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace nomeva {

Json jsonNumber(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.007199254740992e15)
        return static_cast<long long>(value);
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

bool jsonDepthWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

bool isReadableJson(std::string_view text)
{
    return jsonDepthWithin(text) && Json::accept(text.begin(), text.end());
}

std::optional<Json> parseJson(std::string_view text)
{
    if (!jsonDepthWithin(text))
        return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string dumpJson(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpJsonPretty(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

namespace {
const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
} // namespace

std::string jsonString(const Json& object, std::string_view key, std::string_view fallback)
{
    const Json* m = member(object, key);
    return m && m->is_string() ? m->get<std::string>() : std::string(fallback);
}

double jsonDouble(const Json& object, std::string_view key, double fallback)
{
    const Json* m = member(object, key);
    return m && m->is_number() ? m->get<double>() : fallback;
}

long long jsonInt(const Json& object, std::string_view key, long long fallback)
{
    const Json* m = member(object, key);
    if (!m || !m->is_number())
        return fallback;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    if (m->is_number_unsigned()) {
        const auto value = m->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<long long>(value);
    }
    if (m->is_number_float()) {
        const double value = m->get<double>();
        // 2^63 is exact as a double; anything at or beyond it cannot be converted.
        if (std::isnan(value))
            return fallback;
        if (value >= 9223372036854775808.0)
            return kMax;
        if (value <= -9223372036854775808.0)
            return kMin;
        return static_cast<long long>(value);
    }
    return m->get<long long>();
}

long long saturatingAdd(long long a, long long b)
{
    long long sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
    return sum;
}

bool jsonBool(const Json& object, std::string_view key, bool fallback)
{
    const Json* m = member(object, key);
    return m && m->is_boolean() ? m->get<bool>() : fallback;
}

} // namespace nomeva
