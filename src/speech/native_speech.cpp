/*
 * Chooses the speech backend at compile time and offers one shared service, created on first use,
 * as well as a voice listing that goes through its own factory.
 */
#include "speech/speech_service.h"
#include "speech/synthesizer.h"

#ifndef _WIN32
#include "speech/espeak_synthesizer.h"
#endif

namespace nomeva {

SynthesizerFactory platformSynthesizerFactory()
{
#ifdef _WIN32
    // The factory itself can be obtained normally; the error is thrown only when it is called,
    // where SpeechService catches it and reports it.
    return []() -> std::unique_ptr<Synthesizer> {
        throw SynthesizerError("La sintesi vocale di Windows non è ancora disponibile.");
    };
#else
    return espeakFactory(EspeakSynthesizer::Output::Playback);
#endif
}

SpeechService& nativeSpeechService()
{
    // Deliberately leaked: the worker keeps serving until the process ends.
    static SpeechService* service = new SpeechService(platformSynthesizerFactory());
    return *service;
}

std::vector<std::string> nativeVoices()
{
    return listVoices(platformSynthesizerFactory());
}

} // namespace nomeva
