#pragma once

#include "common/clock.h"
#include "engine/caregiver_guide.h"
#include "engine/current_profile.h"
#include "engine/navigation.h"
#include "engine/toast.h"
#include "records/data_service.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nomeva {

// What choosing a user path writes into the profile.
struct UserPathPreset {
    std::string userPath;
    std::string practiceProfile;
    int preferredSessionMinutes;
    std::string selectedPath;
};
// Presets in table order; an unknown path gets the "general" row.
const std::vector<UserPathPreset>& userPathPresets();
const UserPathPreset& getUserPathPreset(std::string_view userPath);

struct ChoiceButton {
    std::string value; // the user path or the support level it saves
    std::string icon;
    std::string title;
    std::string description;
};
const std::vector<ChoiceButton>& motivationChoices();
const std::vector<ChoiceButton>& supportChoices();

struct StartupView {
    bool loaderVisible = true;
    bool disclaimerVisible = false;
    bool acceptEnabled = false;
    // A yes/no question waiting for an answer (the interrupted session).
    std::optional<std::string> recoveryQuestion;
};

class StoreError;

// From the loaded window to the first usable screen, including the first-run choices.
// No event lets a store failure out: each shows it as a toast and leaves a state to retry from.
class StartupFlow {
public:
    StartupFlow(DataService& data, CurrentProfile& profile, Navigator& navigator, CaregiverGuide& guide,
                Toast& toast, const Clock& clock);

    // Awaits init, then shows the notice or runs startApp.
    void begin();
    void setDisclaimerChecked(bool checked);
    void acceptDisclaimer();
    void startApp();
    void answerRecovery(bool save);
    void chooseMotivation(const std::string& userPath);
    void chooseSupport(const std::string& supportLevel);

    const StartupView& view() const { return view_; }
    std::function<void()> onChanged;

private:
    void changed();
    void finishStart();
    void storeFailed(const StoreError& error);

    DataService& data_;
    CurrentProfile& profile_;
    Navigator& navigator_;
    CaregiverGuide& guide_;
    Toast& toast_;
    const Clock& clock_;
    StartupView view_;
    bool accepted_ = false;
    std::optional<Json> pending_;
};

// "Hai una sessione interrotta di ... Vuoi salvare i progressi?"
std::string recoveryQuestionText(const Json& pendingSession);

} // namespace nomeva
