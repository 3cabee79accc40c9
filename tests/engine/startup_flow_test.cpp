/*
 * Runs the startup flow against a real store and checks two things after a step: the screen the
 * navigator shows and what was written. begin() picks the first screen from the stored state, so
 * tests seed acceptance, profile or pending session through data before calling it. The answers
 * then move the flow from notice to motivation, support, caregiver guide or dashboard. A second
 * fixture opens the same store file through a connection that refuses writes, while data stays
 * writable for seeding and for reading back what really reached the file.
 */
#include "engine/startup_flow.h"

#include "common/paths.h"
#include "../records/faulty_vfs.h"
#include "../records/store_fixture.h"

#include <sqlite3.h>

namespace nomeva {
namespace {

using testing::StoreTest;

class StartupTest : public StoreTest {
protected:
    StartupTest()
    {
        // Counts dashboard draws through the navigator's hook. The counter is declared last but is
        // already 0 here, since member initialisers run before the constructor body.
        navigator.renderDashboard = [this] { ++dashboardRenders; };
    }
    // Needs a stored profile: the optional is dereferenced without a check.
    Json storedProfile() { return *data.getUserProfile(); }

    // Declaration order matters: toast takes scheduler, guide takes profile and navigator, and
    // flow takes them all but the scheduler, so flow must come after them.
    ManualScheduler scheduler;
    Toast toast{scheduler};
    Navigator navigator;
    CurrentProfile profile{data};
    CaregiverGuide guide{profile, navigator};
    StartupFlow flow{data, profile, navigator, guide, toast, clock};
    int dashboardRenders = 0;
};

TEST_F(StartupTest, FirstRunNoticeThenFirstProfileThenMotivationWithEmptyHistory)
{
    flow.begin();
    EXPECT_TRUE(flow.view().disclaimerVisible);
    EXPECT_TRUE(flow.view().loaderVisible);
    flow.acceptDisclaimer(); // the button is still disabled
    EXPECT_FALSE(data.getDisclaimerAccepted().has_value());

    flow.setDisclaimerChecked(true);
    // Unticking has to disable the button again, so the tick is followed both ways before the real
    // acceptance.
    flow.setDisclaimerChecked(false);
    EXPECT_FALSE(flow.view().acceptEnabled);
    flow.setDisclaimerChecked(true);
    flow.acceptDisclaimer();
    // The stored value is the fixture clock's time, not a plain flag.
    EXPECT_EQ(data.getDisclaimerAccepted(), "2026-06-15T14:04:05.123Z");
    EXPECT_FALSE(flow.view().disclaimerVisible);
    EXPECT_FALSE(flow.view().loaderVisible);

    const Json p = storedProfile();
    // A null userPath means no motivation has been chosen yet; the other fields already hold their
    // defaults.
    EXPECT_TRUE(p["userPath"].is_null());
    EXPECT_EQ(p["accessProfile"], "standard-guided");
    EXPECT_EQ(p["weeklyGoalSessions"], 4);
    EXPECT_EQ(navigator.currentScreen(), "motivation-select");
    EXPECT_TRUE(navigator.history().empty());

    // Later clicks on the accept button do nothing.
    flow.acceptDisclaimer();
    EXPECT_EQ(navigator.currentScreen(), "motivation-select");
}

TEST_F(StartupTest, MotivationThenSelfSupportLeadsToDashboard)
{
    // Acceptance is seeded, so begin() passes over the notice and goes straight to creating the
    // first profile.
    data.setDisclaimerAccepted();
    flow.begin();
    flow.chooseMotivation("cognitive-fitness");
    Json p = storedProfile();
    EXPECT_EQ(p["userPath"], "cognitive-fitness");
    // One choice fills several fields: "cognitive-fitness" also sets the practice profile, the 20
    // minutes and the selected path, and it is stored before the support screen appears.
    EXPECT_EQ(p["practiceProfile"], "mondo-vicino");
    EXPECT_EQ(p["preferredSessionMinutes"], 20);
    EXPECT_EQ(p["selectedPath"], "sfa");
    EXPECT_EQ(navigator.currentScreen(), "support-select");

    flow.chooseSupport("guided");
    EXPECT_EQ(storedProfile()["supportLevel"], "guided");
    EXPECT_EQ(navigator.currentScreen(), "dashboard");
    // The two choice screens leave no history entries, so there is no way back into them from the
    // dashboard.
    EXPECT_TRUE(navigator.history().empty());
    EXPECT_EQ(dashboardRenders, 1);
}

TEST_F(StartupTest, CaregiverGuideIsShownUntilFinishedAcrossStarts)
{
    data.setDisclaimerAccepted();
    flow.begin();
    flow.chooseMotivation("word-retrieval");
    flow.chooseSupport("caregiver");
    EXPECT_EQ(storedProfile()["supportLevel"], "caregiver");
    EXPECT_EQ(navigator.currentScreen(), "caregiver-guide");

    // The window closes mid-guide: the next start opens the guide again.
    Navigator nav2;
    // A new profile, guide and flow over the same data stand in for a restart: only what was
    // stored can bring the guide back.
    CurrentProfile profile2{data};
    CaregiverGuide guide2{profile2, nav2};
    StartupFlow again{data, profile2, nav2, guide2, toast, clock};
    again.begin();
    EXPECT_EQ(nav2.currentScreen(), "caregiver-guide");

    auto v = guide2.view();
    EXPECT_EQ(v.counter, "1 di 5");
    EXPECT_FALSE(v.prevEnabled);
    EXPECT_EQ(v.nextLabel, "Avanti");
    EXPECT_EQ(v.heading, "Benvenuto, caregiver");
    // From step 1, four calls reach step 5, the last one. The view is a copy, so it has to be
    // taken again to see the new step.
    for (int i = 0; i < 4; ++i)
        guide2.next();
    v = guide2.view();
    EXPECT_EQ(v.counter, "5 di 5");
    EXPECT_EQ(v.nextLabel, "Inizia");
    guide2.prev();
    EXPECT_EQ(guide2.view().step, 4);
    guide2.next();
    // The previous call went from step 4 back to 5; this one, made on the last step, finishes the
    // guide, which stores the flag and opens the dashboard.
    guide2.next();
    EXPECT_EQ(storedProfile()["caregiverGuideShown"], true);
    EXPECT_EQ(nav2.currentScreen(), "dashboard");
    EXPECT_TRUE(nav2.history().empty());
}

TEST_F(StartupTest, InterruptedSessionOfferSavesOrDiscards)
{
    data.setDisclaimerAccepted();
    data.saveUserProfile(Json{{"userPath", "general"}});
    Json pending{{"type", "functional"},
                 {"startedAt", "2026-06-15T14:00:00.000Z"},
                 {"targetCount", 6},
                 {"responses", Json::array({Json{{"cuesUsed", 1}, {"timestamp", "2026-06-15T14:01:00.000Z"}},
                                            Json{{"cuesUsed", 0}, {"timestamp", "2026-06-15T14:02:00.000Z"}},
                                            Json{{"cuesUsed", 2}, {"timestamp", "2026-06-15T14:04:05.000Z"}}})}};
    data.savePendingSession(&pending);

    flow.begin();
    ASSERT_TRUE(flow.view().recoveryQuestion.has_value());
    // The 3 is the number of responses and the 6 is targetCount.
    EXPECT_EQ(*flow.view().recoveryQuestion,
              "Hai una sessione interrotta di Routine Quotidiana con 3 su 6 elementi completati.\n\n"
              "Vuoi salvare i progressi?");
    flow.answerRecovery(true);
    EXPECT_FALSE(data.getPendingSession().has_value());
    const Json saved = (*data.getSessions())[0];
    EXPECT_EQ(saved["interrupted"], true);
    // From 14:00:00 to 14:04:05 is 4 * 60 + 5 = 245 seconds. The cues below add up as 1 + 0 + 2 =
    // 3.
    EXPECT_EQ(saved["durationSeconds"], 245);
    EXPECT_EQ(saved["totalCues"], 3);
    EXPECT_EQ(navigator.currentScreen(), "dashboard");

    // The same pending record is stored again for the refusal. The session count must then stay at
    // 1, the one saved by the first answer.
    data.savePendingSession(&pending);
    Navigator nav2;
    CurrentProfile profile2{data};
    CaregiverGuide guide2{profile2, nav2};
    StartupFlow again{data, profile2, nav2, guide2, toast, clock};
    again.begin();
    again.answerRecovery(false);
    EXPECT_FALSE(data.getPendingSession().has_value());
    EXPECT_EQ(data.getSessions()->size(), 1u);
}

TEST(RecoveryQuestion, UnknownTypeAndMissingTotal)
{
    // An unknown type falls back to the "Denominazione" label, and without targetCount the total
    // falls back to the number of responses, giving 2 of 2. Bare numbers do as responses because
    // only their count shows in the text.
    const Json pending{{"type", "boh"}, {"responses", Json::array({1, 2})}};
    EXPECT_EQ(recoveryQuestionText(pending),
              "Hai una sessione interrotta di Denominazione con 2 su 2 elementi completati.\n\nVuoi salvare i progressi?");
}

TEST_F(StartupTest, PendingSessionWithoutResponsesIsLeftAlone)
{
    data.setDisclaimerAccepted();
    data.saveUserProfile(Json{{"userPath", "general"}});
    // With no responses there is nothing to save, so no question is asked; the record is not
    // deleted either, and startup goes on to the dashboard.
    const Json pending{{"type", "naming"}, {"responses", Json::array()}};
    data.savePendingSession(&pending);
    flow.begin();
    EXPECT_FALSE(flow.view().recoveryQuestion.has_value());
    EXPECT_TRUE(data.getPendingSession().has_value());
    EXPECT_EQ(navigator.currentScreen(), "dashboard");
}

TEST_F(StartupTest, FailedSupportSaveShowsTheMessageAndStays)
{
    data.setDisclaimerAccepted();
    flow.begin();
    flow.chooseMotivation("general");
    // Another connection holds the write lock, so the save cannot commit.
    sqlite3* blocker = nullptr;
    ASSERT_EQ(sqlite3_open(pathToUtf8(dir.path() / kStoreFileName).c_str(), &blocker), SQLITE_OK);
    // BEGIN EXCLUSIVE takes the lock at once instead of at the first write. The zero timeout
    // belongs to this connection alone and makes it fail rather than wait.
    ASSERT_EQ(sqlite3_exec(blocker, "PRAGMA busy_timeout=0; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    flow.chooseSupport("caregiver");
    // The lock is released before the stored profile is read back below.
    sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocker);

    EXPECT_TRUE(toast.visible());
    EXPECT_EQ(toast.text(), "Non è stato possibile salvare la scelta. Riprova.");
    EXPECT_FALSE(toast.infoLook());
    EXPECT_EQ(navigator.currentScreen(), "support-select");
    // "guided" was already in the profile before the support choice, so finding it here shows that
    // "caregiver" was not written.
    EXPECT_EQ(storedProfile()["supportLevel"], "guided");
}

// The same store reopened as the system may leave it: readable, but every write refused.
class ReadOnlyStartup : public StoreTest {
protected:
    // Call it after seeding through data, as nothing can be written through these objects. They
    // are built here and not as plain members for that reason; until then flow is null.
    void openReadOnly()
    {
        StoreOpenOptions options;
        options.vfs = vfs.name();
        readOnly = std::make_unique<LocalStore>(dir.path() / kStoreFileName, options);
        readOnlyData = std::make_unique<DataService>(*readOnly, preferences, clock);
        current = std::make_unique<CurrentProfile>(*readOnlyData);
        roGuide = std::make_unique<CaregiverGuide>(*current, navigator);
        flow = std::make_unique<StartupFlow>(*readOnlyData, *current, navigator, *roGuide, toast, clock);
    }
    bool toastSaysSaveFailed() const
    {
        // A match at position 0 tests the start of the text, so messages that differ after
        // "salvare" are accepted too.
        return toast.visible() && !toast.infoLook() && toast.text().find("Non è stato possibile salvare") == 0;
    }

    // Declared before the store that uses it, so it is destroyed after it: members go in reverse
    // order, from flow back to readOnly and then vfs.
    testing::FaultyVfs vfs{"nomeva-read-only", testing::VfsFault::ReadOnly};
    ManualScheduler scheduler;
    Toast toast{scheduler};
    Navigator navigator;
    std::unique_ptr<LocalStore> readOnly;
    std::unique_ptr<DataService> readOnlyData;
    std::unique_ptr<CurrentProfile> current;
    std::unique_ptr<CaregiverGuide> roGuide;
    std::unique_ptr<StartupFlow> flow;
};

TEST_F(ReadOnlyStartup, AcceptingTheNoticeThatCannotBeKeptLeavesTheNoticeUp)
{
    openReadOnly();
    ASSERT_NO_THROW(flow->begin());
    flow->setDisclaimerChecked(true);
    // A refused write must end as a toast, not as an exception reaching the caller.
    ASSERT_NO_THROW(flow->acceptDisclaimer());
    EXPECT_TRUE(toastSaysSaveFailed());
    EXPECT_TRUE(flow->view().disclaimerVisible);
    // The tick is kept, so the user can try again directly.
    EXPECT_TRUE(flow->view().acceptEnabled);
    EXPECT_FALSE(data.getDisclaimerAccepted().has_value());
}

TEST_F(ReadOnlyStartup, AFirstProfileThatCannotBeSavedStillLeadsToTheChoicesWhichSayTheyFailed)
{
    data.setDisclaimerAccepted();
    openReadOnly();
    ASSERT_NO_THROW(flow->begin());
    EXPECT_TRUE(toastSaysSaveFailed());
    EXPECT_EQ(navigator.currentScreen(), "motivation-select");
    // The defaults live on in memory although the save failed, which lets the flow reach the
    // choices.
    EXPECT_TRUE(current->get()["userPath"].is_null());
    EXPECT_EQ(current->get()["accessProfile"], "standard-guided");

    ASSERT_NO_THROW(flow->chooseMotivation("word-retrieval"));
    EXPECT_EQ(toast.text(), "Non è stato possibile salvare la scelta. Riprova.");
    EXPECT_EQ(navigator.currentScreen(), "motivation-select");
    // Read through the writable connection: neither the first profile nor the choice reached the
    // file.
    EXPECT_FALSE(data.getUserProfile().has_value());
}

TEST_F(ReadOnlyStartup, SavingAnInterruptedSessionThatCannotBeWrittenKeepsItPending)
{
    data.setDisclaimerAccepted();
    data.saveUserProfile(Json{{"userPath", "general"}});
    const Json pending{{"type", "naming"},
                       {"startedAt", "2026-06-15T14:00:00.000Z"},
                       {"responses", Json::array({Json{{"cuesUsed", 1}}})}};
    data.savePendingSession(&pending);
    openReadOnly();
    flow->begin();
    ASSERT_TRUE(flow->view().recoveryQuestion.has_value());
    ASSERT_NO_THROW(flow->answerRecovery(true));
    EXPECT_TRUE(toastSaysSaveFailed());
    // The failed save does not block startup.
    EXPECT_EQ(navigator.currentScreen(), "dashboard");
    // The pending record is unchanged and no session was added, so the progress is not lost and
    // can be offered at a later start.
    EXPECT_EQ(data.getPendingSession(), pending);
    EXPECT_TRUE(data.getSessions()->empty());
}

} // namespace
} // namespace nomeva
