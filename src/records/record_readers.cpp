/*
 * Reads typed values out of stored JSON records and answers a missing or wrongly typed member with
 * nullopt, a null pointer, a fallback or an empty list. The member readers go through readMember
 * for the object and null checks and then test the type themselves; the response helpers combine
 * them into judgements about one answer. Returned pointers and references, those in SessionRefs
 * included, point into the caller's Json, which must outlive them and stay unchanged meanwhile.
 */
#include "records/record_readers.h"

#include <cmath>

namespace nomeva {

namespace {

// One shared array that lives on after the call, so readList can hand out a reference when there
// is no list.
const Json& emptyList()
{
    static const Json empty = Json::array();
    return empty;
}

} // namespace

const Json* readMember(const Json& record, std::string_view key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Empty text is a value here; readNonEmptyText is the variant that drops it.
std::optional<std::string> readText(const Json& record, std::string_view key)
{
    const Json* m = readMember(record, key);
    if (!m || !m->is_string())
        return std::nullopt;
    return m->get<std::string>();
}

std::optional<std::string> readNonEmptyText(const Json& record, std::string_view key)
{
    auto text = readText(record, key);
    if (text && text->empty())
        return std::nullopt;
    return text;
}

std::optional<double> readNumber(const Json& record, std::string_view key)
{
    const Json* m = readMember(record, key);
    if (!m || !m->is_number())
        return std::nullopt;
    const double value = m->get<double>();
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// The JSON library stores numbers as signed, unsigned or floating, and each kind is compared in
// its own type, so large integers lose no digits by passing through double.
std::optional<long long> readInteger(const Json& record, std::string_view key, long long min, long long max)
{
    const Json* m = readMember(record, key);
    if (!m || !m->is_number())
        return std::nullopt;
    // is_number_integer is also true for unsigned numbers, hence the second test.
    if (m->is_number_integer() && !m->is_number_unsigned()) {
        const auto value = m->get<long long>();
        if (value < min || value > max)
            return std::nullopt;
        return value;
    }
    if (m->is_number_unsigned()) {
        const auto value = m->get<unsigned long long>();
        // The sign tests guard the casts: a negative max or min cast to unsigned would become a
        // huge number, and the comparison would accept or refuse the wrong values.
        if (max < 0 || value > static_cast<unsigned long long>(max) || (min > 0 && value < static_cast<unsigned long long>(min)))
            return std::nullopt;
        return static_cast<long long>(value);
    }
    // The fraction is cut before the range test, so with a range from 0 to 10 both -0.7 and 10.9
    // pass, as 0 and 10.
    const double value = std::trunc(m->get<double>());
    // Compared as doubles before any conversion, so nothing out of range is ever converted.
    if (!std::isfinite(value) || value < static_cast<double>(min) || value > static_cast<double>(max))
        return std::nullopt;
    return static_cast<long long>(value);
}

bool readFlag(const Json& record, std::string_view key)
{
    const Json* m = readMember(record, key);
    // The type test comes first because get<bool> throws on other types. The number 1 and the text
    // "true" count as false.
    return m && m->is_boolean() && m->get<bool>();
}

int readLevel(const Json& record, std::string_view key, int fallback)
{
    const auto value = readNumber(record, key);
    if (!value)
        return fallback;
    // The limits are handled before the cast, so a huge number never reaches int: 0.2 gives 1, 2.9
    // gives 2 and 7 gives 3. The fallback is returned without clamping.
    if (*value <= 1)
        return 1;
    if (*value >= 3)
        return 3;
    return static_cast<int>(std::trunc(*value));
}

const Json& readList(const Json& record, std::string_view key)
{
    const Json* m = readMember(record, key);
    return m && m->is_array() ? *m : emptyList();
}

const Json* readObject(const Json& record, std::string_view key)
{
    const Json* m = readMember(record, key);
    return m && m->is_object() ? m : nullptr;
}

std::optional<std::string> idKey(const Json& id)
{
    if (id.is_string())
        return id.get<std::string>();
    if (id.is_number_integer())
        return id.is_number_unsigned() ? std::to_string(id.get<unsigned long long>()) : std::to_string(id.get<long long>());
    if (id.is_number_float()) {
        const double value = id.get<double>();
        // The bound is 2 to the power 53, from which a double can no longer tell neighbouring
        // whole numbers apart. Below it 7.0 gives "7", the same key as the integer 7; 12.5 gives
        // none.
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.007199254740992e15)
            return std::to_string(static_cast<long long>(value));
    }
    return std::nullopt;
}

SessionRefs sessionRefs(const Json& sessions)
{
    SessionRefs out;
    if (!sessions.is_array())
        return out;
    out.reserve(sessions.size());
    for (const auto& session : sessions)
        if (session.is_object())
            out.push_back(&session);
    return out;
}

SessionRefs sessionsOfType(const Json& sessions, std::string_view type)
{
    SessionRefs out;
    if (!sessions.is_array())
        return out;
    for (const auto& session : sessions) {
        if (!session.is_object())
            continue;
        const auto it = session.find("type");
        if (it != session.end() && it->is_string() && it->get_ref<const std::string&>() == type)
            out.push_back(&session);
    }
    return out;
}

// Expects pointers to objects, as sessionRefs collects them, and does not check again. The order
// of the input is kept.
SessionRefs sessionsOfType(const SessionRefs& sessions, std::string_view type)
{
    SessionRefs out;
    for (const Json* session : sessions) {
        const auto it = session->find("type");
        if (it != session->end() && it->is_string() && it->get_ref<const std::string&>() == type)
            out.push_back(session);
    }
    return out;
}

const Json& sessionResponses(const Json& session)
{
    return readList(session, "responses");
}

bool responseCorrect(const Json& response)
{
    return readFlag(response, "isCorrect");
}

bool responseSkipped(const Json& response)
{
    return readFlag(response, "skipped");
}

bool responseNear(const Json& response)
{
    return readFlag(response, "nearMatch");
}

int responseCues(const Json& response)
{
    // A count above a million reads as 0 and not as the limit, and the limit keeps the cast to int
    // in range.
    return static_cast<int>(readInteger(response, "cuesUsed", 0, 1'000'000).value_or(0));
}

std::size_t responseErrorCount(const Json& response)
{
    const Json& patterns = readList(response, "errorPatterns");
    // The lists are alternatives and are not added: two patterns and three mistakes give 2.
    if (!patterns.empty())
        return patterns.size();
    return readList(response, "mistakes").size();
}

bool responseIsDifficult(const Json& response)
{
    // A missing isCorrect reads as false, so a record without it is difficult. This is not the
    // opposite of responseIsCleanSuccess: a correct answer with one cue is neither.
    return responseSkipped(response) || !responseCorrect(response) || responseNear(response)
        || responseCues(response) >= 2 || responseErrorCount(response) >= 2;
}

bool responseIsCleanSuccess(const Json& response)
{
    return responseCorrect(response) && !responseNear(response) && responseCues(response) == 0;
}

std::optional<std::string> sessionTimeText(const Json& session)
{
    // The text is not parsed, so an endedAt that is no valid time, or is empty, still wins over
    // startedAt.
    if (auto ended = readText(session, "endedAt"))
        return ended;
    return readText(session, "startedAt");
}

} // namespace nomeva
