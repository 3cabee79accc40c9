/*
 * Builds the naming screen once and then redraws it from an ItemView on each render() call. The
 * picture and the caregiver card stand beside the feedback, answer and help controls in a
 * scrolling page, while the status line and the early stop button stay fixed below it. Presses
 * leave as signals of the base class, so the meaning of an answer is decided elsewhere. The boards
 * can hold different buttons after a render, so the tab chain is rebuilt once both are drawn and
 * before the focus moves.
 */
#include "shell/naming_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nomeva::shell {

NamingScreen::NamingScreen(QWidget* parent) : ExerciseScreen("exercise-naming", "Denominazione", parent)
{
    QVBoxLayout* outer = column();

    // Below the top the screen scrolls: with both boards of the augmentative path it is taller
    // than a small window, and its controls must keep their size.
    auto* scroll = child<QScrollArea>(this);
    scroll->setObjectName("exercise-naming-scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area itself out of the Tab chain, so Tab goes from control to control.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll, 1);
    QWidget* page = std::make_unique<QWidget>().release();
    scroll->setWidget(page); // the scroll area owns it from here
    auto* column = child<QVBoxLayout>(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    header_ = child<ItemHeaderCard>(page, HeaderIds{"naming-progress", "item-counter", "attempt-counter",
                                                    "naming-level-badge", "naming-stage-banner"});
    column->addWidget(header_);
    levelContext_ = label(page, "", "lead");
    levelContext_->setObjectName("naming-level-context");
    // The view supplies this text, so it is shown literally: a character such as < is not read as
    // markup.
    levelContext_->setTextFormat(Qt::PlainText);
    levelContext_->hide();
    column->addWidget(levelContext_);
    column->addWidget(label(page, "Nomina lo stimolo nel modo più diretto possibile. Se serve, puoi usare un aiuto, "
                                  "scrivere la risposta o saltare l'elemento.",
                            "lead"));

    auto* body = nestedLayout<QHBoxLayout>();
    auto* stimulus = nestedLayout<QVBoxLayout>();
    picture_ = child<StimulusPicture>(page, "target-image", "target-emoji");
    stimulus->addWidget(picture_);
    source_ = child<Chip>(page, "naming-stimulus-source", "Illustrazione guidata");
    field_ = child<Chip>(page, "naming-stimulus-field", "Area non definita");
    stimulus->addWidget(source_);
    stimulus->addWidget(field_);
    // Created under the screen, but it becomes a child of the page when body joins column, since
    // Qt reparents the widgets of a nested layout to the widget of the outer one.
    caregiver_ = child<CaregiverPanelCard>(this, std::string("naming"));
    caregiver_->render(initialCaregiverPanel("naming"));
    stimulus->addWidget(caregiver_);
    stimulus->addStretch(1);
    body->addLayout(stimulus, 1);

    auto* work = nestedLayout<QVBoxLayout>();
    work->addWidget(label(page, "Feedback", "subtitle"));
    feedback_ = child<MessageLineLabel>(page, "target-feedback", "Esito");
    cues_ = child<MessageLineLabel>(page, "cues-area", "Aiuti");
    work->addWidget(feedback_);
    work->addWidget(cues_);
    work->addWidget(label(page, "Azioni", "subtitle"));
    micSlot_ = child<QWidget>(page);
    micSlot_->setObjectName("mic-slot");
    child<QVBoxLayout>(micSlot_)->setContentsMargins(0, 0, 0, 0);
    // Hidden while empty. placeMicButton() shows it, and render() works out its visibility from
    // the number of items in its layout.
    micSlot_->hide();
    work->addWidget(micSlot_);
    supportCopy_ = label(page, "");
    supportCopy_->setObjectName("naming-support-copy");
    supportCopy_->setTextFormat(Qt::PlainText);
    work->addWidget(supportCopy_);

    guidedBoard_ = child<QWidget>(page);
    guidedBoard_->setObjectName("naming-caa-board");
    auto* guided = child<QVBoxLayout>(guidedBoard_);
    guided->setContentsMargins(0, 0, 0, 0);
    guided->addWidget(label(guidedBoard_, "Scelta guidata", "subtitle"));
    guidedCopy_ = label(guidedBoard_, "");
    guidedCopy_->setObjectName("naming-caa-copy");
    guidedCopy_->setTextFormat(Qt::PlainText);
    guided->addWidget(guidedCopy_);
    guidedOptions_ = child<OptionButtons>(guidedBoard_, "naming-caa-options");
    guidedOptions_->setAccessibleName("Scelta guidata");
    guided->addWidget(guidedOptions_);
    guidedBoard_->hide();
    work->addWidget(guidedBoard_);

    answerPanel_ = child<QWidget>(page);
    answerPanel_->setObjectName("manual-answer-panel");
    auto* panel = child<QVBoxLayout>(answerPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    answerLabel_ = label(answerPanel_, "Oppure scrivi la parola");
    answerLabel_->setObjectName("manual-answer-label");
    answer_ = shell::answerField(answerPanel_, "manual-answer-input", "Risposta scritta", "Scrivi la parola qui");
    answerLabel_->setBuddy(answer_);
    submit_ = button(answerPanel_, "Conferma ✓", "submit-answer-btn", true);
    submit_->setAccessibleName("Conferma la risposta");
    panel->addWidget(answerLabel_);
    panel->addLayout(answerRow(answer_, submit_));
    work->addWidget(answerPanel_);

    cue_ = helpButton(page, "cue-btn");
    skip_ = skipButton(page, "skip-btn");
    work->addLayout(leftRow({cue_, skip_}));
    quickBoard_ = child<QuickPhraseBoard>(page, "naming-quick-board", "naming-quick-actions");
    work->addWidget(quickBoard_);
    next_ = nextButton(page, "Prossima ▶", "next-btn");
    work->addWidget(next_);
    // With stretch 1 against 2, the stimulus side gets about a third of the width and this side
    // two thirds, as far as minimum sizes allow.
    body->addLayout(work, 2);
    column->addLayout(body, 1);

    // The status line stays in view under the scrolling part: it answers every action.
    status_ = child<MessageLineLabel>(this, "stt-status", "Stato");
    status_->setText("La via principale è la risposta scritta. La voce resta opzionale e può essere attivata solo se "
                     "utile.");
    outer->addWidget(status_);
    // Goes into the outer layout like the status line, so it does not scroll away; render()
    // decides whether it shows.
    earlyStop_ = earlyStopButton(this);
    outer->addWidget(earlyStop_);

    startAtAnswer(answer_, {submit_, cue_, skip_, next_});

    connectAnswer(answer_, submit_);
    connect(cue_, &QPushButton::clicked, this, &ExerciseScreen::helpRequested);
    // Naming records what the field holds instead of the skip placeholder.
    connect(skip_, &QPushButton::clicked, this, [this] { emit skipRequested(answer_->text().toStdString()); });
    connect(next_, &QPushButton::clicked, this, &ExerciseScreen::nextRequested);
    connect(earlyStop_, &QPushButton::clicked, this, &ExerciseScreen::earlyStopRequested);
    connect(quickBoard_, &QuickPhraseBoard::chosen, this, &ExerciseScreen::quickPhraseChosen);
    connect(guidedOptions_, &OptionButtons::tapped, this, &ExerciseScreen::optionTapped);
}

void NamingScreen::placeMicButton(QWidget* button)
{
    // The layout makes the button a child of the slot. micButton_ has to be set before orderTabs()
    // runs, because a null button is left out of the chain.
    micSlot_->layout()->addWidget(button);
    micButton_ = button;
    micSlot_->show();
    orderTabs();
}

void NamingScreen::orderTabs()
{
    QList<QWidget*> chain;
    if (micButton_)
        chain << micButton_;
    for (auto* b : guidedOptions_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        chain << b;
    chain << answer_ << submit_ << cue_ << skip_;
    // This search goes through nested children too, unlike the one for the guided options, and
    // takes in just the buttons that carry a value property.
    for (auto* b : quickBoard_->findChildren<QPushButton*>())
        if (!b->property("value").isNull())
            chain << b;
    chain << next_ << earlyStop_;
    // Links neighbours in pairs. With no microphone and no guided options, the first link is
    // answer_ to submit_ and the next submit_ to cue_.
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// Tells render() whether closing the item may move the focus to next_. The help button and the
// quick phrases do not count, so the focus is not pulled away from a user who is on one of them. A
// null micButton_ cannot match by accident, because a null focus has already returned true.
bool NamingScreen::focusOnAnswerControls() const
{
    const QWidget* focus = QApplication::focusWidget();
    // A guided symbol is disabled once it closes the item, which drops the focus.
    return !focus || focus == answer_ || focus == submit_ || focus == skip_
        || focus == micButton_ || guidedBoard_->isAncestorOf(focus);
}

void NamingScreen::render(const ItemView& view, bool newItem)
{
    const ItemHeader& h = view.header;
    header_->render(view);
    levelContext_->setText(qs(h.levelContext));
    levelContext_->setVisible(!h.levelContext.empty());
    picture_->render(h);
    caregiver_->render(view.caregiver);
    source_->render(h.stimulusSource, h.stimulusSourceVariant);
    field_->render(h.stimulusField);
    feedback_->render(view.feedback);
    cues_->render(view.cueArea);
    supportCopy_->setText(qs(h.supportCopy));
    // Qt does not re-evaluate style sheet rules when a property changes, so the panel has to be
    // repolished after this.
    answerPanel_->setProperty("state", h.augmentativePanel ? "augmentative-manual" : "");
    repolish(answerPanel_);
    answerLabel_->setText(qs(h.answerLabel));
    answerLabel_->setVisible(!h.augmentativePanel);
    answer_->setPlaceholderText(qs(h.answerPlaceholder));
    answer_->setEnabled(view.answerEnabled);
    // The field may stay enabled on a closed item, but the button may not: answerEnabled and
    // itemClosed both true leave it disabled.
    submit_->setEnabled(view.answerEnabled && !view.itemClosed);
    skip_->setEnabled(view.skipEnabled);
    quickBoard_->render(view.quickPhrases);
    // An empty option list hides the whole board, its heading and copy included.
    const bool guided = !view.guidedOptions.empty();
    guidedCopy_->setText(qs(h.guidedCopy));
    guidedOptions_->render(view.guidedOptions, view.optionsEnabled);
    guidedBoard_->setVisible(guided);
    // Has to follow the rendering of both boards, so that the links go through their current
    // buttons.
    orderTabs();
    next_->setText(qs(view.nextLabel));
    next_->setAccessibleName(qs(view.nextLabel));
    next_->setVisible(view.nextVisible);
    status_->render(view.status);
    earlyStop_->setVisible(view.adaptiveStopVisible);
    micSlot_->setVisible(micSlot_->layout()->count() > 0);
    // Typed text survives an ordinary render and is cleared just for a new item. That case also
    // wins over a visible next button, so the focus starts in the answer field. The isVisible()
    // test below keeps a screen that is not shown from moving the focus.
    if (newItem) {
        answer_->clear();
        answer_->setFocus(Qt::OtherFocusReason);
    } else if (view.nextVisible && isVisible() && focusOnAnswerControls()) {
        // The item is closed: the next step is where Enter should lead.
        next_->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace nomeva::shell
