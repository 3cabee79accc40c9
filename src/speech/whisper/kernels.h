#pragma once

#include "speech/whisper/quant.h"

#include <cstddef>

namespace nomeva::whisper::kernels {

// Width of a packed column panel of the matrix product.
inline constexpr std::size_t kPanel = 16;

// The instruction set the kernels picked for this processor ("avx512", "avx2" or "generic").
const char* isaName();

// Dot product of one weight row of k elements with an activation vector: x for F32/F16 rows,
// xq (the same vector quantised) for quantised rows.
float dotRow(TensorType type, const void* row, const float* x, const BlockQ8* xq, std::size_t k);

// y[n] (+)= dot(row n of w, x) for n in [0, rows); rowStride is in bytes.
void matVec(TensorType type, const void* w, std::size_t rowStride, std::size_t rows, std::size_t k, const float* x,
            const BlockQ8* xq, float* y, bool accumulate);

float dotF32(const float* a, const float* b, std::size_t n);
// y[j] = dot(a + j * lda, x) over n values, for j < rows.
void dotRowsF32(const float* a, std::size_t lda, std::size_t rows, const float* x, std::size_t n, float* y);
// out[0..n) += sum over j < rows of p[j] * (v + j * ldv)[0..n).
void weightedSumF32(const float* v, std::size_t ldv, std::size_t rows, const float* p, std::size_t n, float* out);
// y += a * x
void axpyF32(float a, const float* x, float* y, std::size_t n);
void expInPlace(float* x, std::size_t n);
// GELU in its tanh form: 0.5 x (1 + tanh(sqrt(2/pi) (x + 0.044715 x^3))).
void geluInPlace(float* x, std::size_t n);
// x[i] = exp(scale * (x[i] - max)) / sum over the row.
void softmaxInPlace(float* x, std::size_t n, float scale);

// C[m x n] += A[m x k] * B^T (or = when accumulate is false) where B (n x k) has been packed in
// panels of kPanel columns: packed[(p * k + kk) * kPanel + j] = B[p * kPanel + j][kk], zero beyond n.
void gemmPacked(std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda, const float* packed,
                float* c, std::size_t ldc, bool accumulate = true);

// Rows of A the tiles take at once.
std::size_t tileRows();
// The same product with A already laid out in groups of tileRows() rows: element (g * tileRows() + r, kk)
// at a[g * groupStride + kk * stepStride + r]. Rows of the last group past m must be readable; they
// do not reach C.
void gemmGrouped(std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t groupStride,
                 std::size_t stepStride, const float* packed, float* c, std::size_t ldc, bool accumulate = true);

// Softmax down the columns of a rows x cols matrix (leading dimension ld): for every column c,
// x[r][c] = exp(scale * (x[r][c] - max over r)) / sum over r.
void softmaxColumns(float* x, std::size_t rows, std::size_t cols, std::size_t ld, float scale);

} // namespace nomeva::whisper::kernels
