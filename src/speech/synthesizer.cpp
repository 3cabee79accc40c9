/*
 * Picks and sets up an Italian voice on a synthesiser, and turns its voices into display text.
 * Preparation is best effort and reports what was accepted, whereas listing creates its own
 * synthesiser and passes failures on as SynthesizerError.
 */
#include "speech/synthesizer.h"

#include "common/text.h"

namespace nomeva {

std::optional<std::size_t> chooseItalianVoice(const std::vector<Voice>& voices)
{
    for (std::size_t i = 0; i < voices.size(); ++i) {
        const std::string tag = toLowerAscii(voices[i].language);
        if (tag.size() >= 2 && tag.starts_with("it"))
            return i;
    }
    return std::nullopt;
}

double slowedRate(const RateRange& range)
{
    // With a minimum of 80 and a normal rate of 180 this gives 80 + 100 * 0.85 = 165.
    return range.minimum + (range.normal - range.minimum) * 0.85;
}

SynthesizerSetup prepareForItalian(Synthesizer& synthesizer)
{
    SynthesizerSetup setup;
    try {
        const auto voices = synthesizer.voices();
        if (const auto index = chooseItalianVoice(voices)) {
            synthesizer.selectVoice(voices[*index]);
            // Recorded after selectVoice has returned, so a refused voice leaves the field empty.
            // The rate has its own try block and is still set when the voice fails.
            setup.voice = voices[*index];
        }
    } catch (const std::exception&) {
        // The default voice speaks instead.
    }
    try {
        const double rate = slowedRate(synthesizer.rateRange());
        synthesizer.setRate(rate);
        setup.rate = rate;
    } catch (const std::exception&) {
        // The default rate stays.
    }
    return setup;
}

std::string describeVoice(const Voice& voice)
{
    return voice.name + " (" + voice.language + ")";
}

std::vector<std::string> listVoices(const SynthesizerFactory& factory)
{
    std::unique_ptr<Synthesizer> synthesizer;
    std::vector<Voice> voices;
    try {
        synthesizer = factory();
        if (!synthesizer)
            throw SynthesizerError("Sintesi vocale non disponibile.");
        voices = synthesizer->voices();
    } catch (const SynthesizerError&) {
        // Must come before the std::exception handler, which would otherwise catch this derived
        // type too.
        throw;
    } catch (const std::exception& e) {
        throw SynthesizerError(e.what());
    }
    std::vector<std::string> described;
    described.reserve(voices.size());
    for (const auto& voice : voices)
        described.push_back(describeVoice(voice));
    return described;
}

} // namespace nomeva
