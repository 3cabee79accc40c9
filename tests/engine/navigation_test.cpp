/*
 * Checks screen navigation and the toast strip without a real user interface: counting lambdas
 * take the place of the speech and dashboard hooks, and a scheduler advanced by hand takes the
 * place of the clock. The first test walks one Navigator forward and back while watching its
 * history, the second checks the mode flags that go with a screen, and the third follows
 * overlapping toast periods on one time line.
 */
#include "engine/navigation.h"
#include "engine/toast.h"

#include <gtest/gtest.h>

namespace nomeva {
namespace {

TEST(Navigator, HistoryPushesOnlyChangesAndBackReturns)
{
    Navigator nav;
    int stops = 0, renders = 0;
    nav.stopSpeech = [&] { ++stops; };
    nav.renderDashboard = [&] { ++renders; };

    nav.showScreen("dashboard");
    EXPECT_TRUE(nav.history().empty());
    nav.showScreen("exercise-naming");
    nav.showScreen("session-summary");
    EXPECT_EQ(nav.history(), (std::vector<std::string>{"dashboard", "exercise-naming"}));

    nav.goBack();
    EXPECT_EQ(nav.currentScreen(), "exercise-naming");
    nav.goBack();
    EXPECT_EQ(nav.currentScreen(), "dashboard");
    EXPECT_EQ(renders, 1);
    nav.goBack(); // empty history behaves as home
    EXPECT_EQ(nav.currentScreen(), "dashboard");
    EXPECT_EQ(renders, 2);
    // Six moves were made, three forward and three back, so speech is not stopped once per move.
    EXPECT_EQ(stops, 3);

    nav.showScreen("about-page");
    nav.goHome();
    EXPECT_TRUE(nav.history().empty());
    EXPECT_EQ(nav.currentScreen(), "dashboard");
}

TEST(Navigator, FocusAndAugmentativeFlags)
{
    Navigator nav;
    std::string access = "high-support-augmentative";
    // Captured by reference, so the later assignment to access changes what the same navigator
    // reads.
    nav.accessProfile = [&] { return access; };
    struct Case {
        const char* screen;
        bool focus;
        bool augmentative;
    };
    const Case cases[] = {
        {"dashboard", false, false},          {"baseline-assessment", true, false},
        {"exercise-naming", true, true},      {"exercise-comprehension", true, true},
        {"exercise-reading", true, true},     {"exercise-functional", true, true},
        {"exercise-writing", true, false},    {"exercise-sfa", true, false},
        {"session-summary", false, false},
    };
    for (const auto& c : cases) {
        nav.showScreen(c.screen);
        EXPECT_EQ(nav.focusMode(), c.focus) << c.screen;
        EXPECT_EQ(nav.augmentativeMode(), c.augmentative) << c.screen;
    }
    access = "standard-guided";
    nav.showScreen("exercise-naming");
    EXPECT_FALSE(nav.augmentativeMode());
}

TEST(Toast, EachPeriodEndHidesTheStrip)
{
    ManualScheduler scheduler;
    Toast toast(scheduler);
    // The calls fall at 0, 3000 and 4000 ms, and the ends at 4000 and 7000 ms each hide whatever
    // text is showing then, even a newer one.
    toast.showToast("primo", "info");
    EXPECT_TRUE(toast.infoLook());
    scheduler.advance(3000);
    toast.showToast("secondo");
    EXPECT_EQ(toast.text(), "secondo");
    EXPECT_FALSE(toast.infoLook());
    scheduler.advance(999);
    EXPECT_TRUE(toast.visible());
    scheduler.advance(1); // the first call's 4000 ms end here
    EXPECT_FALSE(toast.visible());
    toast.showToast("terzo", "warning");
    EXPECT_FALSE(toast.infoLook());
    scheduler.advance(3000); // the second call's period ends and hides the third text too
    EXPECT_FALSE(toast.visible());
}

} // namespace
} // namespace nomeva
