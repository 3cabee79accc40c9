#pragma once

#include "engine/item_presenter.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace nomeva::shell {

class CaregiverPanelCard;
class Chip;
class ChoiceWork;
class ItemHeaderCard;

// The comprehension exercise: a spoken or written stimulus and the pictures to choose from.
class ComprehensionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ComprehensionScreen(QWidget* parent);

    // newItem: a new item has just appeared, so the first option takes the focus.
    void render(const ItemView& view, bool newItem);
    ChoiceWork* work() const { return work_; }

    std::function<void()> onAudio;
    std::function<void()> onBack;
    std::function<void()> onHome;

private:
    ItemHeaderCard* header_;
    QLabel* levelContext_;
    QLabel* promptMode_;
    QLabel* errorLog_;
    QLabel* target_;
    Chip* stimulusMode_;
    Chip* stimulusField_;
    CaregiverPanelCard* caregiver_;
    ChoiceWork* work_;
};

} // namespace nomeva::shell
