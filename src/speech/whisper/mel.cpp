#include "speech/whisper/mel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace nomeva::whisper {

namespace {

using Complex = std::complex<float>;

struct FftTables {
    std::vector<Complex> twiddle; // exp(-2 pi i j / N)
    std::vector<float> window;

    FftTables() : twiddle(kFftSize), window(kFftSize)
    {
        for (int j = 0; j < kFftSize; ++j) {
            const double angle = -2.0 * std::numbers::pi * j / kFftSize;
            twiddle[static_cast<std::size_t>(j)] = Complex(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
            window[static_cast<std::size_t>(j)] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * j / kFftSize)));
        }
    }
};

const FftTables& tables()
{
    static const FftTables t;
    return t;
}

int radixOf(int n)
{
    for (int p : {4, 2, 3, 5})
        if (n % p == 0)
            return p;
    return n;
}

// Mixed-radix decimation in time: out[0..n) = DFT of in[0], in[stride], ...
void fft(const float* in, int stride, Complex* out, int n, int twStride)
{
    if (n == 1) {
        out[0] = Complex(in[0], 0.0f);
        return;
    }
    const auto& tw = tables().twiddle;
    const int p = radixOf(n);
    const int m = n / p;
    for (int q = 0; q < p; ++q)
        fft(in + q * stride, stride * p, out + q * m, m, twStride * p);
    Complex t[8];
    Complex* scratch = p <= 8 ? t : nullptr;
    std::vector<Complex> big;
    if (!scratch) {
        big.resize(static_cast<std::size_t>(p));
        scratch = big.data();
    }
    for (int k = 0; k < m; ++k) {
        for (int q = 0; q < p; ++q)
            scratch[q] = out[q * m + k] * tw[static_cast<std::size_t>(q * k * twStride % kFftSize)];
        for (int s = 0; s < p; ++s) {
            Complex sum = scratch[0];
            for (int q = 1; q < p; ++q)
                sum += scratch[q] * tw[static_cast<std::size_t>((m * q * s % n) * twStride)];
            out[s * m + k] = sum;
        }
    }
}

} // namespace

void powerSpectrum(const float* frame, float* power)
{
    Complex spectrum[kFftSize];
    fft(frame, 1, spectrum, kFftSize, 1);
    for (int k = 0; k < kFftBins; ++k)
        power[k] = std::norm(spectrum[k]);
}

MelSpectrogram logMelSpectrogram(const float* samples, std::size_t count, const std::vector<float>& filters, int mels)
{
    const std::size_t length = std::min<std::size_t>(count, kChunkSamples);
    // Sample at a position of the centred signal, reflected at both ends of the 30-s window.
    const auto sampleAt = [&](long index) -> float {
        if (index < 0)
            index = -index;
        else if (index >= kChunkSamples)
            index = 2L * (kChunkSamples - 1) - index;
        return index >= 0 && static_cast<std::size_t>(index) < length ? samples[index] : 0.0f;
    };

    // Each filter touches only a few bins; remember where it is non-zero.
    std::vector<int> first(static_cast<std::size_t>(mels), 0), last(static_cast<std::size_t>(mels), 0);
    for (int m = 0; m < mels; ++m) {
        const float* f = &filters[static_cast<std::size_t>(m) * kFftBins];
        int lo = kFftBins, hi = 0;
        for (int k = 0; k < kFftBins; ++k)
            if (f[k] != 0.0f) {
                lo = std::min(lo, k);
                hi = k + 1;
            }
        first[static_cast<std::size_t>(m)] = lo;
        last[static_cast<std::size_t>(m)] = hi;
    }

    MelSpectrogram mel;
    mel.mels = mels;
    mel.frames = kChunkFrames;
    mel.data.assign(static_cast<std::size_t>(mels) * kChunkFrames, 0.0f);
    const auto& window = tables().window;
    float frame[kFftSize];
    float power[kFftBins];
    constexpr float kSilence = -10.0f; // log10 of the 1e-10 floor
    float maximum = kSilence;
    for (int t = 0; t < kChunkFrames; ++t) {
        const long start = static_cast<long>(t) * kHop - kFftSize / 2;
        bool silent = true;
        for (int i = 0; i < kFftSize; ++i) {
            const float s = sampleAt(start + i);
            silent = silent && s == 0.0f;
            frame[i] = s * window[static_cast<std::size_t>(i)];
        }
        if (silent) {
            for (int m = 0; m < mels; ++m)
                mel.data[static_cast<std::size_t>(m) * kChunkFrames + static_cast<std::size_t>(t)] = kSilence;
            continue;
        }
        powerSpectrum(frame, power);
        for (int m = 0; m < mels; ++m) {
            const float* f = &filters[static_cast<std::size_t>(m) * kFftBins];
            double sum = 0.0;
            for (int k = first[static_cast<std::size_t>(m)]; k < last[static_cast<std::size_t>(m)]; ++k)
                sum += static_cast<double>(f[k]) * power[k];
            const float value = std::log10(std::max(static_cast<float>(sum), 1e-10f));
            mel.data[static_cast<std::size_t>(m) * kChunkFrames + static_cast<std::size_t>(t)] = value;
            maximum = std::max(maximum, value);
        }
    }
    const float floor = maximum - 8.0f;
    for (float& v : mel.data)
        v = (std::max(v, floor) + 4.0f) / 4.0f;
    return mel;
}

} // namespace nomeva::whisper
