#pragma once

// Internal: one table of kernel entry points per instruction set.

#include "speech/whisper/quant.h"

#include <cstddef>

namespace nomeva::whisper::kernels {

struct KernelTable {
    const char* name;
    float (*dotQ4_0)(const void* row, const BlockQ8* x, std::size_t blocks);
    float (*dotQ4_1)(const void* row, const BlockQ8* x, std::size_t blocks);
    float (*dotQ8_0)(const void* row, const BlockQ8* x, std::size_t blocks);
    float (*dotF16)(const void* row, const float* x, std::size_t n);
    // Four rows rowStride bytes apart at once: out[r] = dot(row r, x).
    void (*dotQ4_0x4)(const void* rows, std::size_t rowStride, const BlockQ8* x, std::size_t blocks, float* out);
    void (*dotQ4_1x4)(const void* rows, std::size_t rowStride, const BlockQ8* x, std::size_t blocks, float* out);
    void (*dotQ8_0x4)(const void* rows, std::size_t rowStride, const BlockQ8* x, std::size_t blocks, float* out);
    // y[j] = dot(a + j * lda, x) over n values, for j < rows.
    void (*dotRowsF32)(const float* a, std::size_t lda, std::size_t rows, const float* x, std::size_t n, float* y);
    // out[0..n) += sum over j < rows of p[j] * (v + j * ldv)[0..n).
    void (*weightedSumF32)(const float* v, std::size_t ldv, std::size_t rows, const float* p, std::size_t n, float* out);
    float (*dotF32)(const float* a, const float* b, std::size_t n);
    void (*axpyF32)(float a, const float* x, float* y, std::size_t n);
    void (*expInPlace)(float* x, std::size_t n);
    void (*geluInPlace)(float* x, std::size_t n);
    // x[i] = exp(scale * (x[i] - max)) / sum.
    void (*softmax)(float* x, std::size_t n, float scale);
    void (*softmaxColumns)(float* x, std::size_t rows, std::size_t cols, std::size_t ld, float scale);
    // A tile of tileRows x kPanel: C (+)= A * B over kc steps, with A as a[kk * aStep + r] and B as
    // panel[kk * kPanel + j]; overwrite replaces C instead of adding to it.
    std::size_t tileRows;
    void (*tile)(std::size_t kc, const float* a, std::size_t aStep, const float* panel, float* c, std::size_t ldc,
                 bool overwrite);
    // The same over two neighbouring panels (panelStride floats apart) at once; may be null.
    void (*tileWide)(std::size_t kc, const float* a, std::size_t aStep, const float* panel, std::size_t panelStride,
                     float* c, std::size_t ldc, bool overwrite);
};

const KernelTable& genericKernels();
// Null when the processor or the compiler lacks the instructions.
const KernelTable* avx2Kernels();
const KernelTable* avx512Kernels();

} // namespace nomeva::whisper::kernels
