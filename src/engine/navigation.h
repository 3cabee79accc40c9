#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

struct ShowOptions {
    bool skipHistory = false;
    bool resetHistory = false;
};

// Which screen is shown, the history behind it, and the two page flags.
class Navigator {
public:
    void showScreen(const std::string& id, ShowOptions options = {});
    void goHome();
    void goBack();

    const std::string& currentScreen() const { return current_; }
    const std::vector<std::string>& history() const { return history_; }
    bool focusMode() const { return focusMode_; }
    bool augmentativeMode() const { return augmentativeMode_; }

    // Hooks the window fills in.
    std::function<void()> stopSpeech;          // speech output and read-along highlighting
    std::function<void()> renderDashboard;     // fresh statistics on the home screen
    std::function<std::string()> accessProfile; // in force: the session's, else the profile's
    std::function<void(const std::string&)> onScreenShown;

private:
    std::string current_ = "dashboard";
    std::vector<std::string> history_;
    bool focusMode_ = false;
    bool augmentativeMode_ = false;
};

bool isExerciseScreen(std::string_view id);

} // namespace nomeva
