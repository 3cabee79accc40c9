/*
 * Shows the written stimulus word by word, with an optional support panel, on top of the shared
 * choice screen. The constructor lays out the widgets with placeholder texts, and render() then
 * fills them from the view: first the common frame, then the text and the panel, and last the work
 * area, which also receives newItem. ReadingText keeps the words it last drew, so moving the
 * highlight restyles labels without building them again.
 */
#include "shell/reading_screen.h"

#include "shell/exercise_parts.h"
#include "shell/flow_layout.h"
#include "shell/widgets.h"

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
    // Labels are rebuilt just when the words differ. On a first call with no words nothing is
    // built, since shown_ starts out empty.
    if (words != shown_) {
        // Deletion waits for the event loop, but labels_ is emptied at once, so the loop at the
        // end touches new labels alone.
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
        // The words are separate labels, so the joined text gives assistive tools the whole
        // sentence in one piece.
        setAccessibleDescription(all.join(' '));
    }
    // Runs on each render. With three words and highlight 1, the second becomes active and the
    // others go back to normal; an index outside the list, such as -1, leaves none active.
    for (std::size_t i = 0; i < labels_.size(); ++i)
        setState(labels_[i], "state", static_cast<int>(i) == highlight ? "reading-word-active" : "reading-word");
}

ReadingScreen::ReadingScreen(QWidget* parent) : ChoiceScreen("reading", "Lettura", parent)
{
    addModeRow("Modalità: parola scritta");
    auto* stimulus = addStimulusColumn("Leggi lo stimolo scritto e scegli l'immagine più coerente. Se serve, usa un "
                                       "aiuto o salta l'elemento.");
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
    // The panel stays hidden until a view asks for it.
    assist_->hide();
    stimulus->addWidget(assist_);

    audio_ = addWork("audio", "🔊 Ascolta lo stimolo", "Prossima ▶", false);
}

void ReadingScreen::render(const ItemView& view, bool newItem)
{
    renderFrame(view);
    text_->render(view.prompt.words, view.prompt.highlight);
    // The state and variant apply to the text as a whole, apart from the state set on each word
    // label. An empty variant clears the assisted look.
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
    // Steps "A" and "B" become two lines, each with a bullet; no steps give an empty label.
    for (const auto& step : a.steps)
        steps << QString::fromUtf8("• ") + qs(step);
    caregiverSteps_->setText(steps.join('\n'));
    generalization_->setText(qs(a.generalizationHint));
    medication_->setText(qs(a.medicationNote));
    // The note has its own visibility inside the panel, so an empty one leaves no blank line.
    medication_->setVisible(!a.medicationNote.empty());

    setStimulusLabel(audio_, qs(view.audioLabel));
    work()->render(view, newItem);
}

} // namespace nomeva::shell
