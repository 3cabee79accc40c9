/*
 * Walks the guided baseline observation from the first item to the stored result, and checks
 * separately the rule that grades one item. The tests act on the presenter (start, then choose,
 * aid or skip, then next) and read the outcome from its view, the stored profile and the profile
 * held in memory. Observations gather in the view while the run goes on; only the next() after the
 * fourth item writes them to the profile. That last step can fail and be repeated, so the view has
 * to keep the observations until the write succeeds.
 */
#include "engine/baseline_assessment.h"

#include "../records/store_fixture.h"
#include "presenter_fixture.h"

#include <gmock/gmock.h>

namespace nomeva {
namespace {

using ::testing::StartsWith;
using testing_presenter::PresenterTest;

class BaselineTest : public PresenterTest {
protected:
    void SetUp() override
    {
        PresenterTest::SetUp();
        // The self-report and the extra key are seeded so the first run can show that saving the
        // observations merges into the profile instead of replacing it.
        data.saveUserProfile(Json{{"name", "Anna"}, {"baselineAssessment", {{"naming", "guided"}}}, {"extra", 5}});
    }
    std::string right() const
    {
        for (const auto& o : getBaselineItems()[static_cast<std::size_t>(baseline.view().index)].options)
            if (o.isCorrect)
                return o.id;
        return {};
    }
    std::string wrong(int n = 0) const
    {
        // The && keeps the right option from using up n: with n = 1 the first wrong option lowers
        // it to 0 and the second is returned. An empty id means there was no such option.
        for (const auto& o : getBaselineItems()[static_cast<std::size_t>(baseline.view().index)].options)
            if (!o.isCorrect && n-- == 0)
                return o.id;
        return {};
    }

    // Must stay above the presenter, which is built from it; members are initialised in
    // declaration order.
    CurrentProfile profile{data};
    BaselinePresenter baseline{profile, clock, random};
};

TEST(BaselineStatus, ByOutcomeAttemptsAndAid)
{
    struct Case {
        bool correct, skipped;
        int attempts;
        bool cue;
        const char* status;
    };
    // Stable needs a right answer at the first attempt without a cue. A second attempt or a cue
    // lowers it to guided, and a wrong or skipped item is supported whatever the cue.
    const Case cases[] = {{true, false, 1, false, "stable"},  {true, false, 2, false, "guided"},
                          {true, false, 1, true, "guided"},   {false, false, 2, false, "supported"},
                          {false, true, 1, false, "supported"}, {false, true, 1, true, "supported"}};
    for (const auto& c : cases)
        EXPECT_EQ(baselineStatus(c.correct, c.skipped, c.attempts, c.cue), c.status)
            << c.correct << c.skipped << c.attempts << c.cue;
}

TEST_F(BaselineTest, FourItemsGiveOneObservationEachAndUpdateTheProfile)
{
    baseline.start();
    // Taken once and read after each action, so view() has to return a reference to the live state
    // and not a copy.
    const BaselineView& v = baseline.view();
    EXPECT_EQ(v.screen, "baseline-assessment");
    EXPECT_EQ(v.step, "Osservazione guidata 1 di 4");
    EXPECT_EQ(v.progressPercent, 0);
    EXPECT_EQ(v.imagePath, "/images/stimuli-v3/cibo/pane.jpg");
    EXPECT_EQ(v.emoji, "🍞");
    EXPECT_EQ(v.options.size(), 3u);
    EXPECT_EQ(v.attemptCounter, "Tentativo 0");

    baseline.choose(right()); // stable
    EXPECT_EQ(v.status, (MessageLine{"Osservazione registrata: stabile.", "info"}));
    EXPECT_EQ(v.question.state, "success");
    EXPECT_TRUE(v.nextVisible);
    EXPECT_FALSE(v.skipEnabled);
    baseline.choose(wrong()); // done: ignored
    EXPECT_EQ(v.attemptCounter, "Tentativo 1");
    baseline.next();

    EXPECT_EQ(v.text, "BIGLIETTO");
    baseline.choose(wrong()); // guided: right at the second attempt
    EXPECT_EQ(v.question, (MessageLine{"La scelta non è ancora quella più utile per questo item.", "error"}));
    EXPECT_EQ(v.status, (MessageLine{"Riprova con calma oppure usa un aiuto.", "warning"}));
    // wrong() returns the same id as before. If the repeat counted as an attempt, the item would
    // close as supported and the right choice after it could not give guided.
    baseline.choose(wrong()); // that option is disabled
    EXPECT_EQ(v.attemptCounter, "Tentativo 1");
    baseline.choose(right());
    EXPECT_EQ(v.status.text, "Osservazione registrata: con qualche aiuto.");
    baseline.next();

    EXPECT_EQ(v.progressPercent, 50);
    baseline.aid(); // guided: the aid, then right at once
    baseline.aid();
    EXPECT_EQ(v.cues, (MessageLine{"Si usa sotto casa o davanti a un portone per farsi aprire.", "active"}));
    EXPECT_EQ(v.statusChip, "Aiuto usato");
    baseline.choose(right());
    EXPECT_EQ(v.status.text, "Osservazione registrata: con qualche aiuto.");
    baseline.next();

    EXPECT_EQ(v.progressPercent, 75);
    for (const auto& o : v.options)
        EXPECT_FALSE(o.symbol.empty()) << "functional options without pictures show their first letter";
    baseline.choose(wrong(0)); // supported: two wrong choices
    baseline.choose(wrong(1));
    EXPECT_EQ(v.status, (MessageLine{"Osservazione registrata: con accompagnamento alto.", "warning"}));
    for (const auto& o : v.options) {
        EXPECT_FALSE(o.enabled);
        EXPECT_EQ(o.mark, o.id == right() ? "correct" : "wrong");
    }
    // A missing key falls back to a null Json, which compares equal to nullptr.
    EXPECT_EQ(data.getUserProfile()->value("baselineAssessmentObserved", Json()), nullptr) << "nothing before the end";
    baseline.next();

    EXPECT_EQ(v.screen, "dashboard");
    const Json stored = *data.getUserProfile();
    EXPECT_EQ(stored["baselineAssessmentObserved"],
              (Json{{"naming", "stable"}, {"comprehension", "guided"}, {"reading", "guided"}, {"functional", "supported"}}));
    EXPECT_EQ(stored["baselineAssessmentObservedAt"], toIsoTime(clock.nowMs()));
    EXPECT_EQ(stored["name"], "Anna");
    EXPECT_EQ(stored["extra"], 5);
    EXPECT_EQ(stored["baselineAssessment"], (Json{{"naming", "guided"}})) << "the self-report is not touched";
    EXPECT_EQ(profile.get()["baselineAssessmentObserved"], stored["baselineAssessmentObserved"]);
}

TEST_F(BaselineTest, SkipLeaveAndAFailedSaveThatIsRetried)
{
    baseline.start();
    baseline.skip();
    EXPECT_EQ(baseline.view().attemptCounter, "Tentativo 0") << "the skip leaves the counter text";
    EXPECT_EQ(baseline.view().observations[0]["status"], "supported");
    baseline.next();
    baseline.choose(right());
    baseline.next();
    baseline.leave();
    EXPECT_FALSE(baseline.running());
    baseline.choose(right()); // nothing runs
    baseline.start();
    EXPECT_EQ(baseline.view().index, 0);
    EXPECT_EQ(baseline.view().observations, Json::array());

    // The fourth next() is held back because it is the one that saves, and writes must be made to
    // fail first.
    for (int i = 0; i < 4; ++i) {
        baseline.skip();
        if (i < 3)
            baseline.next();
    }
    failWritesOf("user_profile");
    baseline.next();
    EXPECT_EQ(baseline.view().screen, "baseline-assessment");
    EXPECT_EQ(baseline.view().status.state, "error");
    EXPECT_THAT(baseline.view().status.text, StartsWith("Osservazione non salvata: "));
    EXPECT_EQ(baseline.view().observations.size(), 4u);
    EXPECT_TRUE(baseline.view().nextVisible);
    EXPECT_FALSE(data.getUserProfile()->contains("baselineAssessmentObserved"));

    // The disk has room again: the same observations are saved.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(pathToUtf8(dir.path() / kStoreFileName).c_str(), &db), SQLITE_OK);
    // Removes the triggers that make writes to this table fail, through a second connection to the
    // same store file.
    for (const char* op : {"INSERT", "UPDATE", "DELETE"})
        sqlite3_exec(db, (std::string("DROP TRIGGER fail_") + op + "_user_profile").c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    baseline.next();
    EXPECT_EQ(baseline.view().screen, "dashboard");
    EXPECT_EQ((*data.getUserProfile())["baselineAssessmentObserved"]["reading"], "supported");
}

} // namespace
} // namespace nomeva
