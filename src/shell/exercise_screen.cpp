/*
 * Builds the frame and controls that the exercise screens have in common and passes the user's
 * actions on as signals. The ExerciseScreen constructor puts navigation and heading into one
 * column, and later calls append to it, so the order of calls is the order on screen. ChoiceScreen
 * adds a two-part body in steps: addStimulusColumn creates the layouts, the subclass fills the
 * returned one, and addWork puts both halves in place and connects the work area. From then on
 * renderFrame copies an ItemView into the labels.
 */
#include "shell/exercise_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/nav_row.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nomeva::shell {

ExerciseScreen::ExerciseScreen(const std::string& id, const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(qs(id));
    column_ = child<QVBoxLayout>(this);
    column_->setContentsMargins(24, 16, 24, 16);
    column_->setSpacing(10);

    const auto [back, home] = addNavRow(this, column_, id + "-back", id + "-home");

    auto* heading = label(this, title, "title");
    makeFocusableHeading(heading);
    prepareScreen(this, heading->text());
    column_->addWidget(heading);

    bindBackKey(this, back);
    connect(back, &QPushButton::clicked, this, &ExerciseScreen::backRequested);
    connect(home, &QPushButton::clicked, this, &ExerciseScreen::homeRequested);
}

ItemHeaderCard* ExerciseScreen::addItemHeader(const std::string& prefix)
{
    // The c_str() pointers passed below point into this array and dangle once the method returns.
    const std::string ids[] = {prefix + "-progress", prefix + "-item-counter", prefix + "-attempt-counter",
                               prefix + "-level-badge", prefix + "-stage-banner"};
    auto* header = child<ItemHeaderCard>(
        this, HeaderIds{ids[0].c_str(), ids[1].c_str(), ids[2].c_str(), ids[3].c_str(), ids[4].c_str()});
    column_->addWidget(header);
    return header;
}

void ExerciseScreen::connectAnswer(QLineEdit* answer, QPushButton* submit)
{
    // The field is read when the event fires, not when it is connected, so both routes send the
    // current text, untrimmed and possibly empty.
    const auto send = [this, answer] { emit answerSubmitted(answer->text().toStdString()); };
    connect(answer, &QLineEdit::returnPressed, this, send);
    connect(submit, &QPushButton::clicked, this, send);
}

void ExerciseScreen::startAtAnswer(QLineEdit* answer, std::initializer_list<QWidget*> after)
{
    // Links neighbours in pairs: with `after` = {a, b} the calls are (answer, a) and (a, b). An
    // empty list changes no tab order and still sets the entry.
    QWidget* previous = answer;
    for (QWidget* w : after) {
        setTabOrder(previous, w);
        previous = w;
    }
    setScreenEntry(this, answer);
}

QHBoxLayout* leftRow(std::initializer_list<QWidget*> widgets)
{
    auto* row = nestedLayout<QHBoxLayout>();
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch(1);
    return row;
}

QHBoxLayout* answerRow(QLineEdit* answer, QPushButton* submit)
{
    auto* row = nestedLayout<QHBoxLayout>();
    row->addWidget(answer, 1);
    row->addWidget(submit);
    return row;
}

QPushButton* helpButton(QWidget* parent, const std::string& id)
{
    auto* help = button(parent, "💡 Aiuto", id.c_str());
    help->setAccessibleName("Aiuto");
    return help;
}

QPushButton* skipButton(QWidget* parent, const std::string& id)
{
    auto* skip = button(parent, "Salta ⏭", id.c_str());
    skip->setAccessibleName("Salta");
    return skip;
}

QPushButton* nextButton(QWidget* parent, const QString& text, const std::string& id)
{
    auto* next = button(parent, text, id.c_str(), true);
    // Drops two UTF-16 units, the space and the arrow: "Prossimo ▶" has 10 and leaves "Prossimo".
    // A label without such an ending would lose two letters of its text.
    next->setAccessibleName(text.left(text.size() - 2));
    next->hide();
    return next;
}

QPushButton* earlyStopButton(QWidget* parent)
{
    auto* stop = button(parent, "Chiudi qui la sessione", "adaptive-stop-btn");
    stop->hide();
    return stop;
}

// Creating header_ in the initializer list works because the base constructor has already set
// column_. It also puts the header directly under the heading.
ChoiceScreen::ChoiceScreen(const std::string& type, const QString& title, QWidget* parent)
    : ExerciseScreen("exercise-" + type, title, parent), type_(type), header_(addItemHeader(type))
{
}

// Optional, and called before addStimulusColumn if the row is to stand above the level context. A
// null promptMode_ later tells renderFrame that the screen has no such row.
void ChoiceScreen::addModeRow(const QString& promptMode)
{
    promptMode_ = plainLabel(this, (type_ + "-prompt-mode").c_str(), promptMode);
    errorLog_ = plainLabel(this, (type_ + "-error-log").c_str(), "Errori: 0");
    column()->addLayout(leftRow({promptMode_, errorLog_}));
}

QVBoxLayout* ChoiceScreen::addStimulusColumn(const QString& instruction)
{
    levelContext_ = plainLabel(this, (type_ + "-level-context").c_str());
    levelContext_->setProperty("role", "lead");
    column()->addWidget(levelContext_);
    column()->addWidget(plainLabel(this, "", instruction));
    // Neither layout is in the column yet; addWork attaches them once the screen has filled the
    // stimulus side.
    body_ = nestedLayout<QHBoxLayout>();
    stimulus_ = nestedLayout<QVBoxLayout>();
    return stimulus_;
}

QPushButton* ChoiceScreen::addWork(const char* stimulusId, const QString& stimulusLabel, const QString& nextLabel,
                                   bool actionsAfterOptions)
{
    // Takes the spare height so that the screen's widgets stay at the top. A widget added to the
    // stimulus column after this would land below the gap.
    stimulus_->addStretch(1);
    body_->addLayout(stimulus_, 1);
    auto* stimulusButton = button(this, stimulusLabel, (type_ + "-" + stimulusId + "-btn").c_str());
    // Repeats the text given to button() because this call also sets the accessible name without
    // the icon.
    setStimulusLabel(stimulusButton, stimulusLabel);
    work_ = child<ChoiceWork>(this, type_, nextLabel, stimulusButton, actionsAfterOptions);
    connect(work_, &ChoiceWork::optionTapped, this, &ExerciseScreen::optionTapped);
    connect(work_, &ChoiceWork::helpRequested, this, &ExerciseScreen::helpRequested);
    // These screens have no answer field, so a skip carries an empty string.
    connect(work_, &ChoiceWork::skipRequested, this, [this] { emit skipRequested({}); });
    connect(work_, &ChoiceWork::nextRequested, this, &ExerciseScreen::nextRequested);
    connect(work_, &ChoiceWork::quickPhraseChosen, this, &ExerciseScreen::quickPhraseChosen);
    connect(work_, &ChoiceWork::earlyStopRequested, this, &ExerciseScreen::earlyStopRequested);
    connect(stimulusButton, &QPushButton::clicked, this, &ExerciseScreen::stimulusRequested);
    // Stretch 2 against the stimulus column's 1: of 900 free pixels about 600 go to the work area,
    // as far as size limits allow.
    body_->addWidget(work_, 2);
    column()->addLayout(body_, 1);
    column()->addWidget(work_->foot());
    return stimulusButton;
}

void ChoiceScreen::renderFrame(const ItemView& view)
{
    // levelContext_ is used without a null check, so addStimulusColumn must have run before the
    // first render.
    header_->render(view);
    levelContext_->setText(qs(view.header.levelContext));
    if (promptMode_) {
        promptMode_->setText(qs(view.prompt.label));
        errorLog_->setText(qs(view.errorLog));
    }
}

void setStimulusLabel(QPushButton* button, const QString& label)
{
    button->setText(label);
    // In "🔁 Ripeti scenario" the icon alone takes two UTF-16 units and trimmed() removes the
    // space. A one-unit icon goes together with its space. A label without an icon would lose its
    // first two letters.
    button->setAccessibleName(label.mid(2).trimmed());
}

} // namespace nomeva::shell
