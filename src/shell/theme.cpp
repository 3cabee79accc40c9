/*
 * Holds the light and dark palettes and turns one of them into the style sheet of the application.
 * buildStyleSheet() picks a palette, takes a fixed template with percent-wrapped names and puts
 * the colours in their place. Layout, sizes and selectors are therefore shared, and the themes
 * differ only through the palette. The widgets have to set the object names and dynamic properties
 * that the selectors ask for, or they fall back to the general rules.
 */
#include "shell/theme.h"

namespace nomeva::shell {

// The palette is built on the first call and lives until the program ends, so the returned
// reference and the texts in it stay valid for callers.
const ThemeColours& lightColours()
{
    // Values are matched to the members by position only. Adding, removing or moving a member of
    // ThemeColours means changing both palettes in step, because a shifted list would still
    // compile and give wrong colours.
    static const ThemeColours c{"#1a6bb7", "#0d4b88", "#e8f1fa", "#d97706", "#fef3c7", "#0e7c69", "#e6f7f4",
                                "#eef2f6", "#f5f7fa", "#ffffff", "#0f172a", "#475569", "#94a3b8", "#ffffff",
                                "#e2e8f0", "#cbd5e1", "#dc2626", "#16a34a", "#d97706",
                                "#0f172a", "#1a6bb7"};
    return c;
}

// Counterpart of lightColours(), with the same lifetime and the same order of values.
const ThemeColours& darkColours()
{
    // The last value is the same as in the light palette, so whatever uses it does not change with
    // the theme.
    static const ThemeColours c{"#5ba3db", "#3d8bc7", "#1a2e40", "#f0a840", "#2d2515", "#3db89f", "#142e28",
                                "#1e293b", "#1e293b", "#0f172a", "#e2e8f0", "#94a3b8", "#64748b", "#0f172a",
                                "#334155", "#475569", "#f87171", "#4ade80", "#fbbf24",
                                "#e2e8f0", "#1a6bb7"};
    return c;
}

// Expects a theme that is already decided: only the exact text "dark" selects the dark palette,
// and anything else, "Dark" included, gives the light one. The result is a complete style sheet
// and not a difference from the previous one, so it can replace that one as a whole.
QString buildStyleSheet(const std::string& resolvedTheme)
{
    const ThemeColours& c = resolvedTheme == "dark" ? darkColours() : lightColours();
    // Focus rules thicken the border and take the same amount off the padding, so a button does
    // not jump when it gets the focus. A normal button has 1 + 10 pixels above its text and 3 + 8
    // when focused, 11 both times; a primary one has no border, so 10 becomes 3 + 7. Menu items
    // and links keep a transparent 3 pixel border and only change its colour. Change border and
    // padding together. In the WeekChart selector "--" stands for "::", and each qproperty- entry
    // sets a Qt property of that widget.
    QString css = QStringLiteral(R"(
QWidget#app-root { background: %background%; color: %text%; font-family: "Segoe UI", "Noto Sans", "DejaVu Sans", sans-serif; font-size: 16px; }
QWidget#app-root[focusMode="true"] { background: %secondary%; }
QWidget { color: %text%; font-size: 16px; }
QStackedWidget, QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }
QWidget#top-bar { background: %surfaceStrong%; border-bottom: 1px solid %border%; }
QLabel#brand-title { font-size: 22px; font-weight: 700; color: %primaryDark%; }
QLabel#brand-subtitle { color: %textSoft%; font-size: 13px; }
QLabel#notice-badge { background: %accentWarmSoft%; color: %text%; border: 1px solid %accentWarm%; border-radius: 12px; padding: 4px 10px; font-size: 13px; }
QPushButton { background: %surfaceStrong%; color: %text%; border: 1px solid %borderStrong%; border-radius: 10px; padding: 10px 18px; min-height: 28px; }
QPushButton:hover { border-color: %primary%; background: %primarySoft%; }
QPushButton:disabled { color: %textMuted%; border-color: %border%; background: %surface%; }
QPushButton[primary="true"] { background: %primary%; color: #ffffff; border: none; font-weight: 600; }
QPushButton[primary="true"]:hover { background: %primaryDark%; }
QPushButton[primary="true"]:disabled { background: %borderStrong%; color: %surfaceStrong%; }
QPushButton#menu-toggle { font-size: 22px; padding: 4px 12px; }
QPushButton[choice="true"] { text-align: left; padding: 16px 18px; background: %surfaceStrong%; }
QPushButton:focus { border: 3px solid %focusRing%; padding: 8px 16px; }
QPushButton[primary="true"]:focus { background: %focusFill%; padding: 7px 15px; }
QPushButton#menu-toggle:focus { padding: 2px 10px; }
QPushButton[choice="true"]:focus { padding: 14px 16px; }
QCheckBox { border: 3px solid transparent; border-radius: 8px; padding: 4px 6px; }
QCheckBox:focus { border-color: %focusRing%; }
QLabel[focusTarget="true"] { border: 3px solid transparent; border-radius: 8px; padding: 2px 8px; }
QLabel[focusTarget="true"]:focus { border-color: %focusRing%; }
QLabel[role="title"] { font-size: 26px; font-weight: 700; }
QLabel[role="lead"] { color: %textSoft%; font-size: 17px; }
QLabel[role="heading"] { font-size: 21px; font-weight: 700; color: %primaryDark%; }
QLabel[role="muted"] { color: %textMuted%; }
QWidget#app-loader { background: %background%; }
QLabel#app-loader-text { color: %textSoft%; font-size: 18px; }
QFrame[card="true"] { background: %surfaceStrong%; border: 1px solid %border%; border-radius: 14px; }
QLabel#global-toast { color: #ffffff; font-weight: 700; border-radius: 10px; padding: 12px 20px; }
QLabel#global-toast[kind="info"] { background: %primary%; }
QLabel#global-toast[kind="error"] { background: %danger%; }
QDialog, QMessageBox { background: %surfaceStrong%; }
QDialog QLabel { font-size: 17px; }
QCheckBox { spacing: 10px; }
QFrame[card="true"][hero="true"] { background: %primarySoft%; border-color: %primary%; }
QFrame[banner="true"] { background: %accentWarmSoft%; border: 1px solid %accentWarm%; border-radius: 14px; }
QLabel[role="kicker"] { color: %accentTeal%; font-size: 13px; font-weight: 700; }
QLabel[role="sceneTag"] { color: %textSoft%; font-size: 14px; }
QLabel[role="cardTitle"] { font-size: 18px; font-weight: 700; color: %primaryDark%; }
QLabel[role="cardAction"] { color: %primary%; font-weight: 600; }
QLabel[role="figure"] { font-size: 24px; font-weight: 700; }
QLabel[role="strong"] { font-weight: 700; }
QLabel[role="chip"] { background: %secondary%; border: 1px solid %border%; border-radius: 12px; padding: 3px 10px; font-size: 14px; }
QLabel[role="chip"][recommended="true"], QLabel[role="chip"][latest="true"] { background: %accentTealSoft%; border-color: %accentTeal%; font-weight: 700; }
QLabel[role="chip"][band="elevato"] { background: %accentWarmSoft%; border-color: %accentWarm%; }
QLabel[role="chip"][band="lieve"] { background: %accentTealSoft%; border-color: %accentTeal%; }
QLabel[dot="true"] { background: %secondary%; border: 1px solid %borderStrong%; border-radius: 9px; }
QLabel[dot="true"][active="true"] { background: %accentTeal%; border-color: %accentTeal%; }
QLabel[trend="diary-trend-better"] { color: %success%; font-weight: 700; }
QLabel[trend="diary-trend-worse"] { color: %danger%; font-weight: 700; }
QLabel[trend="diary-trend-new"] { color: %warning%; font-weight: 700; }
QPushButton[startCard="true"] { text-align: left; padding: 0px; border-radius: 14px; min-height: 200px; }
QPushButton[startCard="true"]:focus { padding: 0px; }
QPushButton[disclosure="true"] { text-align: left; font-weight: 600; }
QPushButton[cls="quick-phrase-btn"] { font-size: 18px; padding: 12px 18px; }
QPushButton#plan-adjust-btn { font-size: 20px; min-width: 28px; padding: 4px 12px; }
QPushButton#plan-adjust-btn:focus { padding: 2px 10px; }
QProgressBar { background: %secondary%; border: none; border-radius: 6px; }
QProgressBar::chunk { background: %accentTeal%; border-radius: 6px; }
QFrame#menu-dropdown { background: %surfaceStrong%; border: 1px solid %borderStrong%; border-radius: 14px; }
QWidget#menu-backdrop { background: rgba(15, 23, 42, 90); }
QFrame#menu-divider { color: %border%; }
QPushButton[menuItem="true"] { text-align: left; background: transparent; border: 3px solid transparent; padding: 8px 14px; }
QPushButton[menuItem="true"]:hover { background: %primarySoft%; }
QPushButton[menuItem="true"]:focus { border-color: %focusRing%; padding: 8px 14px; }
QPushButton#theme-opt { min-width: 28px; padding: 6px 10px; }
QPushButton#theme-opt:focus { padding: 4px 8px; }
QPushButton#theme-opt[active="true"] { background: %primary%; color: #ffffff; border-color: %primary%; }
QPushButton#theme-opt[active="true"]:focus { border-color: %focusRing%; }
QLabel#app-version { color: %textMuted%; font-size: 12px; border: 3px solid transparent; border-radius: 6px; }
QLabel#app-version:focus { border-color: %focusRing%; }
QPushButton[link="true"] { background: transparent; color: %primary%; text-decoration: underline; border: 3px solid transparent; padding: 4px 6px; }
QPushButton[link="true"]:focus { border-color: %focusRing%; padding: 4px 6px; }
nomeva--shell--WeekChart { qproperty-barColor: %primary%; qproperty-goalBarColor: %accentTeal%; qproperty-goalColor: %accentWarm%; qproperty-textColor: %textSoft%; qproperty-gridColor: %borderStrong%; }
nomeva--shell--WeekChart:focus { border: 3px solid %focusRing%; border-radius: 8px; }
)");
    // Each placeholder in the template needs an entry here; a name without one would stay in the
    // sheet as text that Qt cannot read as a colour. The percent sign on both sides keeps names
    // with a common start apart: "%text%" does not match inside "%textSoft%", nor "%border%"
    // inside "%borderStrong%".
    const std::pair<const char*, const char*> names[] = {
        {"%primary%", c.primary},         {"%primaryDark%", c.primaryDark},     {"%primarySoft%", c.primarySoft},
        {"%accentWarm%", c.accentWarm},   {"%accentWarmSoft%", c.accentWarmSoft}, {"%accentTeal%", c.accentTeal},
        {"%accentTealSoft%", c.accentTealSoft}, {"%secondary%", c.secondary},     {"%surfaceStrong%", c.surfaceStrong},
        {"%surface%", c.surface},         {"%textSoft%", c.textSoft},           {"%textMuted%", c.textMuted},
        {"%text%", c.text},               {"%background%", c.background},       {"%borderStrong%", c.borderStrong},
        {"%border%", c.border},           {"%danger%", c.danger},               {"%success%", c.success},
        {"%warning%", c.warning},         {"%focusRing%", c.focusRing},         {"%focusFill%", c.focusFill},
    };
    // Each pass replaces all occurrences of one name. The order of the passes does not matter,
    // since the colours contain no percent sign and so cannot form a new placeholder. In the light
    // theme, for example, the value of c.danger ends up both in the error toast and in the
    // worsening trend label. The template is written out afresh on each call, so a change of theme
    // does not start from a sheet that is already filled in.
    for (const auto& [name, value] : names)
        css.replace(QLatin1String(name), QLatin1String(value));
    return css;
}

} // namespace nomeva::shell
