#include "shell/functional_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace nomeva::shell {

FunctionalScreen::FunctionalScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName("exercise-functional");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);

    const auto [back, home] = addExerciseTop(this, column, "functional", "Routine Quotidiana");
    header_ = child<ItemHeaderCard>(this, HeaderIds{"functional-progress", "functional-item-counter",
                                                    "functional-attempt-counter", "functional-level-badge",
                                                    "functional-stage-banner"});
    column->addWidget(header_);
    levelContext_ = plainLabel(this, "functional-level-context");
    levelContext_->setProperty("role", "lead");
    column->addWidget(levelContext_);
    column->addWidget(plainLabel(this, "", "Leggi lo scenario e scegli la frase più utile nel contesto. Se serve, usa un "
                                           "aiuto o salta lo scenario."));

    auto* body = nestedLayout<QHBoxLayout>();
    auto* stimulus = nestedLayout<QVBoxLayout>();
    title_ = plainLabel(this, "functional-scenario-title");
    title_->setProperty("role", "subtitle");
    context_ = plainLabel(this, "functional-scenario-context");
    question_ = plainLabel(this, "functional-question");
    question_->setProperty("role", "title");
    module_ = child<Chip>(this, "functional-scenario-module", "Scenario funzionale");
    field_ = child<Chip>(this, "functional-scenario-field", "Area non definita");
    for (QWidget* w : std::initializer_list<QWidget*>{title_, context_, question_, module_, field_})
        stimulus->addWidget(w);
    caregiver_ = child<CaregiverPanelCard>(this, std::string("functional"));
    caregiver_->render(initialCaregiverPanel("functional"));
    medication_ = plainLabel(caregiver_, "functional-medication-disclaimer");
    medication_->hide();
    caregiver_->addNote(medication_);
    stimulus->addWidget(caregiver_);
    stimulus->addStretch(1);
    body->addLayout(stimulus, 1);

    auto* work = nestedLayout<QVBoxLayout>();
    work->addWidget(label(this, "Feedback", "subtitle"));
    feedback_ = child<MessageLineLabel>(this, "functional-feedback", "Esito");
    cues_ = child<MessageLineLabel>(this, "functional-cues", "Aiuti");
    work->addWidget(feedback_);
    work->addWidget(cues_);
    work->addWidget(label(this, "Scelta", "subtitle"));
    options_ = child<OptionButtons>(this, "functional-options");
    options_->setAccessibleName("Frasi");
    work->addWidget(options_);
    auto* actions = nestedLayout<QHBoxLayout>();
    repeat_ = button(this, "🔁 Ripeti scenario", "functional-repeat-btn");
    cue_ = button(this, "💡 Aiuto", "functional-cue-btn");
    cue_->setAccessibleName("Aiuto");
    skip_ = button(this, "Salta ⏭", "functional-skip-btn");
    skip_->setAccessibleName("Salta");
    actions->addWidget(repeat_);
    actions->addWidget(cue_);
    actions->addWidget(skip_);
    actions->addStretch(1);
    work->addLayout(actions);
    quickBoard_ = child<QuickPhraseBoard>(this, "functional-quick-board", "functional-quick-actions");
    work->addWidget(quickBoard_);
    next_ = button(this, "Prossimo ▶", "functional-next-btn", true);
    next_->setAccessibleName("Prossimo");
    next_->hide();
    work->addWidget(next_);
    body->addLayout(work, 2);
    column->addLayout(body, 1);

    status_ = child<MessageLineLabel>(this, "functional-status", "Stato");
    status_->setText("Scegli la frase più utile per il contesto descritto.");
    column->addWidget(status_);
    earlyStop_ = button(this, "Chiudi qui la sessione", "adaptive-stop-btn");
    earlyStop_->hide();
    column->addWidget(earlyStop_);
    bindBackKey(this, back);

    connect(back, &QPushButton::clicked, this, [this] { notify(onBack); });
    connect(home, &QPushButton::clicked, this, [this] { notify(onHome); });
    connect(repeat_, &QPushButton::clicked, this, [this] { notify(onRepeat); });
    connect(cue_, &QPushButton::clicked, this, [this] { notify(onHelp); });
    connect(skip_, &QPushButton::clicked, this, [this] { notify(onSkip); });
    connect(next_, &QPushButton::clicked, this, [this] { notify(onNext); });
    connect(earlyStop_, &QPushButton::clicked, this, [this] { notify(onEarlyStop); });
    options_->onTap = [this](const std::string& key) {
        if (onTap)
            onTap(key);
    };
    quickBoard_->onPhrase = [this](const std::string& id) {
        if (onQuickPhrase)
            onQuickPhrase(id);
    };
}

void FunctionalScreen::render(const ItemView& view, bool newItem)
{
    const ItemHeader& h = view.header;
    const bool nextWasVisible = next_->isVisible();
    header_->render(view);
    levelContext_->setText(qs(h.levelContext));
    title_->setText(qs(h.scenarioTitle));
    context_->setText(qs(h.scenarioContext));
    question_->setText(qs(h.scenarioQuestion));
    module_->render(h.scenarioModule);
    field_->render(h.stimulusField);
    caregiver_->render(view.caregiver);
    medication_->setText(qs(view.medicationNote));
    medication_->setVisible(!view.medicationNote.empty());
    feedback_->render(view.feedback);
    cues_->render(view.cueArea);
    options_->render(view.options, view.optionMarks, view.optionsEnabled, view.optionsGridAugmentative);
    repeat_->setText(qs(view.audioLabel));
    repeat_->setAccessibleName(qs(view.audioLabel).mid(2).trimmed());
    cue_->setEnabled(!view.itemClosed);
    skip_->setEnabled(view.skipEnabled);
    quickBoard_->render(view.quickPhrases);
    next_->setText(qs(view.nextLabel));
    next_->setAccessibleName(qs(view.nextLabel));
    next_->setVisible(view.nextVisible);
    status_->render(view.status);
    earlyStop_->setVisible(view.adaptiveStopVisible);
    focusChoice(this, options_, next_, view, newItem, nextWasVisible);
}

} // namespace nomeva::shell
