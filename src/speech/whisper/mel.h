#pragma once

#include <cstddef>
#include <vector>

namespace nomeva::whisper {

inline constexpr int kSampleRate = 16000;
inline constexpr int kFftSize = 400;
inline constexpr int kHop = 160;
inline constexpr int kFftBins = kFftSize / 2 + 1;
inline constexpr int kChunkSamples = 30 * kSampleRate;
inline constexpr int kChunkFrames = kChunkSamples / kHop; // 3000

struct MelSpectrogram {
    int mels = 0;
    int frames = 0;
    std::vector<float> data; // mels x frames, row-major
};

// Log-mel spectrogram of one 30-second window: the samples (16 kHz mono) are cut or padded with
// zeros to 30 s, framed with a periodic 400-point Hann window every 160 samples (reflected at the
// edges), and the power spectrum goes through the filters (mels x 201). Values are log10, floored
// at the maximum minus 8, then mapped by (x + 4) / 4.
MelSpectrogram logMelSpectrogram(const float* samples, std::size_t count, const std::vector<float>& filters, int mels);

// Power spectrum |X_k|^2, k = 0..200, of one windowed 400-sample frame.
void powerSpectrum(const float* frame, float* power);

} // namespace nomeva::whisper
