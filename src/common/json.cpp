#include "common/json.h"

#include <cmath>

namespace nomeva {

Json jsonNumber(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.007199254740992e15)
        return static_cast<long long>(value);
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

std::optional<Json> parseJson(std::string_view text)
{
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
    if (m->is_number_float()) {
        // Converting NaN, infinity or anything beyond the range would be undefined.
        const double value = m->get<double>();
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
            return fallback;
        return static_cast<long long>(value);
    }
    if (m->is_number_unsigned() && m->get<unsigned long long>() > 9'223'372'036'854'775'807ULL)
        return fallback;
    return m->get<long long>();
}

bool jsonBool(const Json& object, std::string_view key, bool fallback)
{
    const Json* m = member(object, key);
    return m && m->is_boolean() ? m->get<bool>() : fallback;
}

} // namespace nomeva
