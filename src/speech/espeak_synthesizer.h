#pragma once

#include "speech/synthesizer.h"

#include <cstdint>
#include <vector>

namespace nomeva {

// The Linux backend over libespeak-ng. The library keeps one global state per process, so
// every instance shares it under one lock, and its audio output is fixed by the first
// instance that speaks: a later instance that speaks with the other output is refused.
class EspeakSynthesizer final : public Synthesizer {
public:
    enum class Output {
        Playback, // the library plays the audio itself; speak returns at once
        Memory,   // speak synthesises to memory before returning (files, tests)
    };

    explicit EspeakSynthesizer(Output output);

    std::vector<Voice> voices() override;
    void selectVoice(const Voice& voice) override;
    RateRange rateRange() override;
    void setRate(double rate) override;
    void speak(const std::string& text, bool interrupt) override;
    void stop() override;

    // Playback: returns when everything queued has been played.
    void waitUntilDone();
    // Memory: 16-bit mono samples of what was said since the last interruption.
    const std::vector<std::int16_t>& samples() const { return samples_; }
    int sampleRate() const { return sampleRate_; }

private:
    Output output_;
    int sampleRate_ = 0;
    std::vector<std::int16_t> samples_;
};

SynthesizerFactory espeakFactory(EspeakSynthesizer::Output output);

} // namespace nomeva
