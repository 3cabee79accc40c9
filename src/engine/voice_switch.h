#pragma once

#include "common/json.h"
#include "engine/current_profile.h"
#include "engine/toast.h"

#include <string>

namespace nomeva {

inline constexpr const char* kVoiceSwitchNote =
    "La voce è un supporto secondario: la risposta scritta resta la via principale. Attivandola, negli esercizi di "
    "Denominazione compare il microfono.";

struct VoiceSwitchView {
    bool on = false; // aria-pressed
    std::string text;
};

// The dashboard's voice switch for a profile: on whenever the profile asks for voice at all.
VoiceSwitchView voiceSwitchView(const Json& profile);

// A press on the switch: saves "avoid" when voice was on, else "optional", and says so in the
// toast. A failed save keeps the profile as it was and says it was not saved. True when saved.
bool toggleVoice(CurrentProfile& profile, Toast& toast);

} // namespace nomeva
