/*
 * Lays out the comprehension exercise and fills it from the view of the current item. The
 * constructor puts the word, its chips and the caregiver card in the stimulus column and adds the
 * work panel for the answers; render() then brings these parts up to date.
 */
#include "shell/comprehension_screen.h"

#include "shell/exercise_parts.h"
#include "shell/widgets.h"

#include <QVBoxLayout>

namespace nomeva::shell {

ComprehensionScreen::ComprehensionScreen(QWidget* parent) : ChoiceScreen("comprehension", "Comprensione", parent)
{
    addModeRow("Modalità: parola");
    auto* stimulus = addStimulusColumn("Leggi o ascolta la parola e scegli l'immagine più coerente. Se serve, usa un "
                                       "aiuto o salta l'elemento.");
    target_ = plainLabel(this, "comprehension-target-word");
    target_->setProperty("role", "title");
    target_->setAccessibleName("Stimolo");
    stimulus->addWidget(target_);
    stimulusMode_ = child<Chip>(this, "comprehension-stimulus-mode", "Stimolo parola");
    stimulusField_ = child<Chip>(this, "comprehension-stimulus-field", "Area non definita");
    stimulus->addWidget(stimulusMode_);
    stimulus->addWidget(stimulusField_);
    caregiver_ = child<CaregiverPanelCard>(this, std::string("comprehension"));
    // Gives the card its content before the first item arrives.
    caregiver_->render(initialCaregiverPanel("comprehension"));
    stimulus->addWidget(caregiver_);

    addWork("audio", "🔊 Ascolta stimolo", "Prossima ▶", false);
}

void ComprehensionScreen::render(const ItemView& view, bool newItem)
{
    renderFrame(view);
    target_->setText(qs(view.prompt.text));
    setState(target_, "state", qs(view.prompt.state));
    stimulusMode_->render(view.header.stimulusMode);
    stimulusField_->render(view.header.stimulusField);
    caregiver_->render(view.caregiver);
    // Comes last and is the one call that gets newItem, so the word and chips are current before
    // the focus moves.
    work()->render(view, newItem);
}

} // namespace nomeva::shell
