#pragma once

#include "shell/exercise_screen.h"

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nomeva::shell {

class CaregiverPanelCard;
class Chip;
class OptionButtons;
class ItemHeaderCard;
class MessageLineLabel;
class QuickPhraseBoard;
class StimulusPicture;

// The naming exercise: renders the presenter's ItemView and reports each user event.
class NamingScreen : public ExerciseScreen {
    Q_OBJECT
public:
    explicit NamingScreen(QWidget* parent);

    // newItem: a new item (or the screen) has just appeared, so the answer field is emptied and
    // takes the focus.
    void render(const ItemView& view, bool newItem);
    QLineEdit* answerField() const { return answer_; }
    // Where the microphone button goes; empty (and hidden) until one is placed in it.
    QWidget* micSlot() const { return micSlot_; }
    // Puts the microphone button in its slot, in the keyboard order of the screen.
    void placeMicButton(QWidget* button);


private:
    // Tab follows the reading order, also through the buttons the boards build per item.
    void orderTabs();
    bool focusOnAnswerControls() const;

    ItemHeaderCard* header_;
    QLabel* levelContext_;
    StimulusPicture* picture_;
    CaregiverPanelCard* caregiver_;
    Chip* source_;
    Chip* field_;
    MessageLineLabel* feedback_;
    MessageLineLabel* cues_;
    QWidget* micSlot_;
    QWidget* micButton_ = nullptr;
    QLabel* supportCopy_;
    QWidget* guidedBoard_;
    QLabel* guidedCopy_;
    OptionButtons* guidedOptions_;
    QWidget* answerPanel_;
    QLabel* answerLabel_;
    QLineEdit* answer_;
    QPushButton* submit_;
    QPushButton* cue_;
    QPushButton* skip_;
    QuickPhraseBoard* quickBoard_;
    QPushButton* next_;
    MessageLineLabel* status_;
    QPushButton* earlyStop_;
};

} // namespace nomeva::shell
