#pragma once

#include "shell/exercise_screen.h"

#include <functional>

class QLabel;

namespace nomeva::shell {

class CaregiverPanelCard;
class Chip;

// The comprehension exercise: a spoken or written stimulus and the pictures to choose from.
class ComprehensionScreen : public ChoiceScreen {
    Q_OBJECT
public:
    explicit ComprehensionScreen(QWidget* parent);

    // newItem: a new item has just appeared, so the first option takes the focus.
    void render(const ItemView& view, bool newItem);

private:
    QLabel* target_;
    Chip* stimulusMode_;
    Chip* stimulusField_;
    CaregiverPanelCard* caregiver_;
};

} // namespace nomeva::shell
