#pragma once

#include "records/preference_store.h"

#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

inline constexpr const char* kThemePreferenceKey = "nomeva-theme";

// One button of the theme switch, in the order shown.
struct ThemeOption {
    std::string value; // the stored preference: "light", "auto", "dark"
    std::string icon;
    std::string tooltip;
    std::string accessibleName;
};

const std::vector<ThemeOption>& themeOptions();

// Whether value is one of the three stored preferences.
bool isThemePreference(std::string_view value);

// "dark" and "light" stand; anything else follows the system.
std::string resolveTheme(std::string_view preference, bool systemDark);

// The stored preference, "auto" when none is stored.
std::string themePreference(const PreferenceStore& preferences);

// The window or status bar colour for a resolved theme.
std::string themeColourHint(std::string_view resolvedTheme);

} // namespace nomeva
