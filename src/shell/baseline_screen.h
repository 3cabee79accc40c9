#pragma once

#include "common/random.h"
#include "engine/baseline_assessment.h"
#include "engine/navigation.h"
#include "engine/toast.h"
#include "shell/exercise_screen.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace nomeva::shell {

class Chip;
struct EventFailure;
class MessageLineLabel;
class StimulusPicture;

// The guided baseline observation: renders the presenter's view and reports each user event.
class BaselineScreen : public ExerciseScreen {
    Q_OBJECT
public:
    explicit BaselineScreen(QWidget* parent);
    // newItem: a new item has just appeared, so its first option takes the focus.
    void render(const BaselineView& view, bool newItem);
    // The option buttons in their shown order.
    const std::vector<QPushButton*>& optionButtons() const { return buttons_; }


private:
    QProgressBar* progress_;
    QLabel* step_;
    QLabel* attempt_;
    Chip* type_;
    Chip* statusChip_;
    StimulusPicture* picture_;
    QLabel* text_;
    Chip* stimulusChip_;
    Chip* title_;
    MessageLineLabel* question_;
    MessageLineLabel* cues_;
    QWidget* options_;
    std::vector<QPushButton*> buttons_;
    std::vector<std::string> shownIds_;
    QPushButton* aid_;
    QPushButton* skip_;
    QPushButton* next_;
    MessageLineLabel* status_;
};

// Runs the baseline observation in the window: started from the dashboard's banners, back home
// once the profile is saved.
class BaselineFlow : public QObject {
    Q_OBJECT
public:
    BaselineFlow(CurrentProfile& profile, const Clock& clock, Navigator& navigator, Toast& toast, QWidget* stack,
                 const std::function<void(const std::string&, QWidget*)>& addScreen,
                 std::unique_ptr<Random> random = nullptr);
    ~BaselineFlow() override;

    void start();
    BaselinePresenter& presenter() { return presenter_; }
    BaselineScreen* screen() const { return screen_; }

private:
    void run(const std::function<void()>& event);
    void showFailure(const EventFailure& failure);
    void render(bool newItem);

    Navigator& navigator_;
    Toast& toast_;
    std::unique_ptr<Random> random_;
    BaselinePresenter presenter_;
    BaselineScreen* screen_;
};

} // namespace nomeva::shell
