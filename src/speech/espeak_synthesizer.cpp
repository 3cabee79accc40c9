/*
 * Speaks text through espeak-ng, either to the sound card or into a sample buffer. Constructing an
 * instance starts the library if needed, and the first speak opens the audio output. The library's
 * state sits behind one mutex that each method calling into espeak takes first, so a voice or rate
 * set through one instance applies to the others too. Failures surface as SynthesizerError.
 */
#include "speech/espeak_synthesizer.h"

#include "common/numbers.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <cstring>
#include <mutex>
#include <optional>

namespace nomeva {

namespace {

// Process-wide state, guarded by the mutex. The output stays empty until one has been opened
// successfully, which is also how stop and waitUntilDone know whether there is anything to act on.
struct Library {
    std::mutex mutex;
    bool started = false;
    std::string startError;
    std::optional<EspeakSynthesizer::Output> output;
};

Library& library()
{
    static Library instance;
    return instance;
}

std::string statusText(espeak_ng_STATUS status)
{
    char buffer[512] = {};
    espeak_ng_GetStatusCodeMessage(status, buffer, sizeof buffer);
    return buffer;
}

// Synthesised samples arrive here in memory output; user_data is the instance's buffer.
int collectSamples(short* wav, int count, espeak_EVENT* events)
{
    // Calls without samples are ignored, and so is playback, where speak passes no buffer.
    // Returning 0 tells espeak to continue.
    if (wav && count > 0 && events && events->user_data) {
        auto* samples = static_cast<std::vector<std::int16_t>*>(events->user_data);
        samples->insert(samples->end(), wav, wav + count);
    }
    return 0;
}

// Loads the voice data once per process; a failure is final for the run.
void start(Library& lib)
{
    if (!lib.started) {
        // Set before the attempt, so a failed start is not repeated; later constructors throw the
        // stored error instead.
        lib.started = true;
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        if (status != ENS_OK)
            lib.startError = "espeak-ng non si avvia: " + statusText(status);
    }
    if (!lib.startError.empty())
        throw SynthesizerError(lib.startError);
}

// The audio output is opened on first use, so listing voices never touches the sound card.
void openOutput(Library& lib, EspeakSynthesizer::Output output)
{
    // Asking again for the output already open does nothing, while asking for the other one
    // throws.
    if (lib.output) {
        if (*lib.output != output)
            throw SynthesizerError("espeak-ng è già in uso con un'altra uscita audio.");
        return;
    }
    const auto mode = output == EspeakSynthesizer::Output::Playback ? ENOUTPUT_MODE_SPEAK_AUDIO
                                                                    : ENOUTPUT_MODE_SYNCHRONOUS;
    const espeak_ng_STATUS status = espeak_ng_InitializeOutput(mode, 0, nullptr);
    if (status != ENS_OK)
        throw SynthesizerError("espeak-ng non apre l'uscita audio: " + statusText(status));
    espeak_SetSynthCallback(collectSamples);
    // Recorded only after success, so a failed opening is tried again at the next speak.
    lib.output = output;
}

// The first language of espeak's list: a priority byte, then the tag, for each entry.
std::string firstLanguage(const char* languages)
{
    if (!languages || languages[0] == 0)
        return {};
    // Skips the priority byte and reads up to the first zero: the bytes 5, 'i', 't', 0 give "it".
    return languages + 1;
}

} // namespace

EspeakSynthesizer::EspeakSynthesizer(Output output) : output_(output)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    start(lib);
    // Read once here, after start has succeeded, because the rate comes from the loaded voice
    // data.
    sampleRate_ = espeak_ng_GetSampleRate();
}

std::vector<Voice> EspeakSynthesizer::voices()
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    const espeak_VOICE** list = espeak_ListVoices(nullptr);
    if (!list)
        throw SynthesizerError("espeak-ng non elenca le voci.");
    std::vector<Voice> voices;
    // The array ends with a null pointer, and absent names or identifiers become empty strings.
    for (; *list; ++list) {
        const espeak_VOICE* v = *list;
        voices.push_back({v->identifier ? v->identifier : "", v->name ? v->name : "", firstLanguage(v->languages)});
    }
    return voices;
}

void EspeakSynthesizer::selectVoice(const Voice& voice)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    const espeak_ERROR result = espeak_SetVoiceByName(voice.id.c_str());
    if (result != EE_OK)
        throw SynthesizerError("espeak-ng non trova la voce " + voice.name + ".");
}

RateRange EspeakSynthesizer::rateRange()
{
    return {espeakRATE_MINIMUM, espeakRATE_NORMAL, espeakRATE_MAXIMUM};
}

void EspeakSynthesizer::setRate(double rate)
{
    const RateRange range = rateRange();
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well.
    if (!(rate >= range.minimum && rate <= range.maximum))
        throw SynthesizerError("Velocità fuori dall'intervallo di espeak-ng.");
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    if (espeak_SetParameter(espeakRATE, static_cast<int>(roundHalfUp(rate)), 0) != EE_OK)
        throw SynthesizerError("espeak-ng rifiuta la velocità.");
}

void EspeakSynthesizer::speak(const std::string& text, bool interrupt)
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    openOutput(lib, output_);
    // Cancelling comes before clearing, so samples of the interrupted text do not land in the
    // emptied buffer. Without interrupt, new samples are appended to the earlier ones.
    if (interrupt) {
        espeak_Cancel();
        samples_.clear();
    }
    // The buffer's address travels with the request and comes back to collectSamples in each
    // event.
    void* userData = output_ == Output::Memory ? &samples_ : nullptr;
    // The size counts the terminating zero as well, hence the added one.
    const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                             nullptr, userData);
    if (result != EE_OK)
        throw SynthesizerError("espeak-ng non riesce a parlare.");
}

void EspeakSynthesizer::stop()
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // Before any output is open nothing can be playing, so there is nothing to cancel.
    if (lib.output)
        espeak_Cancel();
}

void EspeakSynthesizer::waitUntilDone()
{
    Library& lib = library();
    std::lock_guard lock(lib.mutex);
    // The lock is held for the whole wait, so calls from other threads, stop included, proceed
    // only after the speech has ended.
    if (lib.output)
        espeak_Synchronize();
}

SynthesizerFactory espeakFactory(EspeakSynthesizer::Output output)
{
    return [output]() -> std::unique_ptr<Synthesizer> { return std::make_unique<EspeakSynthesizer>(output); };
}

} // namespace nomeva
