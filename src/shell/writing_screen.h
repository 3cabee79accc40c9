#pragma once

#include "shell/exercise_screen.h"

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace nomeva::shell {

class CaregiverPanelCard;
class MessageLineLabel;
class StimulusPicture;

// The writing exercise: renders the presenter's ItemView and reports each user event.
class WritingScreen : public ExerciseScreen {
    Q_OBJECT
public:
    explicit WritingScreen(QWidget* parent);

    // newItem: a new item (or the screen) has just appeared; the field is emptied and focused.
    void render(const ItemView& view, bool newItem);
    QLineEdit* answerField() const { return answer_; }


private:
    ItemHeaderCard* header_;
    StimulusPicture* picture_;
    CaregiverPanelCard* caregiver_;
    QLineEdit* answer_;
    QPushButton* submit_;
    MessageLineLabel* feedback_;
    MessageLineLabel* cues_;
    QPushButton* cue_;
    QPushButton* skip_;
    QPushButton* next_;
    MessageLineLabel* status_;
    QPushButton* earlyStop_;
};

} // namespace nomeva::shell
