#include "speech/espeak_synthesizer.h"
#include "speech/speech_service.h"

namespace nomeva {

SpeechService& nativeSpeechService()
{
    // Deliberately leaked: the worker keeps serving until the process ends.
    static SpeechService* service = new SpeechService(espeakFactory(EspeakSynthesizer::Output::Playback));
    return *service;
}

std::vector<std::string> nativeVoices()
{
    return listVoices(espeakFactory(EspeakSynthesizer::Output::Playback));
}

} // namespace nomeva
