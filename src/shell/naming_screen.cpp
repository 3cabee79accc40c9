#include "shell/naming_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace nomeva::shell {

NamingScreen::NamingScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName("exercise-naming");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);

    const auto [back, home] = addExerciseTop(this, column, "naming", "Denominazione");
    header_ = child<ItemHeaderCard>(this, HeaderIds{"naming-progress", "item-counter", "attempt-counter",
                                                    "naming-level-badge", "naming-stage-banner"});
    column->addWidget(header_);
    auto* context = label(this, "", "lead");
    context->setObjectName("naming-level-context");
    context->hide();
    column->addWidget(context);
    column->addWidget(label(this, "Nomina lo stimolo nel modo più diretto possibile. Se serve, puoi usare un aiuto, "
                                  "scrivere la risposta o saltare l'elemento.",
                            "lead"));

    auto* body = nestedLayout<QHBoxLayout>();
    auto* stimulus = nestedLayout<QVBoxLayout>();
    picture_ = child<StimulusPicture>(this, "target-image", "target-emoji");
    stimulus->addWidget(picture_);
    source_ = child<Chip>(this, "naming-stimulus-source", "Illustrazione guidata");
    field_ = child<Chip>(this, "naming-stimulus-field", "Area non definita");
    stimulus->addWidget(source_);
    stimulus->addWidget(field_);
    caregiver_ = child<CaregiverPanelCard>(this, std::string("naming"));
    caregiver_->render(initialCaregiverPanel("naming"));
    stimulus->addWidget(caregiver_);
    stimulus->addStretch(1);
    body->addLayout(stimulus, 1);

    auto* work = nestedLayout<QVBoxLayout>();
    work->addWidget(label(this, "Feedback", "subtitle"));
    feedback_ = child<MessageLineLabel>(this, "target-feedback", "Esito");
    cues_ = child<MessageLineLabel>(this, "cues-area", "Aiuti");
    work->addWidget(feedback_);
    work->addWidget(cues_);
    work->addWidget(label(this, "Azioni", "subtitle"));
    micSlot_ = child<QWidget>(this);
    micSlot_->setObjectName("mic-slot");
    child<QVBoxLayout>(micSlot_)->setContentsMargins(0, 0, 0, 0);
    micSlot_->hide();
    work->addWidget(micSlot_);
    supportCopy_ = label(this, "");
    supportCopy_->setObjectName("naming-support-copy");
    supportCopy_->setTextFormat(Qt::PlainText);
    work->addWidget(supportCopy_);

    answerPanel_ = child<QWidget>(this);
    answerPanel_->setObjectName("manual-answer-panel");
    auto* panel = child<QVBoxLayout>(answerPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    answerLabel_ = label(answerPanel_, "Oppure scrivi la parola");
    answerLabel_->setObjectName("manual-answer-label");
    answer_ = shell::answerField(answerPanel_, "manual-answer-input", "Risposta scritta", "Scrivi la parola qui");
    answerLabel_->setBuddy(answer_);
    submit_ = button(answerPanel_, "Conferma ✓", "submit-answer-btn", true);
    submit_->setAccessibleName("Conferma la risposta");
    auto* answerRow = nestedLayout<QHBoxLayout>();
    answerRow->addWidget(answer_, 1);
    answerRow->addWidget(submit_);
    panel->addWidget(answerLabel_);
    panel->addLayout(answerRow);
    work->addWidget(answerPanel_);

    auto* actions = nestedLayout<QHBoxLayout>();
    cue_ = button(this, "💡 Aiuto", "cue-btn");
    cue_->setAccessibleName("Aiuto");
    skip_ = button(this, "Salta ⏭", "skip-btn");
    skip_->setAccessibleName("Salta");
    actions->addWidget(cue_);
    actions->addWidget(skip_);
    actions->addStretch(1);
    work->addLayout(actions);
    quickBoard_ = child<QuickPhraseBoard>(this, "naming-quick-board", "naming-quick-actions");
    work->addWidget(quickBoard_);
    next_ = button(this, "Prossima ▶", "next-btn", true);
    next_->setAccessibleName("Prossima");
    next_->hide();
    work->addWidget(next_);
    body->addLayout(work, 2);
    column->addLayout(body, 1);

    status_ = child<MessageLineLabel>(this, "stt-status", "Stato");
    status_->setText("La via principale è la risposta scritta. La voce resta opzionale e può essere attivata solo se "
                     "utile.");
    column->addWidget(status_);
    earlyStop_ = button(this, "Chiudi qui la sessione", "adaptive-stop-btn");
    earlyStop_->hide();
    column->addWidget(earlyStop_);

    setTabOrder(answer_, submit_);
    setTabOrder(submit_, cue_);
    setTabOrder(cue_, skip_);
    setTabOrder(skip_, next_);
    setScreenEntry(this, answer_);
    bindBackKey(this, back);

    connect(back, &QPushButton::clicked, this, [this] { notify(onBack); });
    connect(home, &QPushButton::clicked, this, [this] { notify(onHome); });
    const auto submit = [this] {
        if (onSubmit)
            onSubmit(answer_->text().toStdString());
    };
    connect(answer_, &QLineEdit::returnPressed, this, submit);
    connect(submit_, &QPushButton::clicked, this, submit);
    connect(cue_, &QPushButton::clicked, this, [this] { notify(onHelp); });
    connect(skip_, &QPushButton::clicked, this, [this] {
        if (onSkip)
            onSkip(answer_->text().toStdString());
    });
    connect(next_, &QPushButton::clicked, this, [this] { notify(onNext); });
    connect(earlyStop_, &QPushButton::clicked, this, [this] { notify(onEarlyStop); });
    quickBoard_->onPhrase = [this](const std::string& id) {
        if (onQuickPhrase)
            onQuickPhrase(id);
    };
}

void NamingScreen::render(const ItemView& view, bool newItem)
{
    const ItemHeader& h = view.header;
    header_->render(view);
    picture_->render(h);
    caregiver_->render(view.caregiver);
    source_->render(h.stimulusSource, h.stimulusSourceVariant);
    field_->render(h.stimulusField);
    feedback_->render(view.feedback);
    cues_->render(view.cueArea);
    supportCopy_->setText(qs(h.supportCopy));
    answerPanel_->setProperty("state", h.augmentativePanel ? "augmentative-manual" : "");
    repolish(answerPanel_);
    answerLabel_->setText(qs(h.answerLabel));
    answerLabel_->setVisible(!h.augmentativePanel);
    answer_->setPlaceholderText(qs(h.answerPlaceholder));
    answer_->setEnabled(view.answerEnabled);
    submit_->setEnabled(view.answerEnabled && !view.itemClosed);
    skip_->setEnabled(view.skipEnabled);
    quickBoard_->render(view.quickPhrases);
    next_->setText(qs(view.nextLabel));
    next_->setAccessibleName(qs(view.nextLabel));
    next_->setVisible(view.nextVisible);
    status_->render(view.status);
    earlyStop_->setVisible(view.adaptiveStopVisible);
    micSlot_->setVisible(micSlot_->layout()->count() > 0);
    if (newItem) {
        answer_->clear();
        answer_->setFocus(Qt::OtherFocusReason);
    } else if (view.nextVisible && (answer_->hasFocus() || submit_->hasFocus() || skip_->hasFocus())) {
        // The item is closed: the next step is where Enter should lead.
        next_->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace nomeva::shell
