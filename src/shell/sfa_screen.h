/*
 * Declares the screen that walks through the features of a word and then asks for it. The owner
 * calls render() with the current state and listens to the signals, since the screen does not
 * advance on its own.
 */
#pragma once

#include "shell/exercise_screen.h"

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nomeva::shell {

class CaregiverPanelCard;
class ItemHeaderCard;
class MessageLineLabel;
class StimulusPicture;

// Semantic feature analysis: six features revealed one at a time, then the word.
class SfaScreen : public ExerciseScreen {
    Q_OBJECT
public:
    explicit SfaScreen(QWidget* parent);

    void render(const ItemView& view, bool newItem);
    // Returns the screen's own input field; the caller must not delete it.
    QLineEdit* answerField() const { return answer_; }

signals:
    void revealRequested();
    void nextFeatureRequested();


private:
    ItemHeaderCard* header_;
    QLabel* medication_;
    StimulusPicture* picture_;
    CaregiverPanelCard* caregiver_;
    QLabel* dimensionLabel_;
    QLabel* dimensionPrompt_;
    QWidget* cardList_;
    // Filled once in the constructor; the index matches the card's position in the view.
    std::vector<QLabel*> cards_;
    QPushButton* reveal_;
    QPushButton* nextFeature_;
    QWidget* answerPhase_;
    QLineEdit* answer_;
    QPushButton* submit_;
    MessageLineLabel* feedback_;
    MessageLineLabel* status_;
    QPushButton* skip_;
    QPushButton* next_;
    QPushButton* earlyStop_;
};

} // namespace nomeva::shell
