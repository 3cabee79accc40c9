/*
 * Compares parseJson with the general Json::parse on valid, damaged and unusual texts, and pins
 * the one thing parseJson adds, a bound on nesting depth. A text must be refused when either the
 * general parser or the bound refuses it, and otherwise must give the same value, the same dump
 * and the same number types. The remaining tests hold jsonInt and saturatingAdd to the range of
 * long long, where they stop at the ends instead of overflowing.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace nomeva {
namespace {

// Puts depth opening characters before as many closing ones, so nested(2) is [[]].
std::string nested(int depth, char open = '[', char close = ']')
{
    return std::string(static_cast<std::size_t>(depth), open) + std::string(static_cast<std::size_t>(depth), close);
}

TEST(ParseJson, RefusesNestingBeyondTheBoundWithoutTouchingTheStack)
{
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // Objects count towards the same bound as arrays: kMaxJsonDepth arrays around one {} are one
    // level too many. In the string case the escaped quote must not end the string, or the two
    // brackets after it would be taken for nesting.
    const Case cases[] = {
        {"arrays at the bound", nested(kMaxJsonDepth), true},
        {"arrays one past the bound", nested(kMaxJsonDepth + 1), false},
        {"objects one past the bound", std::string(kMaxJsonDepth, '[') + "{}" + std::string(kMaxJsonDepth, ']'), false},
        {"sixty thousand levels", nested(60000), false},
        {"brackets inside a string do not count", "[\"" + nested(200) + "\\\"[[\"]", true},
        {"invalid text", "{\"a\": ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseJson(c.text).has_value(), c.accepted);
        EXPECT_EQ(isReadableJson(c.text), c.accepted);
    }
}

// The type of every value, which equality alone does not see (1 unsigned equals 1 signed).
std::string shape(const Json& value)
{
    // The number of the type comes first, then the members in parentheses. For an array, items()
    // gives the index as key, so [1,-2] becomes 2(0:6,1:5,) with 6 for unsigned and 5 for signed.
    std::string out = std::to_string(static_cast<int>(value.type()));
    if (value.is_structured()) {
        out += "(";
        for (const auto& [key, element] : value.items())
            out += key + ":" + shape(element) + ",";
        out += ")";
    }
    return out;
}

TEST(ParseJson, ReadsEveryTextAsTheGeneralParserDoes)
{
    const std::string cases[] = {
        R"({"id":"1466172425123","type":"naming","durationSeconds":180,"suggestedLevel":2,)"
        R"("responses":[{"isCorrect":false,"cuesUsed":0},{"isCorrect":true,"cuesUsed":null}]})",
        " \t\r\n{ \"a\" : [ 1 , -2 , 0 , -0 , true , false , null , \"\" , [ ] , { } ] } \n",
        R"({"z":1,"a":{"y":2,"b":3}})",
        R"({"a":1,"a":2,"b":3})",                            // repeated member: the last value wins
        R"(["caffè", "città", "€", "😀", "perché"])",        // UTF-8 text
        "[\"\xC3\"]", "[\"\xC0\xAF\"]", "[\"\xED\xA0\x80\"]", // cut, overlong, surrogate
        "[\"\xF4\x90\x80\x80\"]", "[\"\xE0\x80\x80\"]", "[\"\xF0\x80\x80\x80\"]",
        R"(["a\"b", "tab\there", "\u00e8", "\ud83d\ude00", "\ud800"])", // escapes
        "[\"line\nbreak\"]",                                // raw control character
        R"([1.5, 2e3, -0.0, 1E-2, 12345678901234567890, -9223372036854775808, 999999999999999999])",
        R"([6.57, 0.1, 2.76, 1e+2, 1.7976931348623157e308, 4.9e-324, 0.30000000000000004, -12.5e-3])",
        R"([1e400])", R"([1e-400])", R"([1.e5])", R"([1.5e])", R"([1e+])", R"([-1.])", R"([2.x])",
        R"([01, -, 1., +1, .5])", R"([-01])", R"({"a" 1})", R"({"a":1,})", R"([1,])", R"([1 2])",
        R"({"a":1}x)", R"(truex)", R"(nul)", "", "   ", "\xEF\xBB\xBF{\"a\":1}", R"({1:2})",
        "[" + std::string(kMaxJsonDepth - 1, '[') + "1" + std::string(kMaxJsonDepth, ']'),
        std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        // With exceptions turned off, invalid text gives a discarded value instead of a throw.
        const Json general = Json::parse(text, nullptr, false);
        const auto read = parseJson(text);
        // The last two texts sit on either side of the bound. The first has 1 + (kMaxJsonDepth -
        // 1) opening brackets, exactly the bound, and is read; the second is well formed but one
        // level deeper, so only the depth check refuses it.
        if (general.is_discarded() || !jsonDepthWithin(text)) {
            EXPECT_FALSE(read.has_value());
            continue;
        }
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, general);
        EXPECT_EQ(dumpJson(*read), dumpJson(general));
        EXPECT_EQ(shape(*read), shape(general));
    }
}

TEST(JsonInt, ConvertsOnlyWhatFitsAndSaturatesTheRest)
{
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    struct Case {
        const char* text;
        long long expected;
    };
    // 9223372036854775808 is one more than the largest long long, so it stops at kMax. Fractions
    // are cut towards zero, which makes -3.9 into -3 and not -4. A number written as a string is
    // not converted: like a missing member, it gives the fallback 7.
    const Case cases[] = {
        {R"({"n": 1e300})", kMax},
        {R"({"n": -1e300})", kMin},
        {R"({"n": 9223372036854775808.0})", kMax},
        {R"({"n": 18446744073709551615})", kMax},
        {R"({"n": -9223372036854775808})", kMin},
        {R"({"n": 3.9})", 3},
        {R"({"n": -3.9})", -3},
        {R"({"n": 42})", 42},
        {R"({"n": "42"})", 7},
        {R"({})", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jsonInt(Json::parse(c.text), "n", 7), c.expected);
    }
}

TEST(SaturatingAdd, HoldsAtTheEndsOfTheRange)
{
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    EXPECT_EQ(saturatingAdd(kMax, 1), kMax);
    EXPECT_EQ(saturatingAdd(kMax - 1, 1), kMax);
    EXPECT_EQ(saturatingAdd(kMin, -1), kMin);
    // The two ends have opposite signs and their sum fits, so nothing saturates here.
    EXPECT_EQ(saturatingAdd(kMax, kMin), -1);
    EXPECT_EQ(saturatingAdd(2, 3), 5);
}

} // namespace
} // namespace nomeva
