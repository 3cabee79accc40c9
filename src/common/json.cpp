/*
 * Turns text into Json documents and back, and reads single members with a fallback. parseJson
 * tries PlainJsonReader first, a one-pass recursive reader that gives up on anything outside its
 * subset; the text then goes through the depth scan and the library's general parser. Both routes
 * hold to kMaxJsonDepth, so a change to the limit has to reach both. The typed getters share one
 * lookup, member, and return the fallback when the key is missing or its value has another type.
 */
#include "common/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace nomeva {

Json jsonNumber(double value)
{
    // The bound is 2^53, below which every whole double converts to long long exactly: 3.0 becomes
    // 3, while 1e16 stays a double. Negative zero passes too and becomes plain 0.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.007199254740992e15)
        return static_cast<long long>(value);
    // JSON has no way to write NaN or an infinity, so they turn into null.
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

// Counts brackets in one pass without recursion, so its own stack use does not grow with the
// nesting. It does not check that brackets match, so true says nothing about validity.
bool jsonDepthWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped unread, so an escaped quote does not end
            // the string. A backslash at the very end only moves i past the size, which stops the
            // loop.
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
    // The scan has to come first, as in parseJson, so that text nested too deeply never reaches
    // the library.
    return jsonDepthWithin(text) && Json::accept(text.begin(), text.end());
}

namespace {
// Reads the plain JSON this program writes (unescaped strings, whole numbers, literals) straight
// into the document, several times faster than the general parser. Anything else (escapes,
// fractions, long numbers, repeated members, invalid UTF-8, deep nesting, errors) makes it give
// up, and the general parser decides: both always agree on what they both read.
class PlainJsonReader {
public:
    // Keeps pointers into the text instead of a copy, so the text must outlive the reader.
    explicit PlainJsonReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<Json> read()
    {
        Json out;
        skipSpace();
        if (!value(out, 0))
            return std::nullopt;
        skipSpace();
        // Only white space may follow the value: "1 2" stops at the 2 and gives nothing.
        if (p_ != end_)
            return std::nullopt;
        return out;
    }

private:
    void skipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    // Skips white space on both sides of c, so after success p_ stands on the next token or at the
    // end. After a failure p_ may have moved, which is harmless because every caller then abandons
    // the whole read.
    bool consume(char c)
    {
        skipSpace();
        if (p_ == end_ || *p_ != c)
            return false;
        ++p_;
        skipSpace();
        return true;
    }

    // Expects p_ on the first character of a value, with white space already skipped, and leaves
    // it just past the value on success. depth is the number of arrays and objects already open
    // around it.
    bool value(Json& out, int depth)
    {
        if (p_ == end_)
            return false;
        switch (*p_) {
        case '{':
            // At depth 63 the 64th bracket still opens; at 64 the reader gives up, the same limit
            // jsonDepthWithin applies.
            return depth < kMaxJsonDepth && object(out, depth + 1);
        case '[':
            return depth < kMaxJsonDepth && array(out, depth + 1);
        case '"': {
            std::string text;
            if (!string(text))
                return false;
            out = std::move(text);
            return true;
        }
        case 't':
            return literal("true", out, Json(true));
        case 'f':
            return literal("false", out, Json(false));
        case 'n':
            return literal("null", out, Json(nullptr));
        default:
            return number(out);
        }
    }

    bool literal(std::string_view word, Json& out, Json result)
    {
        // The length is compared first so that the view never reaches past end_. A longer word
        // such as "truex" passes here, but then fails in the caller, which finds the x where a
        // comma, a closing bracket or the end belongs.
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            return false;
        p_ += word.size();
        out = std::move(result);
        return true;
    }

    bool object(Json& out, int depth)
    {
        ++p_;
        out = Json::object();
        // Members are added straight to the underlying container; out must not be reassigned while
        // this reference is in use.
        auto& members = out.get_ref<Json::object_t&>();
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return true;
        }
        while (true) {
            std::string key;
            // A key has to follow every comma: in {"a":1,} p_ stands on the closing brace here and
            // the read fails.
            if (p_ == end_ || *p_ != '"' || !string(key) || !consume(':'))
                return false;
            Json member;
            if (!value(member, depth))
                return false;
            // The general parser keeps the last of repeated members; leave those to it.
            if (!members.emplace(std::move(key), std::move(member)).second)
                return false;
            skipSpace();
            if (p_ == end_)
                return false;
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            // consume also skips the blanks after the comma, leaving p_ where the loop expects the
            // next key's quote.
            if (!consume(','))
                return false;
        }
    }

    bool array(Json& out, int depth)
    {
        ++p_;
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        while (true) {
            // The element is built in place. Nested values grow their own containers, so the
            // reference from back() stays valid while value fills it.
            elements.emplace_back();
            // In "[1,]" this value starts at the closing bracket, number finds no digits there and
            // the read fails.
            if (!value(elements.back(), depth))
                return false;
            skipSpace();
            if (p_ == end_)
                return false;
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (!consume(','))
                return false;
        }
    }

    // A string without escapes or control characters, in valid UTF-8.
    bool string(std::string& out)
    {
        // p_ is on the opening quote when this is called. The content is copied in one go at the
        // closing quote, which works because nothing in between needs decoding.
        const char* start = ++p_;
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.assign(start, p_);
                ++p_;
                return true;
            }
            // A raw control character is not allowed in a JSON string, and an escape would need
            // decoding, so both end the fast read.
            if (c == '\\' || c < 0x20)
                return false;
            if (c < 0x80) {
                ++p_;
                continue;
            }
            if (!utf8Sequence())
                return false;
        }
        return false;
    }

    // Checks one multi-byte character at p_ and steps over it. low and high bound the second byte
    // only; certain lead bytes narrow them. For E2 82 AC the length is 3, 82 lies within 80 to BF,
    // the loop accepts AC, and p_ moves on by three.
    bool utf8Sequence()
    {
        const auto byte = [this](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const auto left = end_ - p_;
        const unsigned char c = byte(0);
        std::ptrdiff_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // no overlong forms
            else if (c == 0xED)
                high = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // A second byte below 0x90 would encode a code point under U+10000, which belongs in a
            // shorter form.
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F; // nothing past U+10FFFF
        } else {
            // Continuation bytes without a lead, the overlong leads C0 and C1, and F5 upwards end
            // here.
            return false;
        }
        // The length test has to stay first, since it keeps byte(1) and the loop below from
        // reading past end_.
        if (left < length || byte(1) < low || byte(1) > high)
            return false;
        for (std::ptrdiff_t i = 2; i < length; ++i)
            if (byte(i) < 0x80 || byte(i) > 0xBF)
                return false;
        p_ += length;
        return true;
    }

    // Whole numbers of up to 18 digits fit either integer type exactly; other numbers are read
    // as the general parser reads them, correctly rounded, whatever the locale.
    bool number(Json& out)
    {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative)
            ++p_;
        const char* digits = p_;
        std::uint64_t magnitude = 0;
        // A long run of digits may wrap magnitude around. That is defined for an unsigned type,
        // and the result goes unused: fractions are converted from the text again, and whole
        // numbers over 18 digits are refused below.
        while (p_ != end_ && isDigit(*p_))
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p_++ - '0');
        const auto count = p_ - digits;
        // Refuses a lone minus and leading zeros such as "01"; a single "0" passes.
        if (count == 0 || (*digits == '0' && count > 1))
            return false;
        bool whole = true;
        if (p_ != end_ && *p_ == '.') {
            whole = false;
            if (!digitsFollow())
                return false;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            whole = false;
            // Steps from the e onto the sign, so that digitsFollow skips the sign as its mark:
            // "1e-3" goes on to read the 3, while "1e-" fails for want of digits.
            if (p_ + 1 != end_ && (p_[1] == '+' || p_[1] == '-'))
                ++p_;
            if (!digitsFollow())
                return false;
        }
        if (!whole) {
            double value = 0;
            const auto [end, error] = std::from_chars(start, p_, value);
            // Out of range (the general parser refuses an overflow, keeps an underflow): its call.
            if (error != std::errc() || end != p_ || !std::isfinite(value))
                return false;
            out = value;
            return true;
        }
        // Nineteen digits can exceed 2^63 - 1, which itself has nineteen, so the general parser
        // chooses the type.
        if (count > 18)
            return false;
        // Follows the general parser's types: "-5" is stored as signed and "5" as unsigned, a
        // difference jsonInt has to handle.
        if (negative)
            out = -static_cast<Json::number_integer_t>(magnitude);
        else
            out = static_cast<Json::number_unsigned_t>(magnitude);
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Skips the mark under p_ and the digits after it; false when there are none.
    bool digitsFollow()
    {
        ++p_;
        const char* first = p_;
        while (p_ != end_ && isDigit(*p_))
            ++p_;
        return p_ != first;
    }

    const char* p_;
    const char* end_;
};
} // namespace

std::optional<Json> parseJson(std::string_view text)
{
    // Nothing from the fast reader does not mean bad text: a string with an escape, for instance,
    // is left to the steps below.
    if (auto plain = PlainJsonReader(text).read())
        return plain;
    if (!jsonDepthWithin(text))
        return std::nullopt;
    // The null is the unused callback, and false turns exceptions off, so a syntax error comes
    // back as a discarded value.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string dumpJson(const Json& value)
{
    // -1 puts everything on one line and false leaves non-ASCII characters unescaped. With
    // replace, invalid UTF-8 is written as U+FFFD, where the default handler would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dumpJsonPretty(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

namespace {
// The pointer leads into object, so it holds only while object lives and is not changed. An array,
// a null or any other non-object counts as having no members.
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
    // Nothing is converted: a member holding the number 5 gives the fallback, not "5".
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
        // Clamped before the cast, which would otherwise turn 2^63 and above into a negative
        // number.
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
        // The range is settled by now, so the cast only drops the fraction, towards zero: 2.9
        // gives 2 and -2.9 gives -2.
        return static_cast<long long>(value);
    }
    return m->get<long long>();
}

long long saturatingAdd(long long a, long long b)
{
    long long sum = 0;
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells
    // which end was passed.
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
