#include "shell/comprehension_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace nomeva::shell {

ComprehensionScreen::ComprehensionScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName("exercise-comprehension");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);

    const auto [back, home] = addExerciseTop(this, column, "comprehension", "Comprensione");
    header_ = child<ItemHeaderCard>(this, HeaderIds{"comprehension-progress", "comprehension-item-counter",
                                                    "comprehension-attempt-counter", "comprehension-level-badge",
                                                    "comprehension-stage-banner"});
    column->addWidget(header_);
    auto* modeRow = nestedLayout<QHBoxLayout>();
    promptMode_ = plainLabel(this, "comprehension-prompt-mode", "Modalità: parola");
    errorLog_ = plainLabel(this, "comprehension-error-log", "Errori: 0");
    modeRow->addWidget(promptMode_);
    modeRow->addWidget(errorLog_);
    modeRow->addStretch(1);
    column->addLayout(modeRow);
    levelContext_ = plainLabel(this, "comprehension-level-context");
    levelContext_->setProperty("role", "lead");
    column->addWidget(levelContext_);
    column->addWidget(plainLabel(this, "", "Leggi o ascolta la parola e scegli l'immagine più coerente. Se serve, usa un "
                                           "aiuto o salta l'elemento."));

    auto* body = nestedLayout<QHBoxLayout>();
    auto* stimulus = nestedLayout<QVBoxLayout>();
    target_ = plainLabel(this, "comprehension-target-word");
    target_->setProperty("role", "title");
    target_->setAccessibleName("Stimolo");
    stimulus->addWidget(target_);
    stimulusMode_ = child<Chip>(this, "comprehension-stimulus-mode", "Stimolo parola");
    stimulusField_ = child<Chip>(this, "comprehension-stimulus-field", "Area non definita");
    stimulus->addWidget(stimulusMode_);
    stimulus->addWidget(stimulusField_);
    caregiver_ = child<CaregiverPanelCard>(this, std::string("comprehension"));
    caregiver_->render(initialCaregiverPanel("comprehension"));
    stimulus->addWidget(caregiver_);
    stimulus->addStretch(1);
    body->addLayout(stimulus, 1);

    auto* work = nestedLayout<QVBoxLayout>();
    work->addWidget(label(this, "Feedback", "subtitle"));
    feedback_ = child<MessageLineLabel>(this, "comprehension-feedback", "Esito");
    cues_ = child<MessageLineLabel>(this, "comprehension-cues", "Aiuti");
    work->addWidget(feedback_);
    work->addWidget(cues_);
    work->addWidget(label(this, "Scelta", "subtitle"));
    auto* actions = nestedLayout<QHBoxLayout>();
    audio_ = button(this, "🔊 Ascolta stimolo", "comprehension-audio-btn");
    audio_->setAccessibleName("Ascolta stimolo");
    cue_ = button(this, "💡 Aiuto", "comprehension-cue-btn");
    cue_->setAccessibleName("Aiuto");
    actions->addWidget(audio_);
    actions->addWidget(cue_);
    actions->addStretch(1);
    work->addLayout(actions);
    options_ = child<OptionButtons>(this, "comprehension-options");
    options_->setAccessibleName("Opzioni");
    work->addWidget(options_);
    skip_ = button(this, "Salta ⏭", "comprehension-skip-btn");
    skip_->setAccessibleName("Salta");
    work->addWidget(skip_, 0, Qt::AlignLeft);
    quickBoard_ = child<QuickPhraseBoard>(this, "comprehension-quick-board", "comprehension-quick-actions");
    work->addWidget(quickBoard_);
    next_ = button(this, "Prossima ▶", "comprehension-next-btn", true);
    next_->setAccessibleName("Prossima");
    next_->hide();
    work->addWidget(next_);
    body->addLayout(work, 2);
    column->addLayout(body, 1);

    status_ = child<MessageLineLabel>(this, "comprehension-status", "Stato");
    column->addWidget(status_);
    earlyStop_ = button(this, "Chiudi qui la sessione", "adaptive-stop-btn");
    earlyStop_->hide();
    column->addWidget(earlyStop_);
    bindBackKey(this, back);

    connect(back, &QPushButton::clicked, this, [this] { notify(onBack); });
    connect(home, &QPushButton::clicked, this, [this] { notify(onHome); });
    connect(audio_, &QPushButton::clicked, this, [this] { notify(onAudio); });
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

void ComprehensionScreen::render(const ItemView& view, bool newItem)
{
    const bool nextWasVisible = next_->isVisible();
    header_->render(view);
    levelContext_->setText(qs(view.header.levelContext));
    promptMode_->setText(qs(view.prompt.label));
    errorLog_->setText(qs(view.errorLog));
    target_->setText(qs(view.prompt.text));
    setState(target_, "state", qs(view.prompt.state));
    stimulusMode_->render(view.header.stimulusMode);
    stimulusField_->render(view.header.stimulusField);
    caregiver_->render(view.caregiver);
    feedback_->render(view.feedback);
    cues_->render(view.cueArea);
    options_->render(view.options, view.optionMarks, view.optionsEnabled, view.optionsGridAugmentative);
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
