#include "shell/reading_screen.h"

#include "shell/access.h"
#include "shell/exercise_parts.h"
#include "shell/flow_layout.h"
#include "shell/widgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace nomeva::shell {

ReadingText::ReadingText(QWidget* parent) : QWidget(parent)
{
    setObjectName("reading-target-text");
    setAccessibleName("Testo da leggere");
    child<FlowLayout>(this);
}

void ReadingText::render(const std::vector<std::string>& words, int highlight)
{
    if (words != shown_) {
        for (auto* l : labels_)
            l->deleteLater();
        labels_.clear();
        shown_ = words;
        for (std::size_t i = 0; i < words.size(); ++i) {
            auto* l = plainLabel(this, ("reading-word-" + std::to_string(i)).c_str(), qs(words[i]));
            l->setWordWrap(false);
            l->setProperty("role", "reading-word");
            layout()->addWidget(l);
            labels_.push_back(l);
        }
        QStringList all;
        for (const auto& w : words)
            all << qs(w);
        setAccessibleDescription(all.join(' '));
    }
    for (std::size_t i = 0; i < labels_.size(); ++i)
        setState(labels_[i], "state", static_cast<int>(i) == highlight ? "reading-word-active" : "reading-word");
}

ReadingScreen::ReadingScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName("exercise-reading");
    auto* column = child<QVBoxLayout>(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(10);

    const auto [back, home] = addExerciseTop(this, column, "reading", "Lettura");
    header_ = child<ItemHeaderCard>(this, HeaderIds{"reading-progress", "reading-item-counter", "reading-attempt-counter",
                                                    "reading-level-badge", "reading-stage-banner"});
    column->addWidget(header_);
    auto* modeRow = nestedLayout<QHBoxLayout>();
    promptMode_ = plainLabel(this, "reading-prompt-mode", "Modalità: parola scritta");
    errorLog_ = plainLabel(this, "reading-error-log", "Errori: 0");
    modeRow->addWidget(promptMode_);
    modeRow->addWidget(errorLog_);
    modeRow->addStretch(1);
    column->addLayout(modeRow);
    levelContext_ = plainLabel(this, "reading-level-context");
    levelContext_->setProperty("role", "lead");
    column->addWidget(levelContext_);
    column->addWidget(plainLabel(this, "", "Leggi lo stimolo scritto e scegli l'immagine più coerente. Se serve, usa un "
                                           "aiuto o salta l'elemento."));

    auto* body = nestedLayout<QHBoxLayout>();
    auto* stimulus = nestedLayout<QVBoxLayout>();
    text_ = child<ReadingText>(this);
    stimulus->addWidget(text_);
    stimulusMode_ = child<Chip>(this, "reading-stimulus-mode", "Stimolo scritto");
    stimulusField_ = child<Chip>(this, "reading-stimulus-field", "Area non definita");
    stimulus->addWidget(stimulusMode_);
    stimulus->addWidget(stimulusField_);

    assist_ = child<QWidget>(this);
    assist_->setObjectName("reading-assist-panel");
    assist_->setAccessibleName("Supporto alla lettura");
    auto* assist = child<QVBoxLayout>(assist_);
    assist->setContentsMargins(0, 0, 0, 0);
    visualEmoji_ = plainLabel(assist_, "reading-visual-emoji", "📖");
    visualEmoji_->setProperty("role", "emoji");
    visualLabel_ = plainLabel(assist_, "reading-visual-label", "Lettura accompagnata");
    caregiverHint_ = plainLabel(assist_, "reading-caregiver-hint");
    caregiverSteps_ = plainLabel(assist_, "reading-caregiver-steps");
    generalization_ = plainLabel(assist_, "reading-generalization-hint");
    medication_ = plainLabel(assist_, "reading-medication-disclaimer");
    medication_->setProperty("state", "assist-medication-note");
    medication_->hide();
    for (auto* l : {visualEmoji_, visualLabel_, caregiverHint_, caregiverSteps_, generalization_, medication_})
        assist->addWidget(l);
    assist_->hide();
    stimulus->addWidget(assist_);
    stimulus->addStretch(1);
    body->addLayout(stimulus, 1);

    audio_ = button(this, "🔊 Ascolta lo stimolo", "reading-audio-btn");
    audio_->setAccessibleName("Ascolta lo stimolo");
    work_ = child<ChoiceWork>(this, std::string("reading"), QString("Prossima ▶"), audio_, false);
    body->addWidget(work_, 2);
    column->addLayout(body, 1);
    column->addWidget(work_->foot());
    bindBackKey(this, back);

    connect(back, &QPushButton::clicked, this, [this] { notify(onBack); });
    connect(home, &QPushButton::clicked, this, [this] { notify(onHome); });
    connect(audio_, &QPushButton::clicked, this, [this] { notify(onAudio); });
}

void ReadingScreen::render(const ItemView& view, bool newItem)
{
    header_->render(view);
    levelContext_->setText(qs(view.header.levelContext));
    promptMode_->setText(qs(view.prompt.label));
    errorLog_->setText(qs(view.errorLog));
    text_->render(view.prompt.words, view.prompt.highlight);
    setState(text_, "state", qs(view.prompt.state));
    setState(text_, "variant", view.prompt.assisted ? "assisted-mode" : "");
    stimulusMode_->render(view.header.stimulusMode);
    stimulusField_->render(view.header.stimulusField);

    const AssistPanel& a = view.assist;
    assist_->setVisible(a.visible);
    visualEmoji_->setText(qs(a.emoji));
    visualLabel_->setText(qs(a.label));
    caregiverHint_->setText(qs(a.caregiverHint));
    QStringList steps;
    for (const auto& step : a.steps)
        steps << QString::fromUtf8("• ") + qs(step);
    caregiverSteps_->setText(steps.join('\n'));
    generalization_->setText(qs(a.generalizationHint));
    medication_->setText(qs(a.medicationNote));
    medication_->setVisible(!a.medicationNote.empty());

    audio_->setText(qs(view.audioLabel));
    audio_->setAccessibleName(qs(view.audioLabel).mid(2).trimmed());
    work_->render(view, newItem);
}

} // namespace nomeva::shell
