/*
 * Steps the caregiver through a fixed list of texts and records in the profile that the guide was
 * shown. openCaregiverGuide() starts at the first step, next() and prev() move the position, and
 * view() builds the screen from it on request. Finishing the last step saves first and goes to the
 * dashboard only if that worked.
 */
#include "engine/caregiver_guide.h"

#include "records/store_error.h"

namespace nomeva {

const std::vector<GuideStep>& caregiverGuideSteps()
{
    static const std::vector<GuideStep> steps = {
        {"Benvenuto, caregiver",
         "Nomeva è uno strumento di pratica linguistica. Il tuo ruolo non è fare il terapeuta, ma facilitare la "
         "pratica quotidiana con calma e pazienza."},
        {"Una consegna alla volta",
         "Non anticipare le risposte. Non correggere subito. Aspetta qualche secondo dopo ogni stimolo prima di "
         "intervenire. Se la risposta non arriva, usa il pulsante \"Aiuto\". Non spiegare a voce."},
        {"Rinforza, non giudicare",
         "Ogni risposta utile va riconosciuta, anche se imprecisa. \"Bravo, ci sei vicino\" vale più di \"No, non è "
         "quella\". Il tono conta quanto il contenuto."},
        {"Collega alla vita reale",
         "Dopo ogni esercizio, riprendi una parola praticata in un contesto reale della giornata. \"Passami il "
         "pane\" a tavola vale più di 10 ripetizioni sullo schermo."},
        {"Rispetta la fatica",
         "Se la persona segnala stanchezza, dolore o frustrazione, fermati. Una sessione breve e completa vale più "
         "di una lunga e forzata. Nomeva suggerirà le pause quando servono."},
    };
    return steps;
}

void CaregiverGuide::openCaregiverGuide()
{
    step_ = 1;
    navigator_.showScreen("caregiver-guide", {.resetHistory = true});
}

void CaregiverGuide::next()
{
    // The last step comes from the list, so adding or removing a text needs no change here.
    const int last = static_cast<int>(caregiverGuideSteps().size());
    if (step_ < last) {
        ++step_;
        return;
    }
    try {
        profile_.update(Json{{"caregiverGuideShown", true}});
        // Reads the profile back from the store after the update and makes it the current one.
        if (const auto stored = profile_.data().getUserProfile())
            profile_.set(*stored);
    } catch (const StoreError&) {
        // Nothing changes on screen: the guide stays where it is and can be finished again.
        return;
    }
    navigator_.showScreen("dashboard", {.resetHistory = true});
    // The callback may be unset, and calling an empty one would throw.
    if (navigator_.renderDashboard)
        navigator_.renderDashboard();
}

void CaregiverGuide::prev()
{
    if (step_ > 1)
        --step_;
}

CaregiverGuideView CaregiverGuide::view() const
{
    const auto& steps = caregiverGuideSteps();
    const int last = static_cast<int>(steps.size());
    // Steps count from 1 and the list from 0. At step 5 this reads element 4, the counter is "5 di
    // 5" and the button says "Inizia".
    const auto& s = steps[static_cast<std::size_t>(step_ - 1)];
    return {step_, std::to_string(step_) + " di " + std::to_string(last), step_ > 1,
            step_ == last ? "Inizia" : "Avanti", s.heading, s.text};
}

} // namespace nomeva
