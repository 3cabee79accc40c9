/*
 * Derives the switch's state and label from the profile, and flips the saved voice setting when
 * the switch is pressed.
 */
#include "engine/voice_switch.h"

#include "engine/microphone.h"

#include <exception>

namespace nomeva {

VoiceSwitchView voiceSwitchView(const Json& profile)
{
    const bool on = voiceEnabled(profile);
    return {on, on ? "🎤 Voce attiva — tocca per disattivare" : "🎤 Attiva voce per la denominazione"};
}

bool toggleVoice(CurrentProfile& profile, Toast& toast)
{
    // Read before the update, because both the new value and the message depend on the state
    // before the press.
    const bool wasOn = voiceEnabled(profile.get());
    try {
        profile.update(Json{{"voiceSupport", wasOn ? "avoid" : "optional"}});
    } catch (const std::exception&) {
        toast.showToast("La scelta sulla voce non è stata salvata. Riprova.");
        return false;
    }
    toast.showToast(wasOn ? "Voce disattivata." : "Voce attivata: il microfono compare negli esercizi di Denominazione.");
    return true;
}

} // namespace nomeva
