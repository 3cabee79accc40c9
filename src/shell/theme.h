#pragma once

#include "engine/theme_preference.h"

#include <QString>

#include <string>
#include <string_view>

namespace nomeva::shell {

struct ThemeColours {
    const char* primary;
    const char* primaryDark;
    const char* primarySoft;
    const char* accentWarm;
    const char* accentWarmSoft;
    const char* accentTeal;
    const char* accentTealSoft;
    const char* secondary;
    const char* surface;
    const char* surfaceStrong;
    const char* text;
    const char* textSoft;
    const char* textMuted;
    const char* background;
    const char* border;
    const char* borderStrong;
    const char* danger;
    const char* success;
    const char* warning;
    // The keyboard focus ring, at least 3:1 against every surface a control sits on and
    // against the fill of a focused primary button.
    const char* focusRing;
    const char* focusFill;
};

const ThemeColours& lightColours();
const ThemeColours& darkColours();

// The whole window's style sheet for a resolved theme.
QString buildStyleSheet(const std::string& resolvedTheme);

using nomeva::kThemePreferenceKey;
using nomeva::resolveTheme;

} // namespace nomeva::shell
