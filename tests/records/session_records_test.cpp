/*
 * Checks how one answer becomes a stored response record and how a session is closed.
 * buildDiaryTags turns the facts of an answer into observation tags and buildDiaryNote puts them
 * into a sentence; buildResponseRecord yields both, along with the quick phrases used on that
 * item. closeSession then works on the collected responses, adding totals, the end time and the
 * fatigue mark, while closeRecoveredSession does this for a session that was abandoned. The
 * current time is passed in, so the expected timestamps are exact.
 */
#include "records/session_records.h"

#include <gtest/gtest.h>

namespace nomeva {
namespace {

constexpr TimeMs kNow = 1781532245123; // 2026-06-15T14:04:05.123Z

Json tagsOf(const DiaryInput& in)
{
    return buildDiaryTags(in);
}

// Tags come out in a fixed order, and the expected arrays depend on it.
TEST(DiaryTags, EachConditionAddsItsTagInOrder)
{
    struct Case {
        const char* name;
        DiaryInput input;
        Json expected;
    };
    const Json semantic = Json::array({Json{{"primary", "stesso campo semantico"}}});
    // A skip stands alone: 3 attempts and 20 seconds would otherwise bring the tags for an
    // unstable answer and for high latency. Latency counts only above 12000 ms, so 12000 gives no
    // tag and 12001 does. The four phrase ids give three tags, none of them repeated. "Gatto!"
    // matches the previous "gatto" because case and punctuation are ignored, but repeating an
    // answer is a sign only when it is wrong.
    const Case cases[] = {
        {"skip", {.isCorrect = false, .skipped = true, .attempts = 3, .responseLatencyMs = 20000},
         {"blocco o nessuna risposta"}},
        {"near", {.isCorrect = true, .nearMatch = true, .attempts = 1}, {"risposta utile ma incompleta"}},
        {"semantic", {.attempts = 1, .errorPatterns = semantic}, {"risposta semantica vicina"}},
        {"self correction", {.isCorrect = true, .cuesUsed = 2, .attempts = 2},
         {"autocorrezione o recupero dopo tentativi", "forte bisogno di mediazione"}},
        {"unstable", {.attempts = 2, .responseLatencyMs = 12001},
         {"risposta non ancora stabilizzata", "latenza elevata nella risposta"}},
        {"latency at the limit", {.isCorrect = true, .attempts = 1, .responseLatencyMs = 12000}, Json::array()},
        {"guided choice", {.isCorrect = true, .attempts = 2, .inputMode = "guided-choice"},
         {"autocorrezione o recupero dopo tentativi", "forte bisogno di mediazione"}},
        {"phrases", {.isCorrect = true, .attempts = 1, .phraseIds = {"tired", "too-hard", "help", "pain"}},
         {"forte bisogno di mediazione", "segnalazione carico eccessivo", "segnalazione bisogno fisico"}},
        {"perseveration", {.answer = "Gatto!", .attempts = 1, .previousAnswer = "gatto"}, {"possibile perseverazione"}},
        {"same answer but correct", {.isCorrect = true, .answer = "gatto", .attempts = 1, .previousAnswer = "gatto"},
         Json::array()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tagsOf(c.input), c.expected) << c.name;
}

// The forms are the four combinations of tags or none and a known word or none.
TEST(DiaryNote, FourForms)
{
    EXPECT_EQ(buildDiaryNote({"a", "b"}, std::string("cane")), "Su \"cane\" sono emersi: a, b.");
    EXPECT_EQ(buildDiaryNote({"a"}, std::nullopt), "Segnali osservati: a.");
    EXPECT_EQ(buildDiaryNote({}, std::string("cane")), "Nessun segnale osservativo rilevante sull'item \"cane\".");
    EXPECT_EQ(buildDiaryNote({}, std::nullopt), "Nessun segnale osservativo rilevante su questo item.");
}

TEST(ResponseRecord, NearNamingAnswerWithQuickPhrasesOfThisItemOnly)
{
    ResponseInput in;
    in.item = Json{{"id", 1}, {"word", "cane"}, {"semantic_field", "animali"}};
    in.exerciseType = "naming";
    in.answer = "cana";
    in.inputMode = "manual";
    in.isCorrect = true;
    in.nearMatch = true;
    in.lexicalOutcome = "near";
    in.responseLatencyMs = 4200;
    in.attempts = 1;
    // A phrase belongs to the answer only if both its context type and its target id match. The
    // second event has the wrong exercise and the third the wrong item, so only "tired" counts.
    const Json events = Json::array({
        Json{{"phraseId", "tired"}, {"contextType", "naming"}, {"targetId", 1}},
        Json{{"phraseId", "help"}, {"contextType", "reading"}, {"targetId", 1}},
        Json{{"phraseId", "help"}, {"contextType", "naming"}, {"targetId", 2}},
    });
    const Json r = buildResponseRecord(in, events, kNow);
    EXPECT_EQ(r["targetId"], 1);
    EXPECT_EQ(r["targetWord"], "cane");
    // The item has no module, and the key is still written, with null.
    EXPECT_TRUE(r["moduleId"].is_null());
    EXPECT_EQ(r["medicationDisclaimer"], false);
    EXPECT_EQ(r["isCorrect"], true);
    EXPECT_EQ(r["nearMatch"], true);
    EXPECT_EQ(r["lexicalOutcome"], "near");
    EXPECT_EQ(r["quickPhraseCount"], 1);
    EXPECT_EQ(r["diaryTags"], Json({"risposta utile ma incompleta", "segnalazione bisogno fisico"}));
    EXPECT_EQ(r["diaryNote"], "Su \"cane\" sono emersi: risposta utile ma incompleta, segnalazione bisogno fisico.");
    EXPECT_EQ(r["timestamp"], "2026-06-15T14:04:05.123Z");
    // The record keeps its keys in the order they were inserted, from targetId to timestamp.
    EXPECT_EQ(r.begin().key(), "targetId");
    EXPECT_EQ(std::prev(r.end()).key(), "timestamp");
}

TEST(ResponseRecord, ItemWithoutLabelIsStimolo)
{
    ResponseInput in;
    in.item = Json{{"id", "x"}};
    in.skipped = true;
    in.answer = "[saltato]";
    const Json r = buildResponseRecord(in, Json::array(), kNow);
    EXPECT_EQ(r["targetWord"], "stimolo");
    // The placeholder word is stored in the record but not quoted in the note, which uses the form
    // without a word.
    EXPECT_EQ(r["diaryNote"], "Segnali osservati: blocco o nessuna risposta.");
}

// Each answer uses one cue, so totalCues equals the number of answers. The start is exactly one
// second before kNow.
Json sessionWith(std::initializer_list<bool> correct)
{
    Json responses = Json::array();
    for (const bool c : correct)
        responses.push_back(Json{{"isCorrect", c}, {"cuesUsed", 1}, {"diaryTags", Json::array()}});
    return Json{{"type", "naming"}, {"startedAt", "2026-06-15T14:04:04.123Z"}, {"responses", responses}};
}

// Fatigue is a drop in the share of correct answers from the first half to the second. Five
// answers split into 2 and 3, so the shares are 2/2 and 0/3, and indexes 2 to 4 get the tag.
TEST(CloseSession, FatigueRuleMarksTheSecondHalf)
{
    Json s = sessionWith({true, true, false, false, false});
    closeSession(s, kNow);
    EXPECT_EQ(s["durationSeconds"], 1);
    EXPECT_EQ(s["totalCues"], 5);
    EXPECT_EQ(s["fatigueDetected"], true);
    EXPECT_TRUE(s["responses"][1]["diaryTags"].empty());
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(s["responses"][i]["diaryTags"], Json({"effetto affaticamento"}));

    Json three = sessionWith({true, false, false});
    closeSession(three, kNow);
    // The drop from 1/1 to 0/2 is just as large, but three answers are too few to judge, and the
    // key is then left out and not set to false.
    EXPECT_FALSE(three.contains("fatigueDetected"));

    // 0.7 - 0.4 is 0.3 for a person, if not quite for binary fractions.
    Json tenth = sessionWith({true, true, true, true, true, true, true, false, false, false,
                              true, true, true, true, false, false, false, false, false, false});
    // Ten answers with 7 correct, then ten with 4 correct. In doubles 0.7 - 0.4 comes out just
    // under 0.3, so a plain comparison with 0.3 would miss a drop that lies exactly on the limit.
    closeSession(tenth, kNow);
    EXPECT_EQ(tenth["fatigueDetected"], true);
}

TEST(CloseSession, MissingCuesCountAsZeroAndDurationNeverNegative)
{
    // The start is almost an hour after kNow, as when the clock was set back, so the difference
    // would be negative and is held at 0.
    Json s = Json{{"startedAt", "2026-06-15T15:00:00.000Z"},
                  {"responses", Json::array({Json{{"cuesUsed", 2}}, Json{{"isCorrect", true}}})}};
    closeSession(s, kNow);
    EXPECT_EQ(s["totalCues"], 2);
    EXPECT_EQ(s["durationSeconds"], 0);
    EXPECT_EQ(s["endedAt"], "2026-06-15T14:04:05.123Z");
}

// Using the recovery time as the end would turn an abandoned session into three days of practice,
// so the end is the latest believable answer time.
TEST(CloseSession, RecoveredSessionEndsWithItsLastAnswer)
{
    // Abandoned on Friday 12 June after two answers, recovered on Monday 15 June.
    Json s = sessionWith({true, false, false, true});
    s["startedAt"] = "2026-06-12T09:00:00.000Z";
    s["responses"][0]["timestamp"] = "2026-06-12T09:01:00.000Z";
    s["responses"][1]["timestamp"] = "2026-06-12T09:04:30.400Z";
    // A timestamp that is not text is passed over.
    s["responses"][2]["timestamp"] = 12;
    s["responses"][3]["timestamp"] = "2026-06-20T09:00:00.000Z"; // after the recovery: cannot be real
    closeRecoveredSession(s, kNow);
    EXPECT_EQ(s["interrupted"], true);
    EXPECT_EQ(s["endedAt"], "2026-06-12T09:04:30.400Z");
    // From 09:00:00 to 09:04:30.400 are 270.4 seconds, stored as 270.
    EXPECT_EQ(s["durationSeconds"], 270);
    EXPECT_EQ(s["totalCues"], 4);
    // One of two answers is correct in each half, so there is no drop to mark.
    EXPECT_FALSE(s.contains("fatigueDetected"));

    struct Case {
        Json startedAt;
        Json answeredAt;
        const char* endedAt;
        long long seconds;
    };
    // The end is the latest answer but never before a readable start, even when that start is
    // later than kNow. Only with neither a start nor an answer does the end become kNow.
    const Case cases[] = {
        // Nothing answered: no time passed in practice.
        {"2026-06-12T09:00:00.000Z", nullptr, "2026-06-12T09:00:00.000Z", 0},
        // An answer stamped before the start never gives a negative duration.
        {"2026-06-12T09:00:00.000Z", "2026-06-12T08:00:00.000Z", "2026-06-12T09:00:00.000Z", 0},
        // A start after the recovery moment: still no negative duration.
        {"2026-06-15T14:04:06.123Z", nullptr, "2026-06-15T14:04:06.123Z", 0},
        // Without a readable start the duration is unknown, so it adds nothing.
        {"ieri", "2026-06-12T09:01:00.000Z", "2026-06-12T09:01:00.000Z", 0},
        {nullptr, nullptr, "2026-06-15T14:04:05.123Z", 0},
    };
    for (const auto& c : cases) {
        Json r = Json{{"type", "naming"}, {"startedAt", c.startedAt}, {"responses", Json::array()}};
        // A null answer time means no response at all, not a response without a timestamp.
        if (!c.answeredAt.is_null())
            r["responses"].push_back({{"isCorrect", true}, {"timestamp", c.answeredAt}});
        closeRecoveredSession(r, kNow);
        EXPECT_EQ(r["endedAt"], c.endedAt) << c.startedAt << " " << c.answeredAt;
        EXPECT_EQ(r["durationSeconds"], c.seconds) << c.startedAt << " " << c.answeredAt;
    }
}

} // namespace
} // namespace nomeva
