/*
 * Checks the functions that read members out of stored JSON records whose content may have any
 * shape. The readers for single members come first, and the helpers for responses, ids and session
 * lists follow. The shared rule is that a wrong type reads as missing and gives an empty result or
 * a default instead of an exception.
 */
#include "records/record_readers.h"

#include <gtest/gtest.h>

namespace nomeva {
namespace {

// There is no conversion between types: "7" is not a number and "true" is not a flag. A JSON null
// counts as absent, and so does an empty string for readNonEmptyText.
TEST(RecordReaders, MembersOfTheWrongTypeReadAsMissing)
{
    const Json record = Json::parse(R"({
        "text": 5, "number": "7", "flag": "true", "list": {"a": 1}, "object": [1], "nothing": null
    })");
    EXPECT_FALSE(readText(record, "text"));
    EXPECT_FALSE(readNumber(record, "number"));
    EXPECT_FALSE(readFlag(record, "flag"));
    EXPECT_TRUE(readList(record, "list").empty());
    EXPECT_EQ(readObject(record, "object"), nullptr);
    EXPECT_EQ(readMember(record, "nothing"), nullptr);
    EXPECT_FALSE(readNonEmptyText(Json{{"t", ""}}, "t"));
    // Not an object at all.
    for (const Json& notARecord : {Json(nullptr), Json(3), Json("x"), Json::array({1, 2})}) {
        EXPECT_FALSE(readText(notARecord, "text"));
        EXPECT_TRUE(readList(notARecord, "responses").empty());
        // A level has no "missing" result; it falls back to 1.
        EXPECT_EQ(readLevel(notARecord, "suggestedLevel"), 1);
    }
}

// Fractions are cut off, so 4.9 reads as 4, but values outside 0 to 100 are refused and not
// clamped. 1e300 does not fit a long long, and casting such a double is undefined, so it has to be
// refused before any cast.
TEST(RecordReaders, IntegersMustBeFiniteAndInRange)
{
    struct Case {
        const char* json;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        {R"({"n": 4})", 4},
        {R"({"n": 4.9})", 4},
        {R"({"n": -1})", std::nullopt},
        {R"({"n": 101})", std::nullopt},
        {R"({"n": 1e300})", std::nullopt},
        {R"({"n": -1e300})", std::nullopt},
        {R"({"n": 18446744073709551615})", std::nullopt},
        {R"({"n": "4"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readInteger(Json::parse(c.json), "n", 0, 100), c.expected) << c.json;
}

// Numbers are pulled to the nearest bound, so 1e300 gives 3, while anything that is not a number
// gives 1, even the text "3".
TEST(RecordReaders, LevelsAreClampedToOneToThree)
{
    struct Case {
        Json value;
        int expected;
    };
    const Case cases[] = {{Json(2), 2}, {Json(0), 1}, {Json(-7), 1}, {Json(9), 3}, {Json(1e300), 3},
                          {Json(2.5), 2}, {Json("3"), 1}, {Json(nullptr), 1}, {Json(true), 1}};
    for (const auto& c : cases)
        EXPECT_EQ(readLevel(Json{{"level", c.value}}, "level"), c.expected) << c.value.dump();
}

TEST(RecordReaders, ResponsesAndTheirFlagsAreReadDefensively)
{
    EXPECT_TRUE(sessionResponses(Json{{"responses", "tre"}}).empty());
    EXPECT_TRUE(sessionResponses(Json{{"responses", Json::object()}}).empty());

    const Json odd{{"isCorrect", "yes"}, {"skipped", 1}, {"cuesUsed", -4}, {"errorPatterns", "x"},
                   {"mistakes", Json::array({"a", "b"})}};
    EXPECT_FALSE(responseCorrect(odd));
    EXPECT_FALSE(responseSkipped(odd));
    // A negative cue count reads as none, so it cannot lower a total.
    EXPECT_EQ(responseCues(odd), 0);
    EXPECT_EQ(responseErrorCount(odd), 2u); // patterns unreadable: the mistakes count
    EXPECT_TRUE(responseIsDifficult(odd));  // not correct

    const Json clean{{"isCorrect", true}, {"nearMatch", false}, {"cuesUsed", 0}};
    EXPECT_TRUE(responseIsCleanSuccess(clean));
    EXPECT_FALSE(responseIsDifficult(clean));
    // A correct answer is still difficult with two cues or with two error patterns. A single cue
    // is enough to lose the clean success.
    EXPECT_TRUE(responseIsDifficult(Json{{"isCorrect", true}, {"cuesUsed", 2}}));
    EXPECT_TRUE(responseIsDifficult(Json{{"isCorrect", true}, {"errorPatterns", Json::array({1, 2})}}));
    EXPECT_FALSE(responseIsCleanSuccess(Json{{"isCorrect", true}, {"cuesUsed", 1}}));
}

// A whole number stored as 12.0 must match the id 12, so both give "12". A fraction, an object or
// null gives no key at all.
TEST(RecordReaders, IdsCompareAsText)
{
    EXPECT_EQ(idKey(Json(12)), "12");
    EXPECT_EQ(idKey(Json(12.0)), "12");
    EXPECT_EQ(idKey(Json("daily-water-request")), "daily-water-request");
    EXPECT_FALSE(idKey(Json(1.5)));
    EXPECT_FALSE(idKey(Json::object()));
    EXPECT_FALSE(idKey(Json(nullptr)));
}

TEST(RecordReaders, SessionListsKeepOnlyRecords)
{
    const Json sessions = Json::parse(R"([{"type":"naming"}, 4, "x", null, {"type":5}, {"type":"reading"}, {"type":"naming"}])");
    // Four of the seven entries are objects; the one with a numeric type is still a record but
    // matches no type.
    EXPECT_EQ(sessionRefs(sessions).size(), 4u);
    const auto naming = sessionsOfType(sessions, "naming");
    ASSERT_EQ(naming.size(), 2u);
    // The results point into the list that was passed in, so that list must outlive them.
    EXPECT_EQ(naming[0], &sessions[0]);
    EXPECT_EQ(naming[1], &sessions[6]);
    EXPECT_TRUE(sessionsOfType(Json("not a list"), "naming").empty());
    EXPECT_EQ(sessionTimeText(Json{{"endedAt", 3}, {"startedAt", "2026-01-01T00:00:00.000Z"}}), "2026-01-01T00:00:00.000Z");
}

} // namespace
} // namespace nomeva
