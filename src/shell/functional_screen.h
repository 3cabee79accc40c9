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
class ItemHeaderCard;
class MessageLineLabel;
class OptionButtons;
class QuickPhraseBoard;

// The functional exercise: an everyday scenario and the sentences to choose from.
class FunctionalScreen : public QWidget {
    Q_OBJECT
public:
    explicit FunctionalScreen(QWidget* parent);

    void render(const ItemView& view, bool newItem);
    OptionButtons* options() const { return options_; }

    std::function<void(const std::string&)> onTap;
    std::function<void()> onRepeat;
    std::function<void()> onHelp;
    std::function<void()> onSkip;
    std::function<void()> onNext;
    std::function<void(const std::string&)> onQuickPhrase;
    std::function<void()> onEarlyStop;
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
    MessageLineLabel* feedback_;
    MessageLineLabel* cues_;
    OptionButtons* options_;
    QPushButton* repeat_;
    QPushButton* cue_;
    QPushButton* skip_;
    QuickPhraseBoard* quickBoard_;
    QPushButton* next_;
    MessageLineLabel* status_;
    QPushButton* earlyStop_;
};

} // namespace nomeva::shell
