/*
 * Checks how an exercise session is planned from a profile, past sessions, the word corpus and a
 * fixed present moment. The lower-level tests feed small histories to the level, stage, support,
 * recency and selection functions, and the others run the same rules together through
 * getExercisePlan and startExercise. History is handed over newest first, as several rules look at
 * the latest sessions only. Dates are built relative to one noon in Rome, so ages in days stay
 * fixed. Exact word lists depend on the shipped corpus and change with its content or order.
 */
#include "engine/session_plan.h"

#include "../content/shipped_corpus.h"
#include "../records/profile_fixture.h"

#include "common/assets.h"
#include "common/time.h"
#include "common/time_zone.h"
#include "records/data_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace nomeva {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// 2026-06-15 12:00 in Rome.
constexpr TimeMs kNow = 1781517600000;

using testing_corpus::shippedCorpus;

// Returns a reference into the corpus instead of a copy. Since there is no element to refer to for
// an unknown word, it throws, which fails the running test.
const Json& wordNamed(std::string_view name)
{
    for (const auto& word : shippedCorpus())
        if (jsonString(word, "word") == name)
            return word;
    throw std::runtime_error("no such word");
}

// Keeps one entry per item in the same order, so tests can use the result for the length as well
// as for the sequence.
std::vector<std::string> wordsOf(const Json& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(jsonString(item, "word"));
    return out;
}

// Returns 0 for every bound, which removes chance from startExercise and makes its result
// repeatable.
class FixedRandom final : public Random {
public:
    std::uint64_t below(std::uint64_t) override { return 0; }
};

class SessionPlan : public ::testing::Test {
protected:
    // A member rather than a line in SetUp, so the zone is in force before SetUp and until the
    // fixture is destroyed.
    ScopedTimeZone rome_{std::make_shared<EuropeanTimeZone>("Europe/Rome", 60)};
    void SetUp() override
    {
        ASSERT_EQ(shippedCorpus().size(), 352u) << "the corpus file is not packed";
    }

    static Json defaultProfile(Json change = Json::object())
    {
        return testing_profile::defaultProfile(kNow, std::move(change));
    }

    // Sorts the history itself, so tests may list sessions in any order. Tests that call the
    // lower-level functions directly must sort or write the list newest first themselves.
    static PlanInputs inputs(Json sessions = Json::array(), Json profile = defaultProfile())
    {
        PlanInputs in;
        in.profile = std::move(profile);
        in.sessions = std::make_shared<const Json>(orderSessionsNewestFirst(sessions));
        in.words = std::make_shared<const Json>(shippedCorpus());
        in.now = kNow;
        return in;
    }

    // Counts back in local calendar days, the unit in which the recency rules are expressed, not
    // in blocks of 24 hours.
    static std::string daysAgo(int days) { return toIsoTime(addLocalDays(kNow, -days)); }

    // Without extra this is a clean answer: not skipped, no near match, no cues. Fields in extra
    // replace these, so {{"cuesUsed", 1}} turns a clean success into a helped one.
    static Json response(const Json& item, bool correct, Json extra = Json::object())
    {
        Json r{{"targetId", item["id"]}, {"targetWord", item.value("word", "")}, {"semanticField", item.value("semantic_field", "")},
               {"isCorrect", correct},   {"skipped", false},                    {"nearMatch", false},
               {"cuesUsed", 0}};
        r.update(extra);
        return r;
    }

    // There is no timestamp on the answers made by response(), so their age comes from the dates
    // of the session around them.
    static Json session(const std::string& type, int ago, Json responses, int level = 1)
    {
        return Json{{"type", type},           {"startedAt", daysAgo(ago)}, {"suggestedLevel", level},
                    {"responses", responses}, {"endedAt", daysAgo(ago)}};
    }

    // A session of `total` answers to the cane word, `correct` of them right.
    static Json scoredSession(const std::string& type, int ago, int correct, int total, int level = 1)
    {
        Json responses = Json::array();
        // The right answers come first: 3 of 5 gives three right, then two wrong. A total of 0
        // leaves a session without answers.
        for (int i = 0; i < total; ++i)
            responses.push_back(response(wordNamed("cane"), i < correct));
        return session(type, ago, responses, level);
    }
};

TEST_F(SessionPlan, AFreshProfileStartsWithTheStatedSessions)
{
    const auto in = inputs();
    const ExercisePlan naming = getExercisePlan(in, "naming");
    EXPECT_EQ(naming.supportConfig["band"], "medio");
    EXPECT_EQ(naming.suggestedLevel, 1);
    EXPECT_EQ(naming.curriculum["stageIndex"], 0);
    // With no answers the accuracy is null, which keeps it apart from a real 0 percent.
    EXPECT_EQ(naming.curriculum["recentAccuracy"], nullptr);
    EXPECT_EQ(naming.thematicTrack["pathId"], "daily-essentials-track");
    EXPECT_EQ(naming.supportConfig["supportLabel"], "carico guidato · accesso standard");
    EXPECT_THAT(wordsOf(naming.words), ElementsAre("pane", "casa", "chiave", "letto", "tazza"));

    const ExercisePlan functional = getExercisePlan(in, "functional");
    std::vector<std::string> ids;
    for (const auto& scenario : functional.words)
        ids.push_back(jsonString(scenario, "id"));
    // Functional sessions are filled with scenarios, which are identified by text ids, not with
    // corpus words.
    EXPECT_THAT(ids, ElementsAre("daily-water-request", "home-key-request", "shop-bread-request", "bathroom-orientation"));

    const auto priorities = computePracticePriorities(in.profile, *in.sessions, *in.words, kNow);
    EXPECT_THAT(priorities.microPath.moduleIds, ElementsAre("daily-essentials", "family-relations"));
}

TEST_F(SessionPlan, TheSuggestedLevelFollowsRecentAccuracy)
{
    struct Case {
        int correct;
        int storedLevel;
        int expectedLevel;
        int expectedAccuracy;
    };
    // Of 15 answers, 87 percent raises the level and 53 lowers it, while 60 keeps it. Level 3 is
    // the top even at 100 percent, and a result with no right answer at all does not lower it.
    const Case cases[] = {
        {13, 1, 2, 87}, // 13 of 15
        {8, 2, 1, 53},  // 8 of 15
        {0, 2, 2, 0},   // 0 of 15 leaves the stored level
        {15, 3, 3, 100},
        {9, 2, 2, 60},
    };
    for (const auto& c : cases) {
        // Three sessions of five answers; the newest carries the stored level.
        const int first = std::min(c.correct, 5);
        // Fills the newest session first, five answers at most in each: 13 becomes 5, 5 and 3, and
        // 8 becomes 5, 3 and 0.
        const int second = std::min(c.correct - first, 5);
        // The fourth session holds 20 wrong answers and must stay out of the window. Were it
        // counted, 13 right answers would give 13 of 35, or 37 percent, instead of 87.
        const Json sessions = Json::array({scoredSession("naming", 1, first, 5, c.storedLevel),
                                           scoredSession("naming", 2, second, 5, 1),
                                           scoredSession("naming", 3, c.correct - first - second, 5, 1),
                                           scoredSession("naming", 9, 0, 20, 1)});
        // The order of calls matters: sorting comes first, so that the filtered list still starts
        // with the newest session, whose stored level is the starting point.
        const auto result = getSuggestedLevel(sessionsOfType(orderSessionsNewestFirst(sessions), "naming"));
        EXPECT_EQ(result.suggestedLevel, c.expectedLevel) << c.correct << " of 15";
        EXPECT_EQ(result.recentAccuracy, c.expectedAccuracy) << c.correct << " of 15";
    }
    EXPECT_EQ(getSuggestedLevel({}).suggestedLevel, 1);
    // An empty history gives level 1 but no accuracy value, not an accuracy of 0.
    EXPECT_FALSE(getSuggestedLevel({}).recentAccuracy);
}

TEST_F(SessionPlan, StageThresholds)
{
    struct Case {
        int sessions;
        int correctOfHundred;
        int stageIndex;
    };
    // Two sessions stay at stage 0 even with 100 percent, and five stay at stage 1. The sixth
    // session opens stage 2 from 70 percent on, while 69 is still too low.
    const Case cases[] = {{0, 0, 0}, {2, 100, 0}, {3, 100, 1}, {5, 100, 1}, {6, 69, 1}, {6, 70, 2}, {9, 95, 2}};
    for (const auto& c : cases) {
        Json sessions = Json::array();
        // Only the newest session holds answers and the older ones are empty, so the number of
        // sessions can vary without changing the accuracy.
        for (int i = 0; i < c.sessions; ++i)
            sessions.push_back(i == 0 ? scoredSession("writing", 1, c.correctOfHundred, 100) : scoredSession("writing", 2 + i, 0, 0));
        const auto status = getCurriculumStatus("writing", sessionsOfType(orderSessionsNewestFirst(sessions), "writing"));
        EXPECT_EQ(status.stageIndex, c.stageIndex) << c.sessions << " sessions, " << c.correctOfHundred << "%";
        EXPECT_EQ(jsonString(status.stage, "id"), getCurriculumStages("writing")[static_cast<std::size_t>(c.stageIndex)].id);
    }
}

TEST_F(SessionPlan, AccessProfilesAdjustTheSupportConfiguration)
{
    struct Case {
        const char* access;
        const char* type;
        int itemCount;
        int optionCount;
        int autoCue;
        bool sentences;
    };
    // The standard-guided rows show the plain values, and the high-support rows show what access
    // changes. Naming drops from 5 items to 3, gains 2 automatic cues and loses the sentence
    // prompt, while comprehension drops to 4 items and 2 options.
    const Case cases[] = {
        {"high-support-augmentative", "naming", 3, 4, 2, false},
        {"high-support-augmentative", "comprehension", 4, 2, 1, false},
        {"standard-guided", "naming", 5, 4, 0, true},
        {"standard-guided", "comprehension", 5, 4, 0, false},
        {"standard-guided", "functional", 4, 4, 0, true},
        {"standard-guided", "sfa", 4, 4, 0, false},
    };
    for (const auto& c : cases) {
        const Json config = buildSupportConfig(c.type, std::nullopt, defaultProfile({{"accessProfile", c.access}}));
        // The access profile changes the load, but the support band stays the same in each row.
        EXPECT_EQ(config["band"], "medio");
        EXPECT_EQ(config["itemCount"], c.itemCount) << c.access << " " << c.type;
        EXPECT_EQ(config["optionCount"], c.optionCount) << c.access << " " << c.type;
        EXPECT_EQ(config["autoCueOnLoad"], c.autoCue) << c.access << " " << c.type;
        EXPECT_EQ(config["allowSentencePrompt"], c.sentences) << c.access << " " << c.type;
        EXPECT_EQ(config["accessProfileId"], c.access);
    }
}

TEST_F(SessionPlan, AdjustmentsCapBeforeTheyRaiseAndIgnoreZero)
{
    Json config{{"itemCount", 6}, {"optionCount", 4}, {"allowSentencePrompt", true}, {"autoCueOnLoad", 0}};
    // The order is visible in the numbers: 6 capped to 3 and raised to 4 gives 4, whereas raising
    // first would leave 6 and the cap would then give 3.
    TaskAdjustment adjustment{"naming", 3, 4, 0, {}, 1, {}};
    applyTaskAdjustments(config, &adjustment);
    EXPECT_EQ(config["itemCount"], 4); // capped to 3, then raised to 4
    // A 0 in the adjustment means no change; taken literally as a cap it would remove all options.
    EXPECT_EQ(config["optionCount"], 4);
    EXPECT_EQ(config["autoCueOnLoad"], 1);
    EXPECT_EQ(config["allowSentencePrompt"], true);
}

TEST_F(SessionPlan, RecencyScoresByDaysSinceTheLastAnswer)
{
    const Json& word = wordNamed("pane");
    struct Case {
        int daysAgo;
        Json response;
        int expected;
    };
    // A clean success scores 4 when it is exactly 1, 3, 7, 14, 30 or 45 days old and 0 on the
    // other days tried. At 8 days, a wrong answer, a near match and a helped answer score 3
    // instead.
    const Case cases[] = {
        {7, response(word, true), 4},   {8, response(word, true), 0},  {45, response(word, true), 4},
        {1, response(word, true), 4},   {3, response(word, true), 4},  {14, response(word, true), 4},
        {30, response(word, true), 4},  {2, response(word, true), 0},  {0, response(word, true), 0},
        {8, response(word, false), 3},  {8, response(word, true, {{"nearMatch", true}}), 3},
        {8, response(word, true, {{"cuesUsed", 1}}), 3},
    };
    for (const auto& c : cases) {
        Json answered = c.response;
        answered["timestamp"] = daysAgo(c.daysAgo);
        // The session is dated today while the answer carries its own timestamp, so the expected
        // scores show that the answer's date counts before the session's.
        const Json sessions = Json::array({session("naming", 0, Json::array({answered}))});
        EXPECT_EQ(recencyScore(word, sessionRefs(sessions), kNow), c.expected) << c.daysAgo << " " << c.response.dump();
    }
    // A word without any answer scores 2, between a clean success off its day and one that needs
    // more work.
    EXPECT_EQ(recencyScore(word, {}, kNow), 2);

    // The newest session that answered the word decides; an unreadable date is passed over.
    Json unreadable = response(word, false);
    unreadable["timestamp"] = "ieri";
    Json older = response(word, true);
    older["timestamp"] = daysAgo(7);
    Json newest = session("naming", 0, Json::array({unreadable}));
    // The session's own dates are spoiled as well, so the newest record has no readable date left
    // to fall back on.
    newest.erase("endedAt");
    newest["startedAt"] = 12;
    const Json sessions = Json::array({newest, session("naming", 7, Json::array({older}))});
    // The 4 comes from the clean success seven days ago; the undated wrong answer does not hide
    // it.
    EXPECT_EQ(recencyScore(word, sessionRefs(sessions), kNow), 4);
}

TEST_F(SessionPlan, AMissedItemComesBackFirst)
{
    const Json& missed = wordNamed("pane");
    const Json newest = session("naming", 0, Json::array({response(missed, false), response(wordNamed("casa"), true)}));
    const ExercisePlan plan = getExercisePlan(inputs(Json::array({newest})), "naming");
    ASSERT_FALSE(plan.words.empty());
    EXPECT_EQ(plan.words[0]["word"], "pane"); // although it was seen in the newest session
    // The returning item takes one of the five places and does not lengthen the session.
    EXPECT_EQ(wordsOf(plan.words).size(), 5u);
}

TEST_F(SessionPlan, ReviewTakesOneItemUpToFiveAndTwoFromSix)
{
    const auto curriculum = getCurriculumStatus("naming", {});
    const auto track = resolveTrackForModule("daily-essentials", "naming");
    // All three answers qualify for review: two are wrong, and the one for letto is right but took
    // two cues.
    const Json newest = session("naming", 0, Json::array({response(wordNamed("pane"), false), response(wordNamed("letto"), true, {{"cuesUsed", 2}}),
                                                          response(wordNamed("tazza"), false)}));
    const Json sessions = Json::array({newest});
    const auto select = [&](std::size_t count) {
        return wordsOf(selectSessionItems(shippedCorpus(), sessionRefs(sessions), curriculum, count,
                                          getPracticeProfile("casa-bisogni"), {"daily-essentials", "family-relations"},
                                          &*track, "none", kNow));
    };
    const auto five = select(5);
    EXPECT_EQ(five[0], "pane");
    // With five places only one is for review, so the second one goes to a word picked by the
    // normal rules.
    EXPECT_NE(five[1], "letto");
    const auto six = select(6);
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(six[0], "pane");
    EXPECT_EQ(six[1], "letto");
    // The third review item gets no extra place, and having been in the newest session it is not
    // picked as a fresh word either.
    EXPECT_EQ(std::count(six.begin(), six.end(), "tazza"), 0);
}

TEST_F(SessionPlan, WithoutReviewSixItemsFollowTheLevelSequenceThenFill)
{
    const auto curriculum = getCurriculumStatus("naming", {});
    const auto& stage = getCurriculumStages("naming").front();
    // Builds the sequence from the stage's own levels followed by one step down and one step up.
    // For L = 1 these are max(1, 0) = 1 and min(3, 2) = 2.
    std::vector<long long> expectedLevels(stage.preferredLevels.begin(), stage.preferredLevels.end());
    expectedLevels.push_back(1); // max(1, L - 1)
    expectedLevels.push_back(2); // min(3, L + 1)
    // Five steps are expected for six places, so the sixth item comes from the fill pass and its
    // level is not checked below.
    ASSERT_EQ(expectedLevels.size(), 5u);

    // The empty module list and the null track switch those preferences off, leaving the levels
    // and the stage's fields to decide.
    const Json items = selectSessionItems(shippedCorpus(), {}, curriculum, 6, getPracticeProfile("casa-bisogni"), {}, nullptr,
                                          "none", kNow);
    ASSERT_EQ(items.size(), 6u);
    std::vector<long long> levels;
    for (std::size_t i = 0; i < 5; ++i)
        levels.push_back(jsonInt(items[i], "difficulty_level", 1));
    EXPECT_THAT(levels, ElementsAreArray(expectedLevels));
    // Every item is distinct and within the stage's fields.
    std::set<long long> ids;
    for (const auto& item : items) {
        ids.insert(jsonInt(item, "id"));
        EXPECT_THAT(stage.semanticFields, ::testing::Contains(jsonString(item, "semantic_field")));
    }
    // A set drops duplicates, so six ids prove that the fill pass did not pick an item twice.
    EXPECT_EQ(ids.size(), 6u);
}

TEST_F(SessionPlan, PreferencesAndTieBreaksOfTheLevelPass)
{
    // No stage, so no field restriction: the level sequence is 1, 1, 1, 1, 2.
    const CurriculumStatus curriculum{};
    // Traced without history: c leads because its field belongs to the profile's module. Then a, b
    // and d each bring a new field, in stored order. e shares field x with a, so it is left over
    // for the fill pass.
    const Json candidates = Json::parse(R"([
        {"id": 1, "word": "a", "difficulty_level": 1, "semantic_field": "x"},
        {"id": 2, "word": "e", "difficulty_level": 1, "semantic_field": "x"},
        {"id": 3, "word": "b", "difficulty_level": 1, "semantic_field": "y"},
        {"id": 4, "word": "c", "difficulty_level": 1, "semantic_field": "cibo"},
        {"id": 5, "word": "d", "semantic_field": "z"}
    ])");
    const auto& profile = getPracticeProfile("casa-bisogni");
    const auto select = [&](const Json& sessions) {
        return wordsOf(selectSessionItems(candidates, sessionRefs(sessions), curriculum, 5, profile, {}, nullptr, "none", kNow));
    };
    // The profile's module first; then a new field beats an equal score; ties go to stored order;
    // a missing level reads as 1; nothing at level 2, so the fill pass takes the rest.
    EXPECT_THAT(select(Json::array()), ElementsAre("c", "a", "b", "d", "e"));

    // A weak field outranks the module list; the answer to an unknown id is no review item.
    const Json weak = Json::array({session("naming", 20, Json::array({Json{{"targetId", 99}, {"semanticField", "z"}, {"isCorrect", false}}}))});
    // d is in field z, where the only stored answer was wrong, so it passes c, whose field is
    // merely on the module list.
    EXPECT_EQ(select(weak).front(), "d");

    // Items of the two newest sessions wait until the fresh ones at the level are used up; then
    // the new field decides between two answered a day ago (a clean success, score 4 each).
    const Json seen = Json::array({session("naming", 1, Json::array({response(candidates[3], true), response(candidates[0], true)}))});
    // The waiting rule outweighs the score: e, b and d score 2 as unanswered words, yet come
    // before c and a with 4 each. Then c goes before a, because e has already used field x.
    EXPECT_THAT(select(seen), ElementsAre("e", "b", "d", "c", "a"));
}

TEST_F(SessionPlan, TheSamePlanForTheSameStoreAndDay)
{
    const Json sessions = Json::array({session("comprehension", 2, Json::array({response(wordNamed("pane"), true)})),
                                       session("comprehension", 9, Json::array({response(wordNamed("casa"), false)}))});
    const auto morning = inputs(sessions);
    auto evening = inputs(sessions);
    // Eight hours after noon is 20:00, still the same local day, so the answers keep their age of
    // two and nine whole days.
    evening.now = kNow + 8 * 3600 * 1000;
    EXPECT_EQ(getExercisePlan(morning, "comprehension").words, getExercisePlan(evening, "comprehension").words);
}

TEST_F(SessionPlan, StartExerciseFillsTheRunStateAndTheSessionRecord)
{
    FixedRandom random;
    // An unknown exercise type gives an empty result instead of an exception, so callers must test
    // it before use.
    EXPECT_FALSE(startExercise("dictation", inputs(), random));

    ExerciseRunState previous;
    // This flag has to survive from the previous run into the new state, although the item index
    // starts again at 0.
    previous.loadReductionPending = true;
    const auto started = startExercise("naming", inputs(Json::array(), defaultProfile({{"supportLevel", "caregiver"}})), random, previous);
    ASSERT_TRUE(started);
    const ExerciseRunState& state = started->state;
    EXPECT_EQ(state.exerciseType, "naming");
    EXPECT_EQ(state.itemIndex, 0);
    EXPECT_TRUE(state.loadReductionPending);
    EXPECT_FALSE(state.assistedReadingActive);
    EXPECT_FALSE(started->augmentativeMode);
    EXPECT_EQ(jsonString(state.curriculumStage, "id"), getCurriculumStages("naming").front().id);

    std::vector<std::string> keys;
    // Json keeps the order in which fields were added, and ElementsAre compares in order. Adding,
    // dropping or moving a field of the session record therefore fails this test.
    for (const auto& [key, value] : state.session.items())
        keys.push_back(key);
    EXPECT_THAT(keys, ElementsAre("type", "startedAt", "suggestedLevel", "supportBand", "supportLabel", "thematicPathId",
                                  "thematicPathLabel", "thematicTrackLabel", "curriculumStage", "curriculumLabel", "readingMode",
                                  "readingAssistAudioUses", "caregiverGuided", "thematicSession", "pauseSuggestions",
                                  "targetCount", "quickPhraseEvents", "responses"));
    EXPECT_EQ(state.session["startedAt"], toIsoTime(kNow));
    EXPECT_EQ(state.session["supportBand"], "medio");
    EXPECT_EQ(state.session["thematicPathId"], "daily-essentials-track");
    EXPECT_EQ(state.session["readingMode"], "standard");
    // Follows from the caregiver support level set in the profile above.
    EXPECT_EQ(state.session["caregiverGuided"], true);
    EXPECT_EQ(state.session["targetCount"], 5);
}

TEST_F(SessionPlan, AugmentativeAccessUsesAssistedReadingAndTheLargeLayout)
{
    FixedRandom random;
    const auto in = inputs(Json::array(), defaultProfile({{"accessProfile", "high-support-augmentative"}}));
    const auto reading = startExercise("reading", in, random);
    ASSERT_TRUE(reading);
    EXPECT_TRUE(reading->state.assistedReadingActive);
    EXPECT_TRUE(reading->augmentativeMode);
    // The assisted choice shows up in three places that must agree: the flag in the run state, the
    // session record and the reading_mode of the items.
    EXPECT_EQ(reading->state.session["readingMode"], "assisted");
    EXPECT_EQ(reading->state.session["caregiverGuided"], true);
    ASSERT_FALSE(reading->state.items.empty());
    EXPECT_LE(reading->state.items.size(), 4u);
    // The target is the number of items actually chosen, which may be lower than the configured
    // count.
    EXPECT_EQ(reading->state.session["targetCount"], reading->state.items.size());
    for (const auto& item : reading->state.items)
        EXPECT_EQ(item["reading_mode"], "assisted");

    const auto writing = startExercise("writing", in, random);
    // The same access profile leaves writing unchanged: neither the large layout nor assisted
    // reading applies there.
    EXPECT_FALSE(writing->augmentativeMode);
    EXPECT_FALSE(writing->state.assistedReadingActive);
    // Motor planning needs the high band before reading turns assisted.
    const auto motor = startExercise("reading", inputs(Json::array(), defaultProfile({{"accessProfile", "motor-planning-fragile"}})), random);
    EXPECT_FALSE(motor->state.assistedReadingActive);
}

TEST_F(SessionPlan, WithoutACorpusThePlanIsEmpty)
{
    FixedRandom random;
    auto in = inputs();
    // Replaced after the call, because inputs() loads the shipped corpus itself.
    in.words = std::make_shared<const Json>(Json::array());
    const auto started = startExercise("naming", in, random);
    // An empty plan is still a started exercise, unlike an unknown type, so callers must also
    // handle a session without items.
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->state.items.empty());
    EXPECT_EQ(started->state.session["targetCount"], 0);
}

TEST_F(SessionPlan, MalformedStoredRecordsNeverBreakPlanning)
{
    // Mixes entries that are not objects, numbers far out of range, responses that are no list, an
    // object as id and a list as type. Sorting, filtering and scoring all have to cope with these.
    const Json sessions = Json::parse(R"([
        3, "x", null,
        {"type": "naming", "suggestedLevel": 1e308, "responses": [{"targetId": {"x": 1}, "isCorrect": "no"}, 5, null],
         "endedAt": "2026-06-14T10:00:00.000Z"},
        {"type": "naming", "suggestedLevel": -4, "responses": {"not": "a list"}, "startedAt": 7},
        {"type": "functional", "responses": [{"targetId": "daily-water-request", "cuesUsed": 1e300, "timestamp": []}]},
        {"type": ["reading"], "responses": []}
    ])");
    const Json profile = Json::parse(R"({"accessProfile": 5, "baselineAssessment": [1], "territoryFocus": {"a": 1},
                                         "practiceProfile": null, "supportLevel": 3})");
    FixedRandom random;
    for (const auto type : kExerciseTypes) {
        std::optional<StartedExercise> started;
        // inputs() is called inside the macro on purpose, so an exception while sorting the
        // damaged history would be caught too.
        ASSERT_NO_THROW(started = startExercise(type, inputs(sessions, profile), random)) << type;
        ASSERT_TRUE(started);
        // Whatever was stored, 1e308 or -4, the level that comes out must lie between 1 and 3.
        EXPECT_GE(started->state.suggestedLevel, 1);
        EXPECT_LE(started->state.suggestedLevel, 3);
    }
    // The stored level far above 3 reads as 3 and no answer was correct: it stays there.
    EXPECT_EQ(getExercisePlan(inputs(sessions, profile), "naming").suggestedLevel, 3);
}

} // namespace
} // namespace nomeva
