/*
 * Checks how the data service completes, orders and updates the records it keeps in the local
 * store. The tests save through `data` and often look at the raw list through `store`, which shows
 * what was really written and not just what a getter returns. The expected values rest on a clock
 * that reads 2026-06-15T14:04:05.123Z, seen both as a default timestamp and, in milliseconds, as a
 * generated id. Within a test the calls build on what earlier ones stored, so their order matters.
 */
#include "store_fixture.h"

#include "common/time.h"

namespace nomeva {
namespace {

using testing::StoreTest;

TEST_F(StoreTest, SavingAnEmptyProfileStoresEveryDefaultInOrder)
{
    const Json saved = data.saveUserProfile(Json::object());
    // Comparing the dumped text makes the order of the members count as much as their values.
    EXPECT_EQ(dumpJson(saved),
              R"({"onboardingCompletedAt":"2026-06-15T14:04:05.123Z","userPath":"general","weeklyGoalSessions":4,)"
              R"("preferredSessionMinutes":20,"preferredInputMode":"manual","practiceProfile":"casa-bisogni",)"
              R"("accessProfile":"standard-guided","territoryFocus":"none","supportLevel":"guided","voiceSupport":"avoid",)"
              R"("baselineAssessment":{"naming":"guided","comprehension":"guided","reading":"guided","functional":"guided"}})");
    // The getter must give back the completed profile, so the defaults are stored and not merely
    // added to the returned object.
    EXPECT_EQ(*data.getUserProfile(), saved);
}

TEST_F(StoreTest, ProfileNormalisationFollowsTheAccessProfile)
{
    struct Case {
        const char* given;
        const char* access;
        const char* inputMode;
        const char* support;
        const char* voice;
    };
    // An unknown access profile such as xyz falls back to standard-guided. The access profile then
    // decides other defaults: motor-planning-fragile turns manual into mixed and avoid into
    // optional. A value given outright wins, as voice does in the fourth case, while an empty
    // supportLevel or a null voiceSupport counts as not given.
    const Case cases[] = {
        {R"({"accessProfile":"high-support-augmentative"})", "high-support-augmentative", "manual", "caregiver", "avoid"},
        {R"({"accessProfile":"motor-planning-fragile"})", "motor-planning-fragile", "mixed", "guided", "optional"},
        {R"({"accessProfile":"xyz"})", "standard-guided", "manual", "guided", "avoid"},
        {R"({"accessProfile":"motor-planning-fragile","preferredInputMode":"voice","supportLevel":""})",
         "motor-planning-fragile", "voice", "guided", "optional"},
        {R"({"accessProfile":"oral-output-limited","supportLevel":"independent","voiceSupport":null})",
         "oral-output-limited", "manual", "independent", "avoid"},
    };
    for (const auto& c : cases) {
        const Json saved = data.saveUserProfile(Json::parse(c.given));
        EXPECT_EQ(saved["accessProfile"], c.access) << c.given;
        EXPECT_EQ(saved["preferredInputMode"], c.inputMode) << c.given;
        EXPECT_EQ(saved["supportLevel"], c.support) << c.given;
        EXPECT_EQ(saved["voiceSupport"], c.voice) << c.given;
    }
}

TEST_F(StoreTest, ProfileKeepsGivenValuesNullsAndUnknownMembers)
{
    const Json saved = data.saveUserProfile(Json::parse(
        R"({"userPath":null,"onboardingCompletedAt":"2025-01-01T00:00:00.000Z","futuro":{"a":1},"weeklyGoalSessions":6})"));
    // A null userPath stays null, unlike the null voiceSupport in the cases above, which was
    // replaced by a default.
    EXPECT_TRUE(saved["userPath"].is_null());
    EXPECT_EQ(saved["onboardingCompletedAt"], "2025-01-01T00:00:00.000Z");
    EXPECT_EQ(saved["weeklyGoalSessions"], 6);
    EXPECT_EQ(saved["futuro"]["a"], 1);
    // Known members take their fixed order whatever order they came in: userPath was given first,
    // yet onboardingCompletedAt leads, and futuro ends last although weeklyGoalSessions followed
    // it in the input.
    EXPECT_EQ(saved.items().begin().key(), "onboardingCompletedAt");
    EXPECT_EQ(std::prev(saved.end()).key(), "futuro");
}

TEST_F(StoreTest, SessionsComeBackNewestFirstWithTiesInSavedOrder)
{
    data.saveSession(Json{{"type", "a"}, {"endedAt", "2026-06-10T10:00:00.000Z"}, {"id", "1"}});
    data.saveSession(Json{{"type", "b"}, {"endedAt", "2026-06-12T10:00:00.000Z"}, {"id", "2"}});
    data.saveSession(Json{{"type", "c"}, {"endedAt", "2026-06-10T10:00:00.000Z"}, {"id", "3"}});
    data.saveSession(Json{{"type", "d"}, {"startedAt", "2026-06-11T10:00:00.000Z"}, {"id", "4"}});
    data.saveSession(Json{{"type", "e"}, {"id", "5"}});
    std::string order;
    for (const auto& s : *data.getSessions())
        order += s["type"].get<std::string>();
    // Session d has no endedAt, so its startedAt of 11 June places it between b (12 June) and a
    // (10 June). Sessions a and c end at the same instant and keep their saved order; e has
    // neither time and goes last.
    EXPECT_EQ(order, "bdace");
    // Reading does not reorder what is stored.
    EXPECT_EQ((*store.get("sessions"))[0]["type"], "a");
}

TEST_F(StoreTest, SaveSessionGivesAnIdFromTheClockOnlyWhenMissing)
{
    const Json first = data.saveSession(Json{{"type", "naming"}, {"id", ""}});
    // An empty id counts as missing. The replacement is the clock in milliseconds since 1970,
    // written as a string.
    EXPECT_EQ(first["id"], "1781532245123");
    EXPECT_EQ(std::prev(first.end()).key(), "id");
    const Json second = data.saveSession(Json{{"id", "keep"}, {"type", "reading"}});
    EXPECT_EQ(second["id"], "keep");
}

TEST_F(StoreTest, UpdateLastSessionChangesTheNewestAndStoresNewestFirst)
{
    data.updateLastSession([](Json& s) { s["touched"] = true; }); // nothing stored: nothing happens
    // The update must not create an empty list under the key when there is no session to change.
    EXPECT_EQ(store.get("sessions"), nullptr);

    data.saveSession(Json{{"endedAt", "2026-06-10T10:00:00.000Z"}, {"id", "old"}});
    data.saveSession(Json{{"endedAt", "2026-06-12T10:00:00.000Z"}, {"id", "new"}});
    data.saveSession(Json{{"endedAt", "2026-06-11T10:00:00.000Z"}, {"id", "mid"}});
    // The newest session is chosen by endedAt, not by saving order: mid was saved last, but new
    // ends later. Unlike a plain read, this call writes the list back sorted.
    data.updateLastSession([](Json& s) { s["generalizationSignal"] = "yes"; });
    const Json stored = *store.get("sessions");
    EXPECT_EQ(stored[0]["id"], "new");
    EXPECT_EQ(stored[0]["generalizationSignal"], "yes");
    EXPECT_EQ(stored[1]["id"], "mid");
    EXPECT_FALSE(stored[1].contains("generalizationSignal"));
}

TEST_F(StoreTest, PendingSessionAndDisclaimer)
{
    // A null pointer is accepted and leaves nothing pending.
    data.savePendingSession(nullptr);
    EXPECT_FALSE(data.getPendingSession().has_value());
    const Json pending{{"type", "naming"}, {"responses", Json::array()}};
    data.savePendingSession(&pending);
    EXPECT_EQ(*data.getPendingSession(), pending);
    data.clearPendingSession();
    EXPECT_FALSE(data.getPendingSession().has_value());

    EXPECT_FALSE(data.getDisclaimerAccepted().has_value());
    data.setDisclaimerAccepted();
    EXPECT_EQ(data.getDisclaimerAccepted(), "2026-06-15T14:04:05.123Z");
    // With no words stored the getter still returns something that can be dereferenced, an empty
    // list.
    EXPECT_TRUE(data.getAllWords()->empty());
}

} // namespace
} // namespace nomeva
