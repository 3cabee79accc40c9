#pragma once

#include "common/json.h"
#include "engine/dashboard.h"
#include "engine/navigation.h"
#include "engine/toast.h"
#include "records/preference_store.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

inline constexpr const char* kVersionLabel = "v1.0.0 · ed4e4d9";

// One row of the menu panel, in the order shown.
struct MenuEntry {
    enum class Kind { Action, Divider, ThemeRow, Version };
    Kind kind = Kind::Action;
    std::string id;
    std::string icon;
    std::string text;
    std::string accessibleName;
    std::string tooltip;
};

const std::vector<MenuEntry>& menuEntries();

struct MenuView {
    bool open = false;
    // The stored theme preference whose button carries the active mark; empty for an unknown value.
    std::string activeTheme;
    std::string resolvedTheme = "light";
    std::string colourHint;
};

// The top bar's menu: opening and closing, its entries and the theme switch.
class MenuPresenter {
public:
    MenuPresenter(PreferenceStore& preferences, Navigator& navigator, DashboardPresenter& dashboard, Toast& toast);

    // The export bundle the report is built from; throws with a message on failure.
    std::function<Json()> buildBundle;
    std::function<void(const Json& bundle)> openReport;
    // A failure the user must acknowledge (a message box).
    std::function<void(const std::string& message)> showError;
    // The keyboard focus goes back to the menu button.
    std::function<void()> focusToggle;
    // The resolved theme changed (or was applied for the first time).
    std::function<void()> onThemeChanged;
    std::function<void()> onChanged;

    // Reads the stored preference and resolves it against the system scheme.
    void start(bool systemDark);

    void toggleMenu();
    void closeMenu();
    // Escape: closes an open menu and hands the focus to the menu button; false when closed.
    bool escape();
    // A click on the backdrop or anywhere outside the panel and its button.
    void clickOutside();
    // A press on an entry of the panel; nothing happens while the panel is closed.
    void activate(std::string_view entryId);
    // A press on a theme button; the menu stays open.
    void chooseTheme(const std::string& value);
    // The system switched between light and dark.
    void systemSchemeChanged(bool systemDark);

    void showDashboardSection(const std::string& sectionId);

    const MenuView& view() const { return view_; }

private:
    void applyTheme(const std::string& preference);
    void changed();

    PreferenceStore& preferences_;
    Navigator& navigator_;
    DashboardPresenter& dashboard_;
    Toast& toast_;
    bool systemDark_ = false;
    MenuView view_;
};

} // namespace nomeva
