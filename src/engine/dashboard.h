#pragma once

#include "common/clock.h"
#include "common/json.h"
#include "content/board.h"
#include "engine/current_profile.h"
#include "engine/practice_weeks.h"
#include "engine/toast.h"
#include "engine/voice_switch.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// One start card of the home screen, in card order.
struct DashboardCard {
    std::string type;
    std::string cardClass; // "naming-card"
    std::string emoji;
    std::string sceneTag;
    std::string kicker;
    std::string title;
    std::string description;
    std::string summaryId; // "card-summary-naming"
    std::string action;
};

// The six cards with their default kickers, in the order they are shown.
const std::vector<DashboardCard>& dashboardCards();

struct DashboardChip {
    std::string text;
    bool recommended = false;
    bool latest = false;
    std::string band; // severity chips only
};

struct DiaryEntry {
    std::string tag;
    std::string count;
    std::string mark;       // "↓", "↑", "•", "="
    std::string trendClass; // "diary-trend-better", ...
    std::string trendLabel; // tooltip
    bool placeholder = false; // the one entry shown while the diary is empty
};

// Everything the home screen shows. Texts are keyed by the id of the element that shows them.
struct DashboardView {
    std::map<std::string, std::string, std::less<>> texts;
    // The text for an element id, empty when there is none.
    const std::string& text(std::string_view id) const;

    bool firstRun = true;
    bool firstBaselineVisible = false;
    bool reassessmentVisible = false;
    bool detailsOpen = false;
    // The section the menu asked to show (`section-progressi`, ...), empty when none.
    std::string scrollTarget;
    VoiceSwitchView voice;

    std::string startType = "naming"; // carried by start-recommended-btn
    std::vector<DashboardCard> cards;

    int weeklySessionPercent = 0;
    int weeklyMinutePercent = 0;
    int activeDays = 0; // dots marked active, 0..7
    int dosagePercent = 0;

    std::vector<DashboardChip> modulePathChips;
    std::vector<DashboardChip> severityChips;
    std::vector<DashboardChip> moduleChips;
    std::vector<DashboardChip> milestoneChips;
    std::vector<DiaryEntry> diary;
    std::vector<std::string> caregiverTips;

    bool quickPanelVisible = false;
    std::vector<QuickPhrase> quickPhrases;

    int planSessions = 4;
    int planMinutes = 20;

    PracticeWeeks weeks;
    std::string weeksText; // the chart for screen readers
};

inline constexpr const char* kWeeklyGoalField = "weeklyGoalSessions";
inline constexpr const char* kSessionMinutesField = "preferredSessionMinutes";

// The home screen: filled from one set of dashboard statistics and the profile in memory.
class DashboardPresenter {
public:
    DashboardPresenter(CurrentProfile& profile, const Clock& clock, Toast& toast);

    // Where the figures come from. A source that throws leaves the screen as it was.
    std::function<Json()> fetchStats;
    std::function<std::shared_ptr<const Json>()> fetchSessions;

    // What the screen hands on.
    std::function<void(const std::string& type)> onStartExercise;
    std::function<void()> onStartBaseline;
    std::function<void()> onPrintCaregiverGuide;
    std::function<void(const std::string& text)> speak;
    std::function<void()> onChanged;

    // Fetches the statistics and fills the screen; false when they could not be read.
    bool renderDashboard();
    // Fills the screen from statistics already at hand.
    void render(const Json& stats);

    void startRecommended();
    void startCard(const std::string& type);
    void startFirstBaseline();
    void startReassessment();
    void toggleDetails();
    // The menu's way in: the area opened on one of its sections.
    void openSection(const std::string& sectionId);
    // field is weeklyGoalSessions or preferredSessionMinutes; step as on the button.
    void adjustPlan(const std::string& field, int step);
    void tapQuickPhrase(const std::string& id);
    void printCaregiverGuide();
    // The voice input switch of the profile card.
    void toggleVoice();

    const DashboardView& view() const { return view_; }

private:
    void changed();

    CurrentProfile& profile_;
    const Clock& clock_;
    Toast& toast_;
    DashboardView view_;
    Json lastStats_ = Json::object();
};

// The label of the start button for a type: "Inizia da Routine".
std::string startButtonLabel(std::string_view type);

// The value a stepper press leads to, or nothing when the press changes nothing. A stored
// value out of range is brought into range first, and a press never moves it the other way.
std::optional<int> steppedPlanValue(std::string_view field, int shown, int step);

} // namespace nomeva
