// The log-mel spectrogram against a direct evaluation of its definition.

#include "speech/whisper/mel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace nomeva::whisper {
namespace {

// Direct DFT in double precision.
std::vector<double> directPower(const std::vector<double>& frame)
{
    std::vector<double> power(kFftBins);
    for (int k = 0; k < kFftBins; ++k) {
        std::complex<double> sum = 0;
        for (int n = 0; n < kFftSize; ++n)
            sum += frame[static_cast<std::size_t>(n)] * std::polar(1.0, -2.0 * std::numbers::pi * k * n / kFftSize);
        power[static_cast<std::size_t>(k)] = std::norm(sum);
    }
    return power;
}

TEST(WhisperMel, PowerSpectrumMatchesDirectTransform)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> frame(kFftSize);
    for (float& v : frame)
        v = dist(rng);
    frame[0] = 3.0f; // an impulse on top of the noise
    std::vector<float> power(kFftBins);
    powerSpectrum(frame.data(), power.data());
    const std::vector<double> expected = directPower(std::vector<double>(frame.begin(), frame.end()));
    for (int k = 0; k < kFftBins; ++k)
        EXPECT_NEAR(power[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)],
                    1e-4 * (1 + expected[static_cast<std::size_t>(k)]))
            << "bin " << k;
}

TEST(WhisperMel, PureToneLandsInItsBin)
{
    // 1000 Hz is bin 25 of a 400-point transform at 16 kHz.
    std::vector<float> frame(kFftSize);
    for (int n = 0; n < kFftSize; ++n)
        frame[static_cast<std::size_t>(n)] = static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * n / kSampleRate));
    std::vector<float> power(kFftBins);
    powerSpectrum(frame.data(), power.data());
    EXPECT_NEAR(power[25], 200.0 * 200.0, 1.0);
    for (int k = 0; k < kFftBins; ++k)
        if (k != 25) {
            EXPECT_LT(power[static_cast<std::size_t>(k)], 1e-3) << "bin " << k;
        }
}

// The whole definition, evaluated naively: centred frames with reflection, periodic Hann window,
// direct DFT, filters, log10 with the 1e-10 and max - 8 floors, (x + 4) / 4.
std::vector<double> referenceLogMel(const std::vector<float>& samples, const std::vector<float>& filters, int mels,
                                    const std::vector<int>& frames, double& maximum)
{
    const auto sampleAt = [&](long i) -> double {
        if (i < 0)
            i = -i;
        if (i >= kChunkSamples)
            i = 2L * (kChunkSamples - 1) - i;
        return static_cast<std::size_t>(i) < samples.size() ? samples[static_cast<std::size_t>(i)] : 0.0;
    };
    std::vector<double> out;
    maximum = -10;
    for (int t = 0; t < kChunkFrames; ++t) {
        std::vector<double> frame(kFftSize);
        for (int n = 0; n < kFftSize; ++n)
            frame[static_cast<std::size_t>(n)] = sampleAt(static_cast<long>(t) * kHop - kFftSize / 2 + n) * 0.5 *
                                                 (1 - std::cos(2 * std::numbers::pi * n / kFftSize));
        const bool wanted = std::find(frames.begin(), frames.end(), t) != frames.end();
        bool silent = true;
        for (double v : frame)
            silent = silent && v == 0.0;
        if (silent || (!wanted && t % 7 != 0)) // the maximum sits in a loud frame; sample a subset
            continue;
        const std::vector<double> power = directPower(frame);
        for (int m = 0; m < mels; ++m) {
            double sum = 0;
            for (int k = 0; k < kFftBins; ++k)
                sum += filters[static_cast<std::size_t>(m * kFftBins + k)] * power[static_cast<std::size_t>(k)];
            const double value = std::log10(std::max(sum, 1e-10));
            maximum = std::max(maximum, value);
            if (wanted)
                out.push_back(value);
        }
    }
    for (double& v : out)
        v = (std::max(v, maximum - 8) + 4) / 4;
    return out;
}

TEST(WhisperMel, SpectrogramFollowsItsDefinition)
{
    // Triangular filters over a few bins each, like the real ones.
    const int mels = 12;
    std::vector<float> filters(static_cast<std::size_t>(mels * kFftBins), 0.0f);
    for (int m = 0; m < mels; ++m)
        for (int k = 0; k < kFftBins; ++k) {
            const double centre = 4 + 15.0 * m;
            filters[static_cast<std::size_t>(m * kFftBins + k)] =
                static_cast<float>(std::max(0.0, 1 - std::fabs(k - centre) / 8.0) * 0.01);
        }
    // A chirp with a quiet tail, 2 s long: frames near the start test the reflection, the tail
    // tests the floor, frames past the end test silence.
    std::vector<float> samples(2 * kSampleRate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        samples[i] = static_cast<float>(std::sin(2 * std::numbers::pi * (200 + 900 * t) * t) * (t < 1.5 ? 0.8 : 1e-6));
    }
    const MelSpectrogram mel = logMelSpectrogram(samples.data(), samples.size(), filters, mels);
    ASSERT_EQ(mel.mels, mels);
    ASSERT_EQ(mel.frames, kChunkFrames);
    const std::vector<int> frames{0, 1, 2, 57, 140, 180, 199, 200, 201, 2999};
    double maximum = 0;
    const std::vector<double> expected = referenceLogMel(samples, filters, mels, frames, maximum);
    std::size_t next = 0;
    for (int t : frames) {
        for (int m = 0; m < mels; ++m) {
            const float got = mel.data[static_cast<std::size_t>(m) * kChunkFrames + static_cast<std::size_t>(t)];
            const bool computed = t < 201; // later frames are all silence
            const double want = computed ? expected[next++] : (std::max(-10.0, maximum - 8) + 4) / 4;
            EXPECT_NEAR(got, want, 2e-4) << "frame " << t << " mel " << m;
        }
    }
}

TEST(WhisperMel, LongInputIsCutAtThirtySecondsAndSilenceIsFlat)
{
    const std::vector<float> filters(static_cast<std::size_t>(2 * kFftBins), 1.0f);
    std::vector<float> silence(100);
    const MelSpectrogram quiet = logMelSpectrogram(silence.data(), silence.size(), filters, 2);
    for (float v : quiet.data)
        ASSERT_FLOAT_EQ(v, (-10.0f + 4.0f) / 4.0f);

    // Noise in the second half-minute must not change the first.
    std::vector<float> longer(kChunkSamples + 5 * kSampleRate, 0.0f);
    for (std::size_t i = 0; i < 1000; ++i)
        longer[i] = 0.5f;
    for (std::size_t i = kChunkSamples; i < longer.size(); ++i)
        longer[i] = (i % 2) ? 1.0f : -1.0f;
    const MelSpectrogram cut = logMelSpectrogram(longer.data(), longer.size(), filters, 2);
    const MelSpectrogram alone = logMelSpectrogram(longer.data(), kChunkSamples, filters, 2);
    EXPECT_EQ(cut.data, alone.data);
}

} // namespace
} // namespace nomeva::whisper
