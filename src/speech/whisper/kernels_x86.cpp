// Kernels for x86-64 processors with AVX2/FMA/F16C and AVX-512. Compiled with target attributes so
// the program itself still runs on any x86-64; the table is only handed out after a cpu check.

#include "speech/whisper/kernels.h"
#include "speech/whisper/kernels_impl.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// A function marked with this macro may use these instruction sets, and hasAvx2() tests the same
// three features; a feature added here must be added there too.
#define NOMEVA_AVX2 __attribute__((target("avx2,fma,f16c")))
#define NOMEVA_AVX512 __attribute__((target("avx512f,avx2,fma,f16c")))

namespace nomeva::whisper::kernels {

namespace {

// Folds the register in half three times: lanes 1 to 8 become 6, 8, 10, 12, then 16 and 20 in the
// two low lanes, then 36.
NOMEVA_AVX2 inline float hsum256(__m256 v)
{
    __m128 lo = _mm256_castps256_ps128(v);
    const __m128 hi = _mm256_extractf128_ps(v, 1);
    lo = _mm_add_ps(lo, hi);
    lo = _mm_add_ps(lo, _mm_movehl_ps(lo, lo));
    lo = _mm_add_ss(lo, _mm_movehdup_ps(lo));
    return _mm_cvtss_f32(lo);
}

// Converts one half with the F16C instruction, the counterpart of halfToFloat for block scales and
// scalar tails.
NOMEVA_AVX2 inline float half(std::uint16_t h)
{
    return _mm_cvtss_f32(_mm_cvtph_ps(_mm_cvtsi32_si128(h)));
}

// Signed 8-bit codes times signed 8-bit codes, summed in eight 32-bit lanes.
NOMEVA_AVX2 inline __m256 signedDot(__m256i w, __m256i x)
{
    // maddubs wants its first operand unsigned, so the sign of w moves over to x: w = -3 and x = 5
    // become 3 and -5, and a zero w zeroes the product.
    const __m256i absW = _mm256_sign_epi8(w, w);
    const __m256i signedX = _mm256_sign_epi8(x, w);
    // Adjacent products are added in 16 bits with saturation. With x codes between -127 and 127
    // the largest pair sum is 2 * 128 * 127 = 32512, which still fits.
    const __m256i pairs = _mm256_maddubs_epi16(absW, signedX);
    // Multiplying by 1 adds neighbouring 16-bit sums into 32 bits, so each lane holds four
    // products.
    return _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, _mm256_set1_epi16(1)));
}

// The 32 four-bit codes of a block: element j from the low nibble of byte j, element j + 16 from the high.
NOMEVA_AVX2 inline __m256i nibbles(const std::uint8_t* qs)
{
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(qs));
    const __m128i mask = _mm_set1_epi8(0x0f);
    const __m128i lo = _mm_and_si128(raw, mask);
    // AVX2 has no 8-bit shift, so bits of the neighbouring byte slide in and the mask has to
    // remove them.
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(raw, 4), mask);
    // The low nibbles go to the lower half, which lines elements 0 to 31 up with the activation
    // codes in memory order.
    return _mm256_set_m128i(hi, lo);
}

NOMEVA_AVX2 float avx2DotQ4_0(const void* row, const BlockQ8* x, std::size_t blocks)
{
    const auto* w = static_cast<const BlockQ4_0*>(row);
    __m256 acc = _mm256_setzero_ps();
    const __m256i eight = _mm256_set1_epi8(8);
    for (std::size_t b = 0; b < blocks; ++b) {
        const __m256i q = _mm256_sub_epi8(nibbles(w[b].qs), eight);
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x[b].qs));
        // Each block has its own scales, so its lane sums are scaled before they join acc; the
        // eight lanes are added up once, after the last block.
        acc = _mm256_fmadd_ps(_mm256_set1_ps(half(w[b].d) * x[b].d), signedDot(q, y), acc);
    }
    return hsum256(acc);
}

NOMEVA_AVX2 float avx2DotQ4_1(const void* row, const BlockQ8* x, std::size_t blocks)
{
    const auto* w = static_cast<const BlockQ4_1*>(row);
    __m256 acc = _mm256_setzero_ps();
    float offsets = 0.0f;
    for (std::size_t b = 0; b < blocks; ++b) {
        const __m256i q = nibbles(w[b].qs);
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x[b].qs));
        // Codes from 0 to 15 are already unsigned, so they can go first into maddubs without the
        // sign transfer of signedDot, and a pair sum stays under 4000.
        const __m256i pairs = _mm256_maddubs_epi16(q, y);
        const __m256 sum = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, _mm256_set1_epi16(1)));
        acc = _mm256_fmadd_ps(_mm256_set1_ps(half(w[b].d) * x[b].d), sum, acc);
        // The m part needs one multiply per block, because s already carries the scaled sum of the
        // activation codes.
        offsets += half(w[b].m) * x[b].s;
    }
    return hsum256(acc) + offsets;
}

NOMEVA_AVX2 float avx2DotQ8_0(const void* row, const BlockQ8* x, std::size_t blocks)
{
    const auto* w = static_cast<const BlockQ8_0*>(row);
    __m256 acc = _mm256_setzero_ps();
    for (std::size_t b = 0; b < blocks; ++b) {
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w[b].qs));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x[b].qs));
        acc = _mm256_fmadd_ps(_mm256_set1_ps(half(w[b].d) * x[b].d), signedDot(q, y), acc);
    }
    return hsum256(acc);
}

// Four rows at once against one activation vector; four-bit codes are read unsigned and the
// offset (-8 d for q4_0, m for q4_1) is applied through the activation block's scaled sum.
template <bool Offset>
NOMEVA_AVX2 inline void avx2DotQ4x4(const void* rows, std::size_t rowStride, const BlockQ8* x, std::size_t blocks, float* out)
{
    // The shift by 8 comes out of the sum: dw * dx * sum((q - 8) * x) = dw * dx * sum(q * x) - 8 *
    // dw * s, given s = dx * sum(x). With unit scales, q = 3 and x = 5 give 15 - 40 = -25, which
    // is -5 * 5.
    const auto* base = static_cast<const std::uint8_t*>(rows);
    __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    float offsets[4] = {0, 0, 0, 0};
    const __m256i ones = _mm256_set1_epi16(1);
    for (std::size_t b = 0; b < blocks; ++b) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x[b].qs));
        const float dx = x[b].d;
        const float sx = x[b].s;
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            const std::uint8_t* row = base + static_cast<std::size_t>(r) * rowStride;
            float dw, extra;
            const std::uint8_t* qs;
            // The two block types differ in layout, so the format is settled at compile time. The
            // stride is in bytes and is applied before the cast to blocks.
            if constexpr (Offset) {
                const BlockQ4_1& w = reinterpret_cast<const BlockQ4_1*>(row)[b];
                dw = half(w.d);
                extra = half(w.m);
                qs = w.qs;
            } else {
                const BlockQ4_0& w = reinterpret_cast<const BlockQ4_0*>(row)[b];
                dw = half(w.d);
                extra = -8.0f * dw;
                qs = w.qs;
            }
            const __m256i pairs = _mm256_maddubs_epi16(nibbles(qs), y);
            const __m256 sum = _mm256_cvtepi32_ps(_mm256_madd_epi16(pairs, ones));
            acc[r] = _mm256_fmadd_ps(_mm256_set1_ps(dw * dx), sum, acc[r]);
            offsets[r] += extra * sx;
        }
    }
    for (int r = 0; r < 4; ++r)
        out[r] = hsum256(acc[r]) + offsets[r];
}

NOMEVA_AVX2 void avx2DotQ4_0x4(const void* rows, std::size_t rowStride, const BlockQ8* x, std::size_t blocks, float* out)
{
    avx2DotQ4x4<false>(rows, rowStride, x, blocks, out);
}

NOMEVA_AVX2 void avx2DotQ4_1x4(const void* rows, std::size_t rowStride, const BlockQ8* x, std::size_t blocks, float* out)
{
    avx2DotQ4x4<true>(rows, rowStride, x, blocks, out);
}

NOMEVA_AVX2 void avx2DotQ8_0x4(const void* rows, std::size_t rowStride, const BlockQ8* x, std::size_t blocks, float* out)
{
    const auto* base = static_cast<const std::uint8_t*>(rows);
    __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
    for (std::size_t b = 0; b < blocks; ++b) {
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x[b].qs));
        const float dx = x[b].d;
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            const BlockQ8_0& w = reinterpret_cast<const BlockQ8_0*>(base + static_cast<std::size_t>(r) * rowStride)[b];
            const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w.qs));
            acc[r] = _mm256_fmadd_ps(_mm256_set1_ps(half(w.d) * dx), signedDot(q, y), acc[r]);
        }
    }
    for (int r = 0; r < 4; ++r)
        out[r] = hsum256(acc[r]);
}

NOMEVA_AVX2 float avx2DotF16(const void* row, const float* x, std::size_t n)
{
    const auto* h = static_cast<const std::uint8_t*>(row);
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    std::size_t i = 0;
    // Sixteen halves take 32 bytes, so the second load starts 16 bytes, or 8 values, further on
    // than the first.
    for (; i + 16 <= n; i += 16) {
        const __m256 w0 = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 2 * i)));
        const __m256 w1 = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 2 * i + 16)));
        acc0 = _mm256_fmadd_ps(w0, _mm256_loadu_ps(x + i), acc0);
        acc1 = _mm256_fmadd_ps(w1, _mm256_loadu_ps(x + i + 8), acc1);
    }
    float sum = hsum256(_mm256_add_ps(acc0, acc1));
    for (; i < n; ++i) {
        std::uint16_t v;
        std::memcpy(&v, h + 2 * i, 2);
        sum += half(v) * x[i];
    }
    return sum;
}

NOMEVA_AVX2 float avx2DotF32(const float* a, const float* b, std::size_t n)
{
    // Two running sums let one fused multiply-add start before the other has finished. For n = 29
    // the loops take 16, then 8, then 5 values one by one.
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), acc1);
    }
    for (; i + 8 <= n; i += 8)
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc0);
    float sum = hsum256(_mm256_add_ps(acc0, acc1));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

NOMEVA_AVX2 void avx2DotRows(const float* a, std::size_t lda, std::size_t rows, const float* x, std::size_t n, float* y)
{
    for (std::size_t j = 0; j < rows; ++j)
        y[j] = avx2DotF32(a + j * lda, x, n);
}

// Columns in groups of 64 kept in registers while the rows stream by.
NOMEVA_AVX2 void avx2WeightedSum(const float* v, std::size_t ldv, std::size_t rows, const float* p, std::size_t n, float* out)
{
    std::size_t c = 0;
    for (; c + 64 <= n; c += 64) {
        // The eight registers start from out, which makes the result an addition. out is loaded
        // and stored once per 64 columns however many rows there are.
        __m256 acc[8];
        for (int i = 0; i < 8; ++i)
            acc[i] = _mm256_loadu_ps(out + c + 8 * i);
        for (std::size_t j = 0; j < rows; ++j) {
            const __m256 pj = _mm256_set1_ps(p[j]);
            const float* vj = v + j * ldv + c;
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                acc[i] = _mm256_fmadd_ps(pj, _mm256_loadu_ps(vj + 8 * i), acc[i]);
        }
        for (int i = 0; i < 8; ++i)
            _mm256_storeu_ps(out + c + 8 * i, acc[i]);
    }
    // The last n % 64 columns are summed down the rows one at a time; for n = 100 that is 36
    // columns.
    for (; c < n; ++c) {
        float sum = out[c];
        for (std::size_t j = 0; j < rows; ++j)
            sum += p[j] * v[j * ldv + c];
        out[c] = sum;
    }
}

NOMEVA_AVX2 void avx2Axpy(float a, const float* x, float* y, std::size_t n)
{
    const __m256 av = _mm256_set1_ps(a);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(av, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    for (; i < n; ++i)
        y[i] += a * x[i];
}

// exp(x) = 2^n e^r with n = round(x / ln 2) and |r| <= ln 2 / 2 (ln 2 split in two parts so r
// stays exact); e^r by its Taylor series to degree 7 (relative error below 1e-7).
NOMEVA_AVX2 inline __m256 exp256(__m256 x)
{
    // The clamp keeps n between -126 and 127, so the exponent arithmetic below gives a normal
    // float. Inputs under -87 yield about 1.6e-38 and not zero, inputs over 88 stay finite, and a
    // NaN turns into -87 because max returns its second operand.
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-87.0f)), _mm256_set1_ps(88.0f));
    const __m256 n = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.4426950408889634f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // For x = 1, n is 1 and r is 1 - 0.693147 = 0.306853; e^r is 1.35914 and doubling it gives
    // 2.71828.
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(0.693145751953125f), x);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(1.428606765330187e-06f), r);
    __m256 p = _mm256_set1_ps(1.0f / 5040.0f);
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 720.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 120.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 24.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 6.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(0.5f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f));
    // n is added straight to the exponent field of p, which multiplies by 2^n. This works because
    // p stays near 1, between about 0.70 and 1.42.
    const __m256i exponent = _mm256_slli_epi32(_mm256_cvtps_epi32(n), 23);
    return _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(p), exponent));
}

NOMEVA_AVX2 void avx2Exp(float* x, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(x + i, exp256(_mm256_loadu_ps(x + i)));
    if (i < n) {
        // The remaining values go through a padded copy, so nothing past x + n is read or written,
        // and they get the same polynomial as the rest; results for the padding are dropped.
        float tail[8] = {};
        std::memcpy(tail, x + i, (n - i) * sizeof(float));
        _mm256_storeu_ps(tail, exp256(_mm256_loadu_ps(tail)));
        std::memcpy(x + i, tail, (n - i) * sizeof(float));
    }
}

// x * sigmoid(2u) equals the tanh form 0.5 x (1 + tanh(u)).
NOMEVA_AVX2 inline __m256 gelu256(__m256 x)
{
    const __m256 x2 = _mm256_mul_ps(x, x);
    const __m256 inner = _mm256_fmadd_ps(_mm256_mul_ps(x2, x), _mm256_set1_ps(0.044715f), x);
    // The factor is -2 * sqrt(2 / pi), so e is exp(-2u) and the quotient x / (1 + e) is x *
    // sigmoid(2u). For x = 1, e is 0.1888 and the result 0.841. The clamp in exp256 keeps e finite
    // for large negative x.
    const __m256 e = exp256(_mm256_mul_ps(inner, _mm256_set1_ps(-1.5957691216057308f)));
    return _mm256_div_ps(x, _mm256_add_ps(_mm256_set1_ps(1.0f), e));
}

NOMEVA_AVX2 void avx2Gelu(float* x, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(x + i, gelu256(_mm256_loadu_ps(x + i)));
    if (i < n) {
        float tail[8] = {};
        std::memcpy(tail, x + i, (n - i) * sizeof(float));
        _mm256_storeu_ps(tail, gelu256(_mm256_loadu_ps(tail)));
        std::memcpy(x + i, tail, (n - i) * sizeof(float));
    }
}

NOMEVA_AVX2 void avx2Softmax(float* x, std::size_t n, float scale)
{
    // Starts close to the lowest float so that real data replaces it; with n below 8 the lanes
    // keep this value and the scalar loop finds the maximum.
    __m256 top = _mm256_set1_ps(-3.4e38f);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        top = _mm256_max_ps(top, _mm256_loadu_ps(x + i));
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, top);
    float maximum = lanes[0];
    for (float v : lanes)
        maximum = std::max(maximum, v);
    for (; i < n; ++i)
        maximum = std::max(maximum, x[i]);
    // exp(scale * x - scale * max) in one fused step
    const __m256 s = _mm256_set1_ps(scale);
    // With x = {1, 3} and scale 2 the shift is -6 and the exponents are -4 and 0.
    const __m256 shift = _mm256_set1_ps(-scale * maximum);
    __m256 sum = _mm256_setzero_ps();
    i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 e = exp256(_mm256_fmadd_ps(_mm256_loadu_ps(x + i), s, shift));
        _mm256_storeu_ps(x + i, e);
        sum = _mm256_add_ps(sum, e);
    }
    float total = hsum256(sum);
    if (i < n) {
        float tail[8];
        // Unused lanes hold -100 as filler; they are neither added to total nor copied back, since
        // adding them would disturb the normalisation.
        for (std::size_t j = 0; j < 8; ++j)
            tail[j] = i + j < n ? x[i + j] * scale - scale * maximum : -100.0f;
        _mm256_storeu_ps(tail, exp256(_mm256_loadu_ps(tail)));
        for (std::size_t j = 0; i + j < n; ++j) {
            x[i + j] = tail[j];
            total += tail[j];
        }
    }
    const __m256 inverse = _mm256_set1_ps(1.0f / total);
    for (i = 0; i + 8 <= n; i += 8)
        _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), inverse));
    for (; i < n; ++i)
        x[i] *= 1.0f / total;
}

NOMEVA_AVX2 void avx2SoftmaxColumns(float* x, std::size_t rows, std::size_t cols, std::size_t ld, float scale)
{
    thread_local std::vector<float> shift, sum;
    // The first row seeds the maxima, so rows must be at least 1. The buffers belong to the thread
    // and keep their storage between calls.
    shift.assign(x, x + cols);
    // Columns from vectorCols on are handled one by one: 20 columns split into 16 and 4.
    const std::size_t vectorCols = cols / 8 * 8;
    for (std::size_t r = 1; r < rows; ++r) {
        const float* row = x + r * ld;
        std::size_t c = 0;
        for (; c < vectorCols; c += 8)
            _mm256_storeu_ps(&shift[c], _mm256_max_ps(_mm256_loadu_ps(&shift[c]), _mm256_loadu_ps(row + c)));
        for (; c < cols; ++c)
            shift[c] = std::max(shift[c], row[c]);
    }
    for (float& v : shift)
        v *= -scale;
    sum.assign(cols, 0.0f);
    const __m256 s = _mm256_set1_ps(scale);
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * ld;
        std::size_t c = 0;
        for (; c < vectorCols; c += 8) {
            const __m256 e = exp256(_mm256_fmadd_ps(_mm256_loadu_ps(row + c), s, _mm256_loadu_ps(&shift[c])));
            _mm256_storeu_ps(row + c, e);
            _mm256_storeu_ps(&sum[c], _mm256_add_ps(_mm256_loadu_ps(&sum[c]), e));
        }
        // These columns use std::exp, which has no clamp at -87, so they may differ slightly from
        // the vector columns. The two do not mix within a column, whose values and sum come from
        // one method.
        for (; c < cols; ++c) {
            row[c] = std::exp(row[c] * scale + shift[c]);
            sum[c] += row[c];
        }
    }
    for (float& v : sum)
        v = 1.0f / v;
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * ld;
        std::size_t c = 0;
        for (; c < vectorCols; c += 8)
            _mm256_storeu_ps(row + c, _mm256_mul_ps(_mm256_loadu_ps(row + c), _mm256_loadu_ps(&sum[c])));
        for (; c < cols; ++c)
            row[c] *= sum[c];
    }
}

// Six rows of two registers make 12 sums; with two panel registers and one broadcast that is 15 of
// the 16 registers AVX2 has.
constexpr std::size_t kAvx2Rows = 6;

// The tile is computed at full size: six rows of A are read and 6 x 16 values of C are written,
// whatever part of them matters to the caller. tilePass sends ragged edges to a side buffer for
// this reason.
NOMEVA_AVX2 void avx2Tile(std::size_t kc, const float* a, std::size_t aStep, const float* panel, float* c, std::size_t ldc,
                          bool overwrite)
{
    __m256 acc[kAvx2Rows][2];
    for (std::size_t r = 0; r < kAvx2Rows; ++r)
        acc[r][0] = acc[r][1] = _mm256_setzero_ps();
    for (std::size_t kk = 0; kk < kc; ++kk) {
        const __m256 b0 = _mm256_loadu_ps(panel + kk * kPanel);
        const __m256 b1 = _mm256_loadu_ps(panel + kk * kPanel + 8);
#pragma GCC unroll 6
        for (std::size_t r = 0; r < kAvx2Rows; ++r) {
            // A holds its rows side by side for each step, so row r of step kk sits at kk * aStep
            // + r.
            const __m256 v = _mm256_broadcast_ss(a + kk * aStep + r);
            acc[r][0] = _mm256_fmadd_ps(v, b0, acc[r][0]);
            acc[r][1] = _mm256_fmadd_ps(v, b1, acc[r][1]);
        }
    }
#pragma GCC unroll 6
    for (std::size_t r = 0; r < kAvx2Rows; ++r) {
        float* dst = c + r * ldc;
        if (overwrite) {
            _mm256_storeu_ps(dst, acc[r][0]);
            _mm256_storeu_ps(dst + 8, acc[r][1]);
        } else {
            _mm256_storeu_ps(dst, _mm256_add_ps(_mm256_loadu_ps(dst), acc[r][0]));
            _mm256_storeu_ps(dst + 8, _mm256_add_ps(_mm256_loadu_ps(dst + 8), acc[r][1]));
        }
    }
}

// A panel row fits one 512-bit register, so twelve rows need 12 sums in avx512Tile and 24 in
// avx512TileWide, within the 32 registers. The value must stay at or below 32, the size of the row
// buffers in gemmPacked and tilePass.
constexpr std::size_t kAvx512Rows = 12;

NOMEVA_AVX512 void avx512Tile(std::size_t kc, const float* a, std::size_t aStep, const float* panel, float* c,
                              std::size_t ldc, bool overwrite)
{
    __m512 acc[kAvx512Rows];
    for (std::size_t r = 0; r < kAvx512Rows; ++r)
        acc[r] = _mm512_setzero_ps();
    for (std::size_t kk = 0; kk < kc; ++kk) {
        const __m512 b = _mm512_loadu_ps(panel + kk * kPanel);
        const float* ak = a + kk * aStep;
#pragma GCC unroll 12
        for (std::size_t r = 0; r < kAvx512Rows; ++r)
            acc[r] = _mm512_fmadd_ps(_mm512_set1_ps(ak[r]), b, acc[r]);
    }
#pragma GCC unroll 12
    for (std::size_t r = 0; r < kAvx512Rows; ++r) {
        float* dst = c + r * ldc;
        _mm512_storeu_ps(dst, overwrite ? acc[r] : _mm512_add_ps(_mm512_loadu_ps(dst), acc[r]));
    }
}

// 12 x 32: two column vectors per row share each broadcast, halving the loads per multiply-add.
NOMEVA_AVX512 void avx512TileWide(std::size_t kc, const float* a, std::size_t aStep, const float* panel,
                                  std::size_t panelStride, float* c, std::size_t ldc, bool overwrite)
{
    __m512 lo[kAvx512Rows], hi[kAvx512Rows];
    for (std::size_t r = 0; r < kAvx512Rows; ++r)
        lo[r] = hi[r] = _mm512_setzero_ps();
    // The two panels are a whole panel length apart in memory, though their columns are neighbours
    // in C.
    const float* second = panel + panelStride;
    for (std::size_t kk = 0; kk < kc; ++kk) {
        const __m512 b0 = _mm512_loadu_ps(panel + kk * kPanel);
        const __m512 b1 = _mm512_loadu_ps(second + kk * kPanel);
        const float* ak = a + kk * aStep;
#pragma GCC unroll 12
        for (std::size_t r = 0; r < kAvx512Rows; ++r) {
            const __m512 v = _mm512_set1_ps(ak[r]);
            lo[r] = _mm512_fmadd_ps(v, b0, lo[r]);
            hi[r] = _mm512_fmadd_ps(v, b1, hi[r]);
        }
    }
#pragma GCC unroll 12
    for (std::size_t r = 0; r < kAvx512Rows; ++r) {
        float* dst = c + r * ldc;
        if (overwrite) {
            _mm512_storeu_ps(dst, lo[r]);
            // Writes columns 16 to 31, so the caller must have 32 real columns; tilePass checks
            // that before it picks this kernel.
            _mm512_storeu_ps(dst + kPanel, hi[r]);
        } else {
            _mm512_storeu_ps(dst, _mm512_add_ps(_mm512_loadu_ps(dst), lo[r]));
            _mm512_storeu_ps(dst + kPanel, _mm512_add_ps(_mm512_loadu_ps(dst + kPanel), hi[r]));
        }
    }
}

NOMEVA_AVX512 float avx512DotF32(const float* a, const float* b, std::size_t n)
{
    __m512 acc0 = _mm512_setzero_ps();
    __m512 acc1 = _mm512_setzero_ps();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        acc0 = _mm512_fmadd_ps(_mm512_loadu_ps(a + i), _mm512_loadu_ps(b + i), acc0);
        acc1 = _mm512_fmadd_ps(_mm512_loadu_ps(a + i + 16), _mm512_loadu_ps(b + i + 16), acc1);
    }
    for (; i + 16 <= n; i += 16)
        acc0 = _mm512_fmadd_ps(_mm512_loadu_ps(a + i), _mm512_loadu_ps(b + i), acc0);
    // The sixteen lanes are added one after another, an order unlike that of hsum256, so the last
    // bits can differ from avx2DotF32.
    alignas(64) float lanes[16];
    _mm512_store_ps(lanes, _mm512_add_ps(acc0, acc1));
    float sum = 0.0f;
    for (float lane : lanes)
        sum += lane;
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

NOMEVA_AVX512 void avx512Axpy(float a, const float* x, float* y, std::size_t n)
{
    const __m512 av = _mm512_set1_ps(a);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        _mm512_storeu_ps(y + i, _mm512_fmadd_ps(av, _mm512_loadu_ps(x + i), _mm512_loadu_ps(y + i)));
    for (; i < n; ++i)
        y[i] += a * x[i];
}

bool hasAvx2()
{
    // The processor data has to be set up before the queries; doing it again is harmless.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
}

} // namespace

// Entries are positional, as in genericKernels(). The pointer is given out only when the cpu check
// passes, so holding it implies that the instructions exist.
const KernelTable* avx2Kernels()
{
    static const KernelTable table{"avx2",        avx2DotQ4_0,   avx2DotQ4_1,   avx2DotQ8_0,   avx2DotF16,
                                   avx2DotQ4_0x4, avx2DotQ4_1x4, avx2DotQ8_0x4, avx2DotRows,   avx2WeightedSum,
                                   avx2DotF32, avx2Axpy,    avx2Exp,     avx2Gelu,
                                   avx2Softmax, avx2SoftmaxColumns, kAvx2Rows, avx2Tile,     nullptr};
    return hasAvx2() ? &table : nullptr;
}

// Mixes widths: the float dot product, axpy and the two tiles are 512-bit and the rest are the
// AVX2 versions, hence both checks. hasAvx2() goes first because it also prepares the data for the
// avx512f query. dotRowsF32 stays on avx2DotF32, so it can round differently from dotF32.
const KernelTable* avx512Kernels()
{
    static const KernelTable table{"avx512",      avx2DotQ4_0,   avx2DotQ4_1,   avx2DotQ8_0,   avx2DotF16,
                                   avx2DotQ4_0x4, avx2DotQ4_1x4, avx2DotQ8_0x4, avx2DotRows,   avx2WeightedSum,
                                   avx512DotF32, avx512Axpy,  avx2Exp,     avx2Gelu,
                                   avx2Softmax, avx2SoftmaxColumns, kAvx512Rows, avx512Tile, avx512TileWide};
    return hasAvx2() && __builtin_cpu_supports("avx512f") ? &table : nullptr;
}

} // namespace nomeva::whisper::kernels

#else

namespace nomeva::whisper::kernels {
// On other processors or compilers both lookups return null, and active() falls back to the
// portable kernels.
const KernelTable* avx2Kernels()
{
    return nullptr;
}
const KernelTable* avx512Kernels()
{
    return nullptr;
}
} // namespace nomeva::whisper::kernels

#endif
