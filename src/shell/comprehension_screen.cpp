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

    auto* audio = button(this, "🔊 Ascolta stimolo", "comprehension-audio-btn");
    audio->setAccessibleName("Ascolta stimolo");
    work_ = child<ChoiceWork>(this, std::string("comprehension"), QString("Prossima ▶"), audio, false);
    body->addWidget(work_, 2);
    column->addLayout(body, 1);
    column->addWidget(work_->foot());
    bindBackKey(this, back);

    connect(back, &QPushButton::clicked, this, [this] { notify(onBack); });
    connect(home, &QPushButton::clicked, this, [this] { notify(onHome); });
    connect(audio, &QPushButton::clicked, this, [this] { notify(onAudio); });
}

void ComprehensionScreen::render(const ItemView& view, bool newItem)
{
    header_->render(view);
    levelContext_->setText(qs(view.header.levelContext));
    promptMode_->setText(qs(view.prompt.label));
    errorLog_->setText(qs(view.errorLog));
    target_->setText(qs(view.prompt.text));
    setState(target_, "state", qs(view.prompt.state));
    stimulusMode_->render(view.header.stimulusMode);
    stimulusField_->render(view.header.stimulusField);
    caregiver_->render(view.caregiver);
    work_->render(view, newItem);
}

} // namespace nomeva::shell
