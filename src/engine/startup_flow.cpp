/*
 * Takes the user from the loaded window to the dashboard, halting wherever an answer is still
 * needed. begin either puts up the disclaimer or goes on to startApp, which loads or creates the
 * profile and then stops at the first open point: the user path, the caregiver guide, or an
 * interrupted session. The choice handlers resume from there, motivation leading to support and
 * support to the guide or the dashboard. What the window should draw is held in view_, and changed
 * tells the listener once a step has finished altering it.
 */
#include "engine/startup_flow.h"

#include "content/curriculum.h"
#include "records/session_records.h"
#include "records/store_error.h"

namespace nomeva {

namespace {
const char* kChoiceNotSaved = "Non è stato possibile salvare la scelta. Riprova.";
}

const std::vector<UserPathPreset>& userPathPresets()
{
    // The "general" row must stay first, because getUserPathPreset falls back to the front of this
    // table.
    static const std::vector<UserPathPreset> presets = {
        {"general", "casa-bisogni", 15, "naming"},
        {"word-retrieval", "casa-bisogni", 15, "naming"},
        {"cognitive-fitness", "mondo-vicino", 20, "sfa"},
        {"reading-practice", "lettura-funzionale", 20, "reading"},
    };
    return presets;
}

const UserPathPreset& getUserPathPreset(std::string_view userPath)
{
    for (const auto& preset : userPathPresets())
        if (preset.userPath == userPath)
            return preset;
    // The reference points into the static table, so callers may hold on to it for the life of the
    // program.
    return userPathPresets().front();
}

const std::vector<ChoiceButton>& motivationChoices()
{
    static const std::vector<ChoiceButton> choices = {
        {"word-retrieval", "🗣️", "Voglio ritrovare le parole",
         "Dopo un evento neurologico, pratica quotidiana per ritrovare le parole"},
        {"cognitive-fitness", "🧠", "Voglio tenere la mente attiva", "Ginnastica linguistica per la vivacità mentale"},
        {"reading-practice", "📖", "Voglio esercitarmi nella lettura",
         "Pratica strutturata per allenare fluenza e sicurezza"},
        {"general", "✨", "Preferisco esplorare liberamente",
         "Accesso a tutti gli esercizi senza un percorso predefinito"},
    };
    return choices;
}

const std::vector<ChoiceButton>& supportChoices()
{
    static const std::vector<ChoiceButton> choices = {
        {"guided", "🙂", "La uso io", "Faccio pratica in autonomia"},
        {"caregiver", "🤝", "Con l'aiuto di un caregiver",
         "Un familiare o assistente mi accompagna durante gli esercizi"},
    };
    return choices;
}

// A targetCount of 10 with 4 responses reads "4 su 10". With a target of 0 or less the number of
// responses stands in for it, giving "4 su 4".
std::string recoveryQuestionText(const Json& pending)
{
    const std::string label = findExerciseTypeLabel(jsonString(pending, "type")).value_or("Denominazione");
    // A missing or non-array "responses" counts as 0, so a damaged pending session still yields a
    // readable question.
    const auto n = pending.contains("responses") && pending["responses"].is_array() ? pending["responses"].size() : 0;
    const long long target = jsonInt(pending, "targetCount", 0);
    const long long total = target > 0 ? target : static_cast<long long>(n);
    return "Hai una sessione interrotta di " + label + " con " + std::to_string(n) + " su " + std::to_string(total)
        + " elementi completati.\n\nVuoi salvare i progressi?";
}

StartupFlow::StartupFlow(DataService& data, CurrentProfile& profile, Navigator& navigator, CaregiverGuide& guide,
                         Toast& toast, const Clock& clock)
    : data_(data), profile_(profile), navigator_(navigator), guide_(guide), toast_(toast), clock_(clock)
{
}

void StartupFlow::changed()
{
    if (onChanged)
        onChanged();
}

// Shows the error's own text to the user and leaves the repaint to the caller, which still has
// state to settle before calling changed.
void StartupFlow::storeFailed(const StoreError& error)
{
    toast_.showToast(error.what(), "error");
}

void StartupFlow::begin()
{
    data_.init();
    bool accepted = false;
    try {
        accepted = data_.getDisclaimerAccepted().has_value();
    } catch (const StoreError& e) {
        // Unknown counts as not accepted: asking once more is harmless.
        storeFailed(e);
    }
    if (accepted) {
        startApp();
        return;
    }
    view_.disclaimerVisible = true;
    // Acceptance stays locked until setDisclaimerChecked reports the box as ticked.
    view_.acceptEnabled = false;
    changed();
}

void StartupFlow::setDisclaimerChecked(bool checked)
{
    view_.acceptEnabled = checked;
    changed();
}

void StartupFlow::acceptDisclaimer()
{
    // acceptEnabled stays true after a successful acceptance, so accepted_ is what stops a second
    // press from running startApp again.
    if (!view_.acceptEnabled || accepted_)
        return;
    try {
        data_.setDisclaimerAccepted();
    } catch (const StoreError& e) {
        // The notice stays, so the acceptance can be given again once it can be kept.
        storeFailed(e);
        changed();
        return;
    }
    // Set only after the store has taken the acceptance. Setting it earlier would make the guard
    // above refuse the retry after a failed save.
    accepted_ = true;
    view_.disclaimerVisible = false;
    changed();
    startApp();
}

// The checks run in a fixed order and each one that needs the user returns early, so a later step
// can rely on the earlier ones being settled. Only a start that passes them all reaches
// finishStart.
void StartupFlow::startApp()
{
    // The loader flag stays set while the disclaimer is up and is dropped only here.
    view_.loaderVisible = false;
    // Starting values for a user with no stored profile. The null userPath records that no path
    // has been chosen yet.
    const Json first{{"practiceProfile", "casa-bisogni"}, {"accessProfile", "standard-guided"},
                     {"preferredSessionMinutes", 20},     {"weeklyGoalSessions", 4},
                     {"supportLevel", "guided"},          {"voiceSupport", "avoid"},
                     {"preferredInputMode", "manual"},    {"territoryFocus", "none"},
                     {"userPath", nullptr}};
    try {
        if (auto stored = data_.getUserProfile())
            profile_.set(std::move(*stored));
        else
            profile_.set(data_.saveUserProfile(first));
    } catch (const StoreError& e) {
        // Carry on with the profile in memory: the next choice saves it whole once it can.
        storeFailed(e);
        // No saved profile came back from the store, so the defaults are normalised here before
        // the rest of the start reads them.
        profile_.set(normalizeUserProfile(first, clock_.nowMs()));
    }
    const Json& profile = profile_.get();
    if (jsonString(profile, "userPath").empty()) {
        navigator_.showScreen("motivation-select", {.resetHistory = true});
        changed();
        return;
    }
    // Applies when the caregiver level was saved but the guide is not yet marked as shown. This
    // call then ends before the pending session is read, leaving that session in the store.
    if (jsonString(profile, "supportLevel") == "caregiver" && !jsonBool(profile, "caregiverGuideShown")) {
        guide_.openCaregiverGuide();
        changed();
        return;
    }
    try {
        pending_ = data_.getPendingSession();
    } catch (const StoreError& e) {
        // The pending copy stays where it is; the next start offers it again.
        storeFailed(e);
        pending_.reset();
    }
    // A pending session without a single response has nothing worth saving, so no question is
    // asked and the start goes on to the dashboard.
    if (pending_ && pending_->contains("responses") && (*pending_)["responses"].is_array()
        && !(*pending_)["responses"].empty()) {
        view_.recoveryQuestion = recoveryQuestionText(*pending_);
        changed();
        return;
    }
    finishStart();
}

// Both answers remove the pending copy; only a yes first closes the session and saves it.
void StartupFlow::answerRecovery(bool save)
{
    // The question is reset on the first answer, so a repeated press finds none and does nothing.
    if (!view_.recoveryQuestion || !pending_)
        return;
    view_.recoveryQuestion.reset();
    try {
        if (save) {
            Json session = *pending_;
            closeRecoveredSession(session, clock_.nowMs());
            data_.saveSession(std::move(session));
        }
        // Must follow the save: if saveSession throws, this line is skipped and the stored copy
        // survives.
        data_.clearPendingSession();
    } catch (const StoreError& e) {
        // Whatever was not done stays pending and is offered again at the next start.
        storeFailed(e);
    }
    // The copy in memory goes even after a failure, so the user reaches the dashboard instead of
    // being held at the question.
    pending_.reset();
    finishStart();
}

void StartupFlow::finishStart()
{
    navigator_.showScreen("dashboard", {.resetHistory = true});
    // The hook is optional, and calling an empty std::function would throw.
    if (navigator_.renderDashboard)
        navigator_.renderDashboard();
    changed();
}

// Saves the path together with the settings its preset implies: "reading-practice" brings
// "lettura-funzionale", 20 minutes and "reading". The path is stored as passed in, even when the
// preset is the fallback row.
void StartupFlow::chooseMotivation(const std::string& userPath)
{
    const auto& preset = getUserPathPreset(userPath);
    try {
        // All four fields go in one update, so the path and its settings are handed to the profile
        // together.
        profile_.update(Json{{"userPath", userPath},
                             {"practiceProfile", preset.practiceProfile},
                             {"preferredSessionMinutes", preset.preferredSessionMinutes},
                             {"selectedPath", preset.selectedPath}});
    } catch (const StoreError&) {
        toast_.showToast(kChoiceNotSaved, "error");
        changed();
        // Leaves before navigating, so the motivation screen stays up for another try.
        return;
    }
    navigator_.showScreen("support-select", {.resetHistory = true});
    changed();
}

// The last first-run step. As with the motivation, the screen changes only after the choice has
// been saved.
void StartupFlow::chooseSupport(const std::string& supportLevel)
{
    try {
        profile_.update(Json{{"supportLevel", supportLevel}});
    } catch (const StoreError&) {
        toast_.showToast(kChoiceNotSaved, "error");
        changed();
        return;
    }
    if (supportLevel == "caregiver") {
        guide_.openCaregiverGuide();
    } else {
        navigator_.showScreen("dashboard", {.resetHistory = true});
        if (navigator_.renderDashboard)
            navigator_.renderDashboard();
    }
    changed();
}

} // namespace nomeva
