/*
 * Lays out the picture-to-word writing exercise and keeps it in step with the presenter's view.
 * The constructor builds the widgets once and turns button clicks into the base screen's signals;
 * it decides nothing about the answer. render then copies each new ItemView into those same
 * widgets, and finally settles where the keyboard focus belongs.
 */
#include "shell/writing_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nomeva::shell {

WritingScreen::WritingScreen(QWidget* parent) : ExerciseScreen("exercise-writing", "Scrittura", parent)
{
    QVBoxLayout* column = this->column();
    header_ = addItemHeader("writing");
    auto* context = label(this, "Guarda lo stimolo e scrivi la parola corrispondente.", "lead");
    context->setObjectName("writing-level-context");
    column->addWidget(context);

    // Widgets are created with the screen as parent, while the nested layouts only arrange them.
    // The stimulus column gets one part of the width and the work column two.
    auto* body = nestedLayout<QHBoxLayout>();
    auto* stimulus = nestedLayout<QVBoxLayout>();
    picture_ = child<StimulusPicture>(this, "writing-target-image", "writing-target-emoji");
    stimulus->addWidget(picture_);
    stimulus->addWidget(child<Chip>(this, "writing-stimulus-source", "Stimolo visivo"));
    stimulus->addWidget(child<Chip>(this, "writing-stimulus-field", "Area non definita"));
    caregiver_ = child<CaregiverPanelCard>(this, std::string("writing"));
    // Gives the panel a starting state before the first ItemView arrives.
    caregiver_->render(initialCaregiverPanel("writing"));
    stimulus->addWidget(caregiver_);
    stimulus->addStretch(1);
    body->addLayout(stimulus, 1);

    auto* work = nestedLayout<QVBoxLayout>();
    work->addWidget(label(this, "Risposta", "subtitle"));
    auto* prompt = label(this, "Scrivi la parola che vedi");
    answer_ = shell::answerField(this, "writing-answer-input", "Parola scritta", "Scrivi qui la parola");
    // The buddy ties the visible prompt to the field, which assistive technology can use as its
    // label.
    prompt->setBuddy(answer_);
    submit_ = button(this, "Conferma", "writing-submit-btn", true);
    submit_->setAccessibleName("Conferma la parola");
    work->addWidget(prompt);
    work->addLayout(answerRow(answer_, submit_));
    feedback_ = child<MessageLineLabel>(this, "writing-feedback", "Esito");
    cues_ = child<MessageLineLabel>(this, "writing-cues", "Aiuti");
    work->addWidget(feedback_);
    work->addWidget(cues_);
    cue_ = helpButton(this, "writing-cue-btn");
    skip_ = skipButton(this, "writing-skip-btn");
    work->addLayout(leftRow({cue_, skip_}));
    next_ = nextButton(this, "Prossima ▶", "writing-next-btn");
    work->addWidget(next_);
    body->addLayout(work, 2);
    column->addLayout(body, 1);

    status_ = child<MessageLineLabel>(this, "writing-status", "Stato");
    column->addWidget(status_);
    earlyStop_ = earlyStopButton(this);
    column->addWidget(earlyStop_);

    startAtAnswer(answer_, {submit_, cue_, skip_, next_});

    connectAnswer(answer_, submit_);
    connect(cue_, &QPushButton::clicked, this, &ExerciseScreen::helpRequested);
    // The signal takes an argument that a click cannot supply, so a default-constructed one is
    // sent.
    connect(skip_, &QPushButton::clicked, this, [this] { emit skipRequested({}); });
    connect(next_, &QPushButton::clicked, this, &ExerciseScreen::nextRequested);
    connect(earlyStop_, &QPushButton::clicked, this, &ExerciseScreen::earlyStopRequested);
}

// Can be called repeatedly for the same item: with newItem false the typed text is left alone, so
// an update after a hint or an answer does not erase it.
void WritingScreen::render(const ItemView& view, bool newItem)
{
    header_->render(view);
    picture_->render(view.header);
    caregiver_->render(view.caregiver);
    answer_->setPlaceholderText(qs(view.header.answerPlaceholder));
    // Must come before the focus change at the end, because a disabled field cannot take the
    // focus.
    answer_->setEnabled(view.answerEnabled);
    // A closed item blocks confirming even when the view still leaves the field enabled.
    submit_->setEnabled(view.answerEnabled && !view.itemClosed);
    feedback_->render(view.feedback);
    cues_->render(view.cueArea);
    skip_->setEnabled(view.skipEnabled);
    next_->setText(qs(view.nextLabel));
    // The accessible name follows the visible text, so a screen reader announces the same action
    // that is shown.
    next_->setAccessibleName(qs(view.nextLabel));
    next_->setVisible(view.nextVisible);
    status_->render(view.status);
    earlyStop_->setVisible(view.adaptiveStopVisible);
    // A new item takes precedence over the next button: the field gets the focus even if that
    // button is visible.
    if (newItem) {
        answer_->clear();
        answer_->setFocus(Qt::OtherFocusReason);
    } else if (view.nextVisible && (answer_->hasFocus() || submit_->hasFocus() || skip_->hasFocus())) {
        // Lets the keyboard user go on with one key press. Focus resting elsewhere, for example on
        // the help button, is not pulled away.
        next_->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace nomeva::shell
