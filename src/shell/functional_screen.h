#pragma once

#include "shell/exercise_screen.h"

#include <functional>

class QLabel;
class QPushButton;

namespace nomeva::shell {

class CaregiverPanelCard;
class Chip;

// The functional exercise: an everyday scenario and the sentences to choose from.
class FunctionalScreen : public ChoiceScreen {
    Q_OBJECT
public:
    explicit FunctionalScreen(QWidget* parent);

    void render(const ItemView& view, bool newItem);

private:
    QLabel* title_;
    QLabel* context_;
    QLabel* question_;
    Chip* module_;
    Chip* field_;
    CaregiverPanelCard* caregiver_;
    QLabel* medication_;
    QPushButton* repeat_;
};

} // namespace nomeva::shell
