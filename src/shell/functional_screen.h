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

// The functional exercise: an everyday scenario and the sentences to choose from.
class FunctionalScreen : public QWidget {
    Q_OBJECT
public:
    explicit FunctionalScreen(QWidget* parent);

    void render(const ItemView& view, bool newItem);
    ChoiceWork* work() const { return work_; }

    std::function<void()> onRepeat;
    std::function<void()> onBack;
    std::function<void()> onHome;

private:
    ItemHeaderCard* header_;
    QLabel* levelContext_;
    QLabel* title_;
    QLabel* context_;
    QLabel* question_;
    Chip* module_;
    Chip* field_;
    CaregiverPanelCard* caregiver_;
    QLabel* medication_;
    QPushButton* repeat_;
    ChoiceWork* work_;
};

} // namespace nomeva::shell
