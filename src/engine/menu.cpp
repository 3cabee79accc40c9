/*
 * Runs the top bar's menu and the theme switch. Each action changes view_ and then tells the
 * widgets through the optional callbacks, onChanged for the panel and onThemeChanged for the
 * theme. activate maps an entry id to a screen, a dashboard section or the report, closing the
 * panel first. start must run before the theme in the view reflects the stored preference; later
 * theme changes go through the same applyTheme.
 */
#include "engine/menu.h"

#include "engine/theme_preference.h"

#include <exception>
#include <stdexcept>

namespace nomeva {

const std::vector<MenuEntry>& menuEntries()
{
    using K = MenuEntry::Kind;
    static const std::vector<MenuEntry> entries = {
        {K::Action, "menu-close", "✕", "", "Chiudi menu", "Chiudi"},
        {K::Action, "menu-disclaimer", "⚠", "Disclaimer", "Disclaimer", "Disclaimer"},
        {K::Divider, "", "", "", "", ""},
        {K::Action, "menu-progressi", "📊", "Progressi", "Progressi", "Progressi"},
        {K::Action, "menu-report-pdf", "🧾", "Report PDF per il logopedista", "Report PDF per il logopedista",
         "Report PDF per il logopedista"},
        {K::Action, "menu-profilo", "👤", "Profilo", "Profilo", "Profilo"},
        {K::Action, "menu-supporti", "🛟", "Supporti", "Supporti", "Supporti"},
        {K::Divider, "", "", "", "", ""},
        {K::ThemeRow, "theme-switch", "◐", "Tema", "Tema", ""},
        {K::Divider, "", "", "", "", ""},
        {K::Version, "app-version", "", kVersionLabel, kVersionLabel, "Versione installata"},
    };
    return entries;
}

MenuPresenter::MenuPresenter(PreferenceStore& preferences, Navigator& navigator, DashboardPresenter& dashboard,
                             Toast& toast)
    : preferences_(preferences), navigator_(navigator), dashboard_(dashboard), toast_(toast)
{
}

void MenuPresenter::start(bool systemDark)
{
    systemDark_ = systemDark;
    applyTheme(themePreference(preferences_));
    changed();
}

void MenuPresenter::applyTheme(const std::string& preference)
{
    // An unknown preference marks no button, yet resolveTheme still gets the raw value, so a theme
    // is resolved either way.
    view_.activeTheme = isThemePreference(preference) ? preference : std::string();
    view_.resolvedTheme = resolveTheme(preference, systemDark_);
    view_.colourHint = themeColourHint(view_.resolvedTheme);
    if (onThemeChanged)
        onThemeChanged();
}

void MenuPresenter::changed()
{
    if (onChanged)
        onChanged();
}

void MenuPresenter::toggleMenu()
{
    view_.open = !view_.open;
    changed();
}

void MenuPresenter::closeMenu()
{
    // Closing a closed menu notifies nobody, so clickOutside can be called for clicks anywhere.
    if (!view_.open)
        return;
    view_.open = false;
    changed();
}

bool MenuPresenter::escape()
{
    if (!view_.open)
        return false;
    closeMenu();
    if (focusToggle)
        focusToggle();
    return true;
}

void MenuPresenter::clickOutside()
{
    closeMenu();
}

void MenuPresenter::activate(std::string_view entryId)
{
    if (!view_.open)
        return;
    if (entryId == "menu-close") {
        // Uses escape, not closeMenu, so that the focus returns to the menu button.
        escape();
    } else if (entryId == "menu-disclaimer") {
        closeMenu();
        navigator_.showScreen("about-page");
    } else if (entryId == "menu-progressi") {
        showDashboardSection("section-progressi");
    } else if (entryId == "menu-profilo") {
        showDashboardSection("section-profilo");
    } else if (entryId == "menu-supporti") {
        showDashboardSection("section-supporti");
    } else if (entryId == "menu-report-pdf") {
        closeMenu();
        try {
            // Unset callbacks take the same path as a failing buildBundle: the catch below shows
            // one message, with the panel already closed.
            if (!buildBundle || !openReport)
                throw std::runtime_error("report non disponibile");
            openReport(buildBundle());
        } catch (const std::exception& e) {
            if (showError)
                showError(std::string("Errore nel report: ") + e.what());
        }
    }
}

void MenuPresenter::chooseTheme(const std::string& value)
{
    if (!isThemePreference(value))
        return;
    try {
        // Stored before it is applied: when set throws, the view keeps the old theme and the toast
        // explains why.
        preferences_.set(kThemePreferenceKey, value);
    } catch (const std::exception&) {
        toast_.showToast("Il tema non è stato salvato. Riprova.", "error");
        return;
    }
    applyTheme(value);
    changed();
}

void MenuPresenter::systemSchemeChanged(bool systemDark)
{
    // Remembered even under a fixed preference. With "dark" stored, a system change to light
    // alters only this flag, and a later chooseTheme resolves against the current scheme.
    systemDark_ = systemDark;
    const std::string preference = themePreference(preferences_);
    if (preference == "light" || preference == "dark")
        return;
    applyTheme(preference);
}

void MenuPresenter::showDashboardSection(const std::string& sectionId)
{
    closeMenu();
    navigator_.showScreen("dashboard");
    dashboard_.openSection(sectionId);
}

} // namespace nomeva
