/*
 * Lists the theme choices and turns a stored preference plus the system setting into "dark" or
 * "light", from which the colour hint is picked.
 */
#include "engine/theme_preference.h"

namespace nomeva {

const std::vector<ThemeOption>& themeOptions()
{
    static const std::vector<ThemeOption> options = {
        {"light", "☀", "Chiaro", "Tema chiaro"},
        {"auto", "A", "Automatico", "Tema automatico"},
        {"dark", "☾", "Scuro", "Tema scuro"},
    };
    return options;
}

bool isThemePreference(std::string_view value)
{
    for (const auto& option : themeOptions())
        if (option.value == value)
            return true;
    return false;
}

std::string resolveTheme(std::string_view preference, bool systemDark)
{
    if (preference == "dark")
        return "dark";
    if (preference == "light")
        return "light";
    // Reached by "auto" and by unknown text alike, so an unexpected stored value still gives a
    // usable theme.
    return systemDark ? "dark" : "light";
}

std::string themePreference(const PreferenceStore& preferences)
{
    // The stored text is returned unchecked; resolveTheme copes with values outside the three
    // options.
    return preferences.get(kThemePreferenceKey).value_or("auto");
}

std::string themeColourHint(std::string_view resolvedTheme)
{
    return resolvedTheme == "dark" ? "#0a2844" : "#1a6bb7";
}

} // namespace nomeva
