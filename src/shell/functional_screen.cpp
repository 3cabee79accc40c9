/*
 * Shows an everyday scenario beside the shared answer area. The constructor builds the widgets
 * once, in the order the base class needs, and render then replaces their content from one
 * ItemView, handing the same view to the frame and the work area.
 */
#include "shell/functional_screen.h"

#include "shell/exercise_parts.h"
#include "shell/widgets.h"

#include <QVBoxLayout>

namespace nomeva::shell {

FunctionalScreen::FunctionalScreen(QWidget* parent) : ChoiceScreen("functional", "Routine Quotidiana", parent)
{
    auto* stimulus = addStimulusColumn("Leggi lo scenario e scegli la frase più utile nel contesto. Se serve, usa un "
                                       "aiuto o salta lo scenario.");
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
    // Hidden until an item brings a medicationNote; render hides it again for the next item
    // without one.
    medication_ = plainLabel(caregiver_, "functional-medication-disclaimer");
    medication_->hide();
    caregiver_->addNote(medication_);
    stimulus->addWidget(caregiver_);

    // Comes after the last stimulus widget, because addWork closes that column with a stretch. The
    // label given here stands until the first render.
    repeat_ = addWork("repeat", "🔁 Ripeti scenario", "Prossimo ▶", true);
}

void FunctionalScreen::render(const ItemView& view, bool newItem)
{
    const ItemHeader& h = view.header;
    renderFrame(view);
    title_->setText(qs(h.scenarioTitle));
    context_->setText(qs(h.scenarioContext));
    question_->setText(qs(h.scenarioQuestion));
    module_->render(h.scenarioModule);
    field_->render(h.stimulusField);
    caregiver_->render(view.caregiver);
    medication_->setText(qs(view.medicationNote));
    medication_->setVisible(!view.medicationNote.empty());
    // The view's label needs a leading icon too, since setStimulusLabel cuts two units for the
    // accessible name.
    setStimulusLabel(repeat_, qs(view.audioLabel));
    work()->render(view, newItem);
}

} // namespace nomeva::shell
