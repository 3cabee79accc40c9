#pragma once
// The frame the exercise screens share, so each screen's file holds only what it shows itself.
#include "engine/item_presenter.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <string>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace nomeva::shell {

class ChoiceWork;
class ItemHeaderCard;

// Every exercise screen, and the baseline observation: the screen's id, its column, "Indietro"
// and "Home" ("{id}-back", "{id}-home"; Escape goes back), the focusable heading, and the user
// events of the screens; each screen raises those its controls offer.
class ExerciseScreen : public QWidget {
    Q_OBJECT
signals:
    void backRequested();
    void homeRequested();
    // What the answer field holds, on Enter or its confirm button.
    void answerSubmitted(const std::string& text);
    // An option by its key; in naming, a symbol of the guided choice.
    void optionTapped(const std::string& key);
    void helpRequested();
    // typed: what the answer field holds, where the screen records it.
    void skipRequested(const std::string& typed);
    void nextRequested();
    void quickPhraseChosen(const std::string& id);
    void earlyStopRequested();
    // The stimulus heard again: the audio button, or functional's repeat.
    void stimulusRequested();

protected:
    ExerciseScreen(const std::string& id, const QString& title, QWidget* parent);
    QVBoxLayout* column() const { return column_; }
    // The item header with the ids "{prefix}-progress", "-item-counter", "-attempt-counter",
    // "-level-badge" and "-stage-banner", added to the column.
    ItemHeaderCard* addItemHeader(const std::string& prefix);
    // Enter in the answer field and its confirm button both hand over what the field holds.
    void connectAnswer(QLineEdit* answer, QPushButton* submit);
    // The screen opens on the answer field and Tab goes on through `after` in order.
    void startAtAnswer(QLineEdit* answer, std::initializer_list<QWidget*> after);

private:
    QVBoxLayout* column_;
};

// The widgets side by side from the left, the free space after them.
QHBoxLayout* leftRow(std::initializer_list<QWidget*> widgets);
// The answer field with its confirm button beside it.
QHBoxLayout* answerRow(QLineEdit* answer, QPushButton* submit);
// "💡 Aiuto" and "Salta ⏭", named without their icons for screen readers.
QPushButton* helpButton(QWidget* parent, const std::string& id);
QPushButton* skipButton(QWidget* parent, const std::string& id);
// The hidden next button; its accessible name drops the trailing arrow.
QPushButton* nextButton(QWidget* parent, const QString& text, const std::string& id);
// The hidden "Chiudi qui la sessione" button the adaptive stop shows.
QPushButton* earlyStopButton(QWidget* parent);

// The choice screens (comprehension, reading, functional): header, level context and instruction
// on top, the screen's own stimulus column on the left and the shared ChoiceWork beside it. A
// screen builds in order: addModeRow (if it shows one), addStimulusColumn, its stimulus, addWork.
class ChoiceScreen : public ExerciseScreen {
    Q_OBJECT
public:
    ChoiceWork* work() const { return work_; }

protected:
    ChoiceScreen(const std::string& type, const QString& title, QWidget* parent);
    // The prompt mode beside the error count.
    void addModeRow(const QString& promptMode);
    // Level context and instruction; returns the stimulus column the screen fills.
    QVBoxLayout* addStimulusColumn(const QString& instruction);
    // The screen's listen or repeat button ("{type}-{stimulusId}-btn"), then the work area and its
    // foot. actionsAfterOptions as in ChoiceWork.
    QPushButton* addWork(const char* stimulusId, const QString& stimulusLabel, const QString& nextLabel,
                         bool actionsAfterOptions);
    // Header, level context and the mode row when there is one.
    void renderFrame(const ItemView& view);

private:
    std::string type_;
    ItemHeaderCard* header_;
    QLabel* levelContext_ = nullptr;
    QLabel* promptMode_ = nullptr;
    QLabel* errorLog_ = nullptr;
    QHBoxLayout* body_ = nullptr;
    QVBoxLayout* stimulus_ = nullptr;
    ChoiceWork* work_ = nullptr;
};

// A stimulus button's label from the view; screen readers get it without the leading icon.
void setStimulusLabel(QPushButton* button, const QString& label);

} // namespace nomeva::shell
