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
    float (*dotF32)(const float* a, const float* b, std::size_t n);
    void (*axpyF32)(float a, const float* x, float* y, std::size_t n);
    void (*expInPlace)(float* x, std::size_t n);
    void (*geluInPlace)(float* x, std::size_t n);
    // C tile of up to rows x kPanel += A rows * packed panel, over kc steps.
    std::size_t tileRows;
    void (*tile)(std::size_t kc, const float* a, std::size_t lda, const float* panel, float* c, std::size_t ldc);
};

const KernelTable& genericKernels();
// Null when the processor or the compiler lacks the instructions.
const KernelTable* avx2Kernels();
const KernelTable* avx512Kernels();

} // namespace nomeva::whisper::kernels
