/*
 * Switches screens and keeps the history behind them. goHome and goBack stop speech first, then go
 * through showScreen, which alone changes the current screen and the page flags. Each hook is
 * optional and tested before its call.
 */
#include "engine/navigation.h"

namespace nomeva {

bool isExerciseScreen(std::string_view id)
{
    return id.starts_with("exercise-");
}

namespace {
bool isChoiceExerciseScreen(std::string_view id)
{
    return id == "exercise-naming" || id == "exercise-comprehension" || id == "exercise-reading"
        || id == "exercise-functional";
}
} // namespace

void Navigator::showScreen(const std::string& id, ShowOptions options)
{
    // Showing the current screen again adds no entry, so going back does not land on the same
    // screen.
    if (options.resetHistory)
        history_.clear();
    else if (!options.skipHistory && current_ != id)
        history_.push_back(current_);
    current_ = id;
    focusMode_ = isExerciseScreen(id) || id == "baseline-assessment";
    augmentativeMode_ = isChoiceExerciseScreen(id) && accessProfile && accessProfile() == "high-support-augmentative";
    if (onScreenShown)
        onScreenShown(id);
}

void Navigator::goHome()
{
    if (stopSpeech)
        stopSpeech();
    showScreen("dashboard", {.skipHistory = true, .resetHistory = true});
    if (renderDashboard)
        renderDashboard();
}

void Navigator::goBack()
{
    if (history_.empty()) {
        goHome();
        return;
    }
    if (stopSpeech)
        stopSpeech();
    // Copied, since pop_back destroys the entry.
    const std::string previous = history_.back();
    history_.pop_back();
    showScreen(previous, {.skipHistory = true});
    if (previous == "dashboard" && renderDashboard)
        renderDashboard();
}

} // namespace nomeva
