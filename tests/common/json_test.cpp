#include "common/json.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace nomeva {
namespace {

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

TEST(JsonInt, ConvertsOnlyWhatFitsAndSaturatesTheRest)
{
    constexpr long long kMax = std::numeric_limits<long long>::max();
    constexpr long long kMin = std::numeric_limits<long long>::min();
    struct Case {
        const char* text;
        long long expected;
    };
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
    EXPECT_EQ(saturatingAdd(kMax, kMin), -1);
    EXPECT_EQ(saturatingAdd(2, 3), 5);
}

} // namespace
} // namespace nomeva
