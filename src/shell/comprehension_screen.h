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

// The comprehension exercise: a spoken or written stimulus and the pictures to choose from.
class ComprehensionScreen : public QWidget {
    Q_OBJECT
public:
    explicit ComprehensionScreen(QWidget* parent);

    // newItem: a new item has just appeared, so the first option takes the focus.
    void render(const ItemView& view, bool newItem);
    OptionButtons* options() const { return options_; }

    std::function<void(const std::string&)> onTap;
    std::function<void()> onAudio;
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
    QLabel* promptMode_;
    QLabel* errorLog_;
    QLabel* target_;
    Chip* stimulusMode_;
    Chip* stimulusField_;
    CaregiverPanelCard* caregiver_;
    MessageLineLabel* feedback_;
    MessageLineLabel* cues_;
    QPushButton* audio_;
    QPushButton* cue_;
    OptionButtons* options_;
    QPushButton* skip_;
    QuickPhraseBoard* quickBoard_;
    QPushButton* next_;
    MessageLineLabel* status_;
    QPushButton* earlyStop_;
};

} // namespace nomeva::shell
