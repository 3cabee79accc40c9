/*
 * Drives the menu, the theme choice and the voice switch through their presenters and checks the
 * views, the saved values and the toast that result. The fixture connects the menu's callbacks to
 * counters and lists, so a test sees a side effect as a number or an entry. The menu and the
 * dashboard report through one shared toast, and menu entries move one shared navigator. Entries
 * act while the menu is open, so the tests call toggleMenu before activate.
 */
#include "engine/menu.h"

#include "engine/theme_preference.h"
#include "engine/voice_switch.h"
#include "../records/faulty_vfs.h"
#include "../records/store_fixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <stdexcept>

namespace nomeva {
namespace {

class MenuTest : public testing::StoreTest {
protected:
    MenuTest()
    {
        menu.focusToggle = [this] { ++toggleFocused; };
        menu.showError = [this](const std::string& message) { errors.push_back(message); };
        menu.openReport = [this](const Json& bundle) { reports.push_back(bundle); };
        menu.buildBundle = [] { return Json{{"app", "nomeva"}}; };
        menu.onThemeChanged = [this] { ++themeApplied; };
    }

    // The declaration order matters: the toast is built on the scheduler, the dashboard on the
    // profile and the toast, and the menu on the navigator, the dashboard and the toast. Members
    // are constructed from top to bottom, so moving one up would hand out a reference to an object
    // not yet built.
    ManualScheduler scheduler;
    Toast toast{scheduler};
    Navigator navigator;
    CurrentProfile profile{data};
    DashboardPresenter dashboard{profile, clock, toast};
    MenuPresenter menu{preferences, navigator, dashboard, toast};
    int toggleFocused = 0;
    int themeApplied = 0;
    std::vector<std::string> errors;
    std::vector<Json> reports;
};

TEST_F(MenuTest, EntriesComeInTheirOrder)
{
    std::vector<std::string> ids;
    // Dividers are written as "-", so one comparison covers both the entries and the places where
    // the separators fall.
    for (const auto& e : menuEntries())
        ids.push_back(e.kind == MenuEntry::Kind::Divider ? "-" : e.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"menu-close", "menu-disclaimer", "-", "menu-progressi", "menu-report-pdf",
                                             "menu-profilo", "menu-supporti", "-", "theme-switch", "-", "app-version"}));
    EXPECT_EQ(menuEntries().front().accessibleName, "Chiudi menu");
    EXPECT_EQ(menuEntries().back().text, "v1.0.0 · ed4e4d9");
}

TEST_F(MenuTest, OpeningClosingAndEscape)
{
    // Each step: the event, then whether the menu is open and how often the button got the focus.
    enum class Event { Toggle, Escape, Outside, Close, ThemeDark };
    // All rows run on the same menu: each one starts from the state the row before left, and
    // focused is a running total, not a count per step. Inserting a row therefore affects the
    // expectations below it.
    const struct {
        Event event;
        bool open;
        int focused;
    } steps[] = {
        {Event::Escape, false, 0},    // closed: nothing happens
        {Event::Outside, false, 0},   // closed: nothing happens
        {Event::Toggle, true, 0},
        {Event::ThemeDark, true, 0},  // a press inside the panel keeps it open
        {Event::Escape, false, 1},
        {Event::Toggle, true, 1},
        {Event::Toggle, false, 1},    // the button closes what it opened
        {Event::Toggle, true, 1},
        {Event::Outside, false, 1},   // outside closes without moving the focus
        {Event::Toggle, true, 1},
        {Event::Close, false, 2},     // the close entry hands the focus back
        {Event::Close, false, 2},     // a closed panel takes no press
    };
    int index = 0;
    for (const auto& s : steps) {
        switch (s.event) {
        case Event::Toggle: menu.toggleMenu(); break;
        case Event::Escape: menu.escape(); break;
        case Event::Outside: menu.clickOutside(); break;
        case Event::Close: menu.activate("menu-close"); break;
        case Event::ThemeDark: menu.chooseTheme("dark"); break;
        }
        EXPECT_EQ(menu.view().open, s.open) << "step " << index;
        EXPECT_EQ(toggleFocused, s.focused) << "step " << index;
        ++index;
    }
}

// First presses an entry on the closed menu, which must leave the navigator on the dashboard, and
// then follows each entry with the menu open.
TEST_F(MenuTest, EntriesLeadWhereTheySayAndDoNothingWhileClosed)
{
    menu.activate("menu-disclaimer");
    EXPECT_EQ(navigator.currentScreen(), "dashboard");

    menu.toggleMenu();
    menu.activate("menu-disclaimer");
    EXPECT_FALSE(menu.view().open);
    EXPECT_EQ(navigator.currentScreen(), "about-page");

    const struct {
        const char* entry;
        const char* section;
    } sections[] = {{"menu-progressi", "section-progressi"}, {"menu-profilo", "section-profilo"},
                    {"menu-supporti", "section-supporti"}};
    for (const auto& s : sections) {
        // Starts each round away from the dashboard, so the entry has to change the screen itself,
        // and history has a known page to return to.
        navigator.showScreen("about-page");
        menu.toggleMenu();
        menu.activate(s.entry);
        EXPECT_FALSE(menu.view().open) << s.entry;
        EXPECT_EQ(navigator.currentScreen(), "dashboard") << s.entry;
        EXPECT_TRUE(dashboard.view().detailsOpen) << s.entry;
        EXPECT_EQ(dashboard.view().scrollTarget, s.section);
        // History is kept: back returns to the page the menu was opened on.
        EXPECT_EQ(navigator.history().back(), "about-page") << s.entry;
    }
}

TEST_F(MenuTest, ReportOpensTheBundleOrSaysWhyNot)
{
    menu.toggleMenu();
    menu.activate("menu-report-pdf");
    EXPECT_FALSE(menu.view().open);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["app"], "nomeva");
    EXPECT_TRUE(errors.empty());

    // Replaces the working builder with one that throws. The press must catch the exception and
    // pass its text to showError behind the prefix, while openReport is not called again, so the
    // number of reports stays at one.
    menu.buildBundle = []() -> Json { throw std::runtime_error("archivio illeggibile"); };
    menu.toggleMenu();
    menu.activate("menu-report-pdf");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_THAT(errors, ::testing::ElementsAre("Errore nel report: archivio illeggibile"));
}

TEST_F(MenuTest, ThemeResolution)
{
    // The exact words "light" and "dark" override the system; other values follow it. "Dark" on a
    // light system gives "light", which shows that the match is case-sensitive, and "blu" on a
    // dark system gives "dark".
    const struct {
        const char* preference;
        bool systemDark;
        const char* resolved;
    } cases[] = {
        {"light", true, "light"}, {"dark", false, "dark"},  {"auto", true, "dark"},
        {"auto", false, "light"}, {"", true, "dark"},        {"Dark", false, "light"},
        {"blu", true, "dark"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveTheme(c.preference, c.systemDark), c.resolved) << c.preference << " " << c.systemDark;
    EXPECT_EQ(themeColourHint("dark"), "#0a2844");
    EXPECT_EQ(themeColourHint("light"), "#1a6bb7");
}

TEST_F(MenuTest, StartMarksTheStoredPreferenceAndFollowsTheSystemOnlyInAuto)
{
    const struct {
        std::optional<std::string> stored;
        const char* active;
        const char* resolvedDarkSystem;
        const char* afterSwitchToLight;
    } cases[] = {
        {std::nullopt, "auto", "dark", "light"}, // absent counts as automatic
        {"auto", "auto", "dark", "light"},
        {"dark", "dark", "dark", "dark"},
        {"light", "light", "light", "light"},
        {"seppia", "", "dark", "light"}, // unknown: resolved as automatic, no button marked
    };
    for (const auto& c : cases) {
        PreferenceStore prefs;
        // An absent key and an unknown value are separate cases: both resolve like automatic, but
        // absence marks the "auto" button while "seppia" marks none.
        if (c.stored)
            prefs.set(kThemePreferenceKey, *c.stored);
        // A new store and presenter for each row keep one preference from leaking into the next.
        MenuPresenter m{prefs, navigator, dashboard, toast};
        m.start(true);
        const std::string label = c.stored.value_or("(absent)");
        EXPECT_EQ(m.view().activeTheme, c.active) << label;
        EXPECT_EQ(m.view().resolvedTheme, c.resolvedDarkSystem) << label;
        // The system turns from dark to light after the start. A stored "dark" must stay dark,
        // while "auto" goes from dark to light.
        m.systemSchemeChanged(false);
        EXPECT_EQ(m.view().resolvedTheme, c.afterSwitchToLight) << label;
    }
}

TEST_F(MenuTest, ChoosingAThemeStoresItAndKeepsTheMenuOpen)
{
    menu.start(false);
    menu.toggleMenu();
    menu.chooseTheme("dark");
    EXPECT_TRUE(menu.view().open);
    EXPECT_EQ(menu.view().activeTheme, "dark");
    EXPECT_EQ(menu.view().resolvedTheme, "dark");
    // Opens a second store on the same file, which proves that the choice reached the disk and not
    // just the memory of the store in use.
    EXPECT_EQ(PreferenceStore(dir.path() / kPreferencesFileName).get(kThemePreferenceKey), "dark");
    // Takes the count so far as the baseline, since the start and the valid choice may already
    // have raised it.
    const int applied = themeApplied;
    menu.chooseTheme("sepia"); // not a theme: nothing stored, nothing applied
    EXPECT_EQ(themeApplied, applied);
    EXPECT_EQ(preferences.get(kThemePreferenceKey), "dark");
}

TEST_F(MenuTest, AThemeThatCannotBeStoredIsNotApplied)
{
    // The preference file's folder is a plain file: every write fails.
    std::ofstream(dir.path() / "blocked") << "x";
    PreferenceStore blocked(dir.path() / "blocked" / kPreferencesFileName);
    MenuPresenter m{blocked, navigator, dashboard, toast};
    m.start(false);
    m.toggleMenu();
    m.chooseTheme("dark");
    // The start resolved to light, so finding dark here would mean that the theme was applied
    // although its write had failed.
    EXPECT_EQ(m.view().resolvedTheme, "light");
    EXPECT_EQ(m.view().activeTheme, "auto");
    // The failed value must not linger in the store's memory either, or later reads would disagree
    // with the theme on screen.
    EXPECT_FALSE(blocked.get(kThemePreferenceKey).has_value());
    EXPECT_TRUE(toast.visible());
    EXPECT_EQ(toast.text(), "Il tema non è stato salvato. Riprova.");
}

TEST_F(MenuTest, VoiceSwitch)
{
    // Switching on saves "optional" and switching off saves "avoid". A profile that began as
    // "preferred" therefore does not get that value back by toggling twice: it goes to "avoid" and
    // then to "optional".
    const struct {
        Json stored; // voiceSupport, null for none
        bool onBefore;
        const char* saved;
        const char* toastText;
    } cases[] = {
        {nullptr, false, "optional", "Voce attivata: il microfono compare negli esercizi di Denominazione."},
        {"avoid", false, "optional", "Voce attivata: il microfono compare negli esercizi di Denominazione."},
        {"optional", true, "avoid", "Voce disattivata."},
        {"preferred", true, "avoid", "Voce disattivata."},
    };
    for (const auto& c : cases) {
        Json p{{"userPath", "general"}, {"supportLevel", "guided"}};
        if (!c.stored.is_null())
            p["voiceSupport"] = c.stored;
        // In memory exactly as given: a profile without the member at all.
        profile.set(p);
        // Renders before the toggle so that the view reflects this row's profile and not the
        // result of the row before.
        dashboard.renderDashboard();
        EXPECT_EQ(dashboard.view().voice.on, c.onBefore) << c.stored;
        EXPECT_EQ(dashboard.view().voice.text, c.onBefore ? "🎤 Voce attiva — tocca per disattivare"
                                                          : "🎤 Attiva voce per la denominazione");
        // The new choice has to reach the stored profile, the current profile in memory and the
        // view; the checks below read all three.
        dashboard.toggleVoice();
        EXPECT_EQ(data.getUserProfile()->at("voiceSupport"), c.saved) << c.stored;
        EXPECT_EQ(profile.get()["voiceSupport"], c.saved) << c.stored;
        EXPECT_EQ(dashboard.view().voice.on, !c.onBefore) << c.stored;
        EXPECT_EQ(toast.text(), c.toastText);
        EXPECT_FALSE(toast.infoLook()) << "the default look";
    }
}

TEST_F(MenuTest, AVoiceSwitchThatCannotBeSavedKeepsThePreviousState)
{
    // Saved through the writable service first: the read-only store opens the same file, and the
    // dereference of getUserProfile below needs a profile to be there.
    data.saveUserProfile(Json{{"userPath", "general"}, {"voiceSupport", "avoid"}});
    // Declared before the store that opens through it, so it is destroyed after that store.
    testing::FaultyVfs vfs{"nomeva-menu-read-only", testing::VfsFault::ReadOnly};
    StoreOpenOptions options;
    options.vfs = vfs.name();
    LocalStore readOnly(dir.path() / kStoreFileName, options);
    DataService readOnlyData(readOnly, preferences, clock);
    CurrentProfile current(readOnlyData);
    current.set(*readOnlyData.getUserProfile());
    DashboardPresenter d{current, clock, toast};
    d.renderDashboard();
    ASSERT_FALSE(d.view().voice.on);

    d.toggleVoice();
    EXPECT_FALSE(d.view().voice.on);
    EXPECT_EQ(current.get()["voiceSupport"], "avoid");
    // Reads back through the writable service, which shows what the file holds independently of
    // the presenter that failed to save.
    EXPECT_EQ(data.getUserProfile()->at("voiceSupport"), "avoid");
    EXPECT_EQ(toast.text(), "La scelta sulla voce non è stata salvata. Riprova.");
}

} // namespace
} // namespace nomeva
