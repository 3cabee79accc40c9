/*
 * Reads and sets the theme preference. Each command opens the preference file for itself, and
 * setting a theme echoes the stored value on the output stream, while a refusal goes to the error
 * stream with exit code 1.
 */
#include "host/cli/cli.h"

#include "engine/theme_preference.h"
#include "records/preference_store.h"

#include <ostream>

namespace nomeva::cli {

namespace {

// Only the preference file is touched: reading the theme must not create a practice store.
PreferenceStore openPreferences(const Context& ctx)
{
    return PreferenceStore(ctx.configDir() / kPreferencesFileName);
}

int themeGet(Context& ctx)
{
    ctx.out() << themePreference(openPreferences(ctx)) << "\n";
    return 0;
}

int themeSet(Context& ctx)
{
    const std::string& value = ctx.positional(0, "theme set light|auto|dark");
    // Checked before the preferences are opened, so a refused value leaves them as they were.
    if (!isThemePreference(value)) {
        ctx.err() << "Tema non valido: \"" << value << "\". Usa light, auto oppure dark.\n";
        return 1;
    }
    PreferenceStore preferences = openPreferences(ctx);
    preferences.set(kThemePreferenceKey, value);
    ctx.out() << value << "\n";
    return 0;
}

} // namespace

void addThemeCommands(std::vector<Command>& commands)
{
    commands.push_back({{"theme", "get"}, "theme get", themeGet});
    commands.push_back({{"theme", "set"}, "theme set light|auto|dark", themeSet});
}

} // namespace nomeva::cli
