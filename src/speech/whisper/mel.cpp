/*
 * Converts a clip of audio into a grid of scaled log energies whose size depends only on the
 * number of mel rows. Each frame is cut from the signal around its centre, windowed, transformed
 * by a recursive FFT, squared into 201 bins and weighted by the caller's filters. The window and
 * twiddle factors sit in one shared table, built on first use and only read afterwards. Scaling
 * needs the loudest value, so it runs as a second pass over the whole grid.
 */
#include "speech/whisper/mel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nomeva::whisper {

namespace {

struct FftTables {
    std::vector<float> cosine, sine; // exp(-2 pi i j / N) = cosine[j] + i sine[j]
    std::vector<float> window;

    FftTables() : cosine(kFftSize), sine(kFftSize), window(kFftSize)
    {
        for (int j = 0; j < kFftSize; ++j) {
            const double angle = -2.0 * std::numbers::pi * j / kFftSize;
            cosine[static_cast<std::size_t>(j)] = static_cast<float>(std::cos(angle));
            sine[static_cast<std::size_t>(j)] = static_cast<float>(std::sin(angle));
            // Dividing by N, not N - 1, makes the window periodic: window[0] is 0 and the peak of
            // 1 falls at index 200.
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
    // 4 is tried before 2 to reach the multiplication-free branch in fft, so 400 splits into 4, 4,
    // 5, 5. A size that none of these divides is returned whole, which makes m equal 1 and sends
    // it to the direct DFT.
    for (int p : {4, 2, 5, 3})
        if (n % p == 0)
            return p;
    return n;
}

// Mixed-radix decimation in time over real input: (re, im)[0..n) = DFT of in[0], in[stride], ...
// twStride = N / n turns the size-n twiddles into indices of the size-N tables.
void fft(const float* in, int stride, float* re, float* im, int n, int twStride)
{
    const auto& t = tables();
    const int p = radixOf(n);
    const int m = n / p;
    if (m == 1) {
        // A direct DFT of p samples.
        for (int s = 0; s < p; ++s) {
            float sumRe = 0.0f, sumIm = 0.0f;
            for (int q = 0; q < p; ++q) {
                // Reducing q * s modulo p keeps the index inside the table: for p = 5 the stride
                // is 80, so the largest index is 320.
                const std::size_t w = static_cast<std::size_t>((q * s % p) * twStride);
                sumRe += in[q * stride] * t.cosine[w];
                sumIm += in[q * stride] * t.sine[w];
            }
            re[s] = sumRe;
            im[s] = sumIm;
        }
        return;
    }
    // Each sub-transform takes every p-th sample and fills its own block of m outputs, so the
    // blocks never overlap.
    for (int q = 0; q < p; ++q)
        fft(in + q * stride, stride * p, re + q * m, im + q * m, m, twStride * p);
    // All p inputs are copied here before anything is written, because the results go back into
    // the same slots. Five entries suffice, as a radix above 5 occurs only with m == 1.
    float tr[5], ti[5];
    for (int k = 0; k < m; ++k) {
        // Twiddle the k-th output of each sub-transform, then combine them with a size-p DFT.
        for (int q = 0; q < p; ++q) {
            const std::size_t w = static_cast<std::size_t>(q * k * twStride);
            const float xr = re[q * m + k], xi = im[q * m + k];
            tr[q] = xr * t.cosine[w] - xi * t.sine[w];
            ti[q] = xr * t.sine[w] + xi * t.cosine[w];
        }
        // The size-4 twiddles are 1, -i, -1 and i, so sums and swapped parts replace the
        // multiplications.
        if (p == 4) {
            const float ar = tr[0] + tr[2], ai = ti[0] + ti[2];
            const float br = tr[0] - tr[2], bi = ti[0] - ti[2];
            const float cr = tr[1] + tr[3], ci = ti[1] + ti[3];
            const float dr = tr[1] - tr[3], di = ti[1] - ti[3];
            re[k] = ar + cr;
            im[k] = ai + ci;
            re[m + k] = br + di; // b - i d
            im[m + k] = bi - dr;
            re[2 * m + k] = ar - cr;
            im[2 * m + k] = ai - ci;
            re[3 * m + k] = br - di; // b + i d
            im[3 * m + k] = bi + dr;
            continue;
        }
        const int step = (kFftSize / p);
        for (int s = 0; s < p; ++s) {
            float sumRe = 0.0f, sumIm = 0.0f;
            for (int q = 0; q < p; ++q) {
                const std::size_t w = static_cast<std::size_t>((q * s % p) * step);
                sumRe += tr[q] * t.cosine[w] - ti[q] * t.sine[w];
                sumIm += tr[q] * t.sine[w] + ti[q] * t.cosine[w];
            }
            re[s * m + k] = sumRe;
            im[s * m + k] = sumIm;
        }
    }
}

} // namespace

void powerSpectrum(const float* frame, float* power)
{
    float re[kFftSize], im[kFftSize];
    fft(frame, 1, re, im, kFftSize, 1);
    // The input is real, so the bins above 200 mirror the ones kept.
    for (int k = 0; k < kFftBins; ++k)
        power[k] = re[k] * re[k] + im[k] * im[k];
}

// filters must hold at least mels x 201 values, since its rows are addressed by raw pointer.
MelSpectrogram logMelSpectrogram(const float* samples, std::size_t count, const std::vector<float>& filters, int mels)
{
    const std::size_t length = std::min<std::size_t>(count, kChunkSamples);
    // Sample at a position of the centred signal, reflected at both ends of the 30-s window.
    const auto sampleAt = [&](long index) -> float {
        // The edge sample is not repeated: -1 reads sample 1, and 480000 reads 479998.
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
        // A filter with no non-zero weight keeps lo = 201 and hi = 0, so its sum loop never runs
        // and it yields the floor.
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
        // Frame t is centred on sample t * 160; frame 0 covers -200 to 199.
        const long start = static_cast<long>(t) * kHop - kFftSize / 2;
        // Past the end of a short clip only zeros remain (the reflection at 30 s brings back zeros too).
        bool silent = start >= static_cast<long>(length) && length + kFftSize <= static_cast<std::size_t>(kChunkSamples);
        if (!silent) {
            silent = true;
            for (int i = 0; i < kFftSize; ++i) {
                const float s = sampleAt(start + i);
                silent = silent && s == 0.0f;
                frame[i] = s * window[static_cast<std::size_t>(i)];
            }
        }
        // Silent frames skip the FFT. maximum needs no update, as it already starts at this value.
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
    // With a maximum of 1 the floor is -7, and the output lies between -0.75 and 1.25. An all-zero
    // clip gives -1.5 everywhere.
    const float floor = maximum - 8.0f;
    for (float& v : mel.data)
        v = (std::max(v, floor) + 4.0f) / 4.0f;
    return mel;
}

} // namespace nomeva::whisper
