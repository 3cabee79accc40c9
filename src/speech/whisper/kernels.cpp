/*
 * Computes dot products, softmax, GELU and the tiled matrix product through a table of function
 * pointers. The table is picked on first use from what the processor offers and then stays fixed,
 * so callers can rely on one tile height. Portable versions of the kernels sit here and serve as
 * the fallback. The matrix product is cut into passes of at most 256 k steps, and both of its
 * entry points hand groups of A rows to tilePass, which calls the tile kernels and handles the
 * edges. The first pass may replace C and later ones add to it.
 */
#include "speech/whisper/kernels.h"

#include "speech/whisper/fp16.h"
#include "speech/whisper/kernels_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <cstring>
#include <vector>

namespace nomeva::whisper::kernels {

namespace {

// Low nibbles hold elements 0 to 15 of a block and high nibbles 16 to 31, stored with an offset of
// 8, so codes run from -8 to 7: byte 0x9f gives 7 for element j and 1 for j + 16. Products are
// summed as integers and scaled once per block by both factors.
float genericDotQ4_0(const void* row, const BlockQ8* x, std::size_t blocks)
{
    const auto* w = static_cast<const BlockQ4_0*>(row);
    float sum = 0.0f;
    for (std::size_t b = 0; b < blocks; ++b) {
        int acc = 0;
        for (int j = 0; j < 16; ++j) {
            acc += ((w[b].qs[j] & 0x0f) - 8) * x[b].qs[j];
            acc += ((w[b].qs[j] >> 4) - 8) * x[b].qs[j + 16];
        }
        sum += halfToFloat(w[b].d) * x[b].d * static_cast<float>(acc);
    }
    return sum;
}

// A weight here is d * q + m with q from 0 to 15, so a block's product splits into d * x.d * sum(q
// * xq) plus m times the activation block's scaled sum s. The s field must therefore match the
// codes in the same block.
float genericDotQ4_1(const void* row, const BlockQ8* x, std::size_t blocks)
{
    const auto* w = static_cast<const BlockQ4_1*>(row);
    float sum = 0.0f;
    for (std::size_t b = 0; b < blocks; ++b) {
        int acc = 0;
        for (int j = 0; j < 16; ++j) {
            acc += (w[b].qs[j] & 0x0f) * x[b].qs[j];
            acc += (w[b].qs[j] >> 4) * x[b].qs[j + 16];
        }
        sum += halfToFloat(w[b].d) * x[b].d * static_cast<float>(acc) + halfToFloat(w[b].m) * x[b].s;
    }
    return sum;
}

float genericDotQ8_0(const void* row, const BlockQ8* x, std::size_t blocks)
{
    const auto* w = static_cast<const BlockQ8_0*>(row);
    float sum = 0.0f;
    for (std::size_t b = 0; b < blocks; ++b) {
        int acc = 0;
        for (int j = 0; j < kBlock; ++j)
            acc += w[b].qs[j] * x[b].qs[j];
        sum += halfToFloat(w[b].d) * x[b].d * static_cast<float>(acc);
    }
    return sum;
}

float genericDotF16(const void* row, const float* x, std::size_t n)
{
    const auto* h = static_cast<const std::uint8_t*>(row);
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint16_t v;
        std::memcpy(&v, h + 2 * i, 2);
        sum += halfToFloat(v) * x[i];
    }
    return sum;
}

float genericDotF32(const float* a, const float* b, std::size_t n)
{
    // Four partial sums are kept apart and joined at the end. The order of additions sets the
    // rounding, so the vector versions can differ from this one in the last bits.
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += a[i] * b[i];
    return (s0 + s1) + (s2 + s3);
}

void genericAxpy(float a, const float* x, float* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] += a * x[i];
}

template <float (*Dot)(const void*, const BlockQ8*, std::size_t)>
void genericDotX4(const void* rows, std::size_t rowStride, const BlockQ8* x, std::size_t blocks, float* out)
{
    for (std::size_t r = 0; r < 4; ++r)
        out[r] = Dot(static_cast<const std::uint8_t*>(rows) + r * rowStride, x, blocks);
}

void genericDotRows(const float* a, std::size_t lda, std::size_t rows, const float* x, std::size_t n, float* y)
{
    for (std::size_t j = 0; j < rows; ++j)
        y[j] = genericDotF32(a + j * lda, x, n);
}

void genericWeightedSum(const float* v, std::size_t ldv, std::size_t rows, const float* p, std::size_t n, float* out)
{
    for (std::size_t j = 0; j < rows; ++j)
        genericAxpy(p[j], v + j * ldv, out, n);
}

void genericExp(float* x, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::exp(x[i]);
}

void genericGelu(float* x, std::size_t n)
{
    constexpr float kSqrt2OverPi = 0.7978845608028654f;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = x[i];
        x[i] = 0.5f * v * (1.0f + std::tanh(kSqrt2OverPi * v * (1.0f + 0.044715f * v * v)));
    }
}

// Needs n > 0, as x[0] is read first; softmaxInPlace checks this. With a positive scale,
// subtracting the maximum makes the largest exponent 0, so exp cannot overflow and the sum is at
// least 1: {1, 3} at scale 1 becomes {0.135, 1} and then {0.119, 0.881}.
void genericSoftmax(float* x, std::size_t n, float scale)
{
    float maximum = x[0];
    for (std::size_t i = 1; i < n; ++i)
        maximum = std::max(maximum, x[i]);
    float sum = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = std::exp((x[i] - maximum) * scale);
        sum += x[i];
    }
    const float inverse = 1.0f / sum;
    for (std::size_t i = 0; i < n; ++i)
        x[i] *= inverse;
}

void genericSoftmaxColumns(float* x, std::size_t rows, std::size_t cols, std::size_t ld, float scale)
{
    // The per-column buffers belong to the thread and are reused between calls. Going row by row
    // keeps the memory access contiguous.
    thread_local std::vector<float> top, sum;
    // The first row seeds the maxima, so rows must be at least 1.
    top.assign(x, x + cols);
    for (std::size_t r = 1; r < rows; ++r) {
        const float* row = x + r * ld;
        for (std::size_t c = 0; c < cols; ++c)
            top[c] = std::max(top[c], row[c]);
    }
    for (std::size_t c = 0; c < cols; ++c)
        top[c] *= -scale;
    sum.assign(cols, 0.0f);
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * ld;
        for (std::size_t c = 0; c < cols; ++c)
            row[c] = row[c] * scale + top[c];
        genericExp(row, cols);
        for (std::size_t c = 0; c < cols; ++c)
            sum[c] += row[c];
    }
    for (std::size_t c = 0; c < cols; ++c)
        sum[c] = 1.0f / sum[c];
    for (std::size_t r = 0; r < rows; ++r) {
        float* row = x + r * ld;
        for (std::size_t c = 0; c < cols; ++c)
            row[c] *= sum[c];
    }
}

constexpr std::size_t kGenericRows = 4;

// Sums the products in a local tile and touches C only at the end. With overwrite set the old
// contents of C are not read, so C may be uninitialised then.
void genericTile(std::size_t kc, const float* a, std::size_t aStep, const float* panel, float* c, std::size_t ldc,
                 bool overwrite)
{
    float acc[kGenericRows][kPanel] = {};
    for (std::size_t kk = 0; kk < kc; ++kk) {
        const float* b = panel + kk * kPanel;
        for (std::size_t r = 0; r < kGenericRows; ++r) {
            const float av = a[kk * aStep + r];
            for (std::size_t j = 0; j < kPanel; ++j)
                acc[r][j] += av * b[j];
        }
    }
    for (std::size_t r = 0; r < kGenericRows; ++r)
        for (std::size_t j = 0; j < kPanel; ++j)
            c[r * ldc + j] = overwrite ? acc[r][j] : c[r * ldc + j] + acc[r][j];
}

// The lambda runs once, on the first call, and later changes to the environment variable have no
// effect. Asking for avx2 on a processor without it falls through to the normal choice, as does an
// unknown value.
const KernelTable& active()
{
    static const KernelTable* table = [] {
        // For checking the vector paths against the plain one: NOMEVA_KERNELS=generic|avx2.
        const char* forced = std::getenv("NOMEVA_KERNELS");
        const std::string_view choice = forced ? forced : "";
        if (choice == "generic")
            return &genericKernels();
        if (choice == "avx2" && avx2Kernels())
            return avx2Kernels();
        if (const KernelTable* t = avx512Kernels())
            return t;
        if (const KernelTable* t = avx2Kernels())
            return t;
        return &genericKernels();
    }();
    return *table;
}

} // namespace

const KernelTable& genericKernels()
{
    // Entries are matched to KernelTable by position, and several neighbours share a signature, so
    // a swapped pair would still compile. The closing null leaves tilePass on single panels.
    static const KernelTable table{"generic",
                                   genericDotQ4_0,
                                   genericDotQ4_1,
                                   genericDotQ8_0,
                                   genericDotF16,
                                   genericDotX4<genericDotQ4_0>,
                                   genericDotX4<genericDotQ4_1>,
                                   genericDotX4<genericDotQ8_0>,
                                   genericDotRows,
                                   genericWeightedSum,
                                   genericDotF32, genericAxpy,    genericExp,     genericGelu,
                                   genericSoftmax, genericSoftmaxColumns, kGenericRows, genericTile, nullptr};
    return table;
}

const char* isaName()
{
    return active().name;
}

// k must be a multiple of kBlock for the types that read xq, since the division drops a remainder.
// The Q5 types differ from the other quantised ones: they read x and not xq, so a caller must
// supply x for them.
float dotRow(TensorType type, const void* row, const float* x, const BlockQ8* xq, std::size_t k)
{
    const KernelTable& t = active();
    const std::size_t blocks = k / kBlock;
    switch (type) {
    case TensorType::F32: return t.dotF32(static_cast<const float*>(row), x, k);
    case TensorType::F16: return t.dotF16(row, x, k);
    case TensorType::Q4_0: return t.dotQ4_0(row, xq, blocks);
    case TensorType::Q4_1: return t.dotQ4_1(row, xq, blocks);
    case TensorType::Q8_0: return t.dotQ8_0(row, xq, blocks);
    case TensorType::Q5_0:
    case TensorType::Q5_1: {
        // Rare formats: decode the row and use the float activations.
        std::vector<float> decoded(k);
        dequantizeRow(type, row, decoded.data(), k);
        return t.dotF32(decoded.data(), x, k);
    }
    }
    return 0.0f;
}

// The three formats with a four-row kernel go four rows at a time, which lets a vector kernel load
// xq once for the group; leftovers take the single-row path. Seven rows make one group of four and
// three single calls. The two paths may round differently.
void matVec(TensorType type, const void* w, std::size_t rowStride, std::size_t rows, std::size_t k, const float* x,
            const BlockQ8* xq, float* y, bool accumulate)
{
    const auto* base = static_cast<const std::uint8_t*>(w);
    const KernelTable& t = active();
    const std::size_t blocks = k / kBlock;
    using Dot4 = void (*)(const void*, std::size_t, const BlockQ8*, std::size_t, float*);
    Dot4 dot4 = nullptr;
    if (type == TensorType::Q4_0)
        dot4 = t.dotQ4_0x4;
    else if (type == TensorType::Q4_1)
        dot4 = t.dotQ4_1x4;
    else if (type == TensorType::Q8_0)
        dot4 = t.dotQ8_0x4;
    std::size_t r = 0;
    if (dot4) {
        float four[4];
        for (; r + 4 <= rows; r += 4) {
            dot4(base + r * rowStride, rowStride, xq, blocks, four);
            for (std::size_t i = 0; i < 4; ++i)
                y[r + i] = accumulate ? y[r + i] + four[i] : four[i];
        }
    }
    for (; r < rows; ++r) {
        const void* row = base + r * rowStride;
        float v;
        if (type == TensorType::F16)
            v = t.dotF16(row, x, k);
        else if (type == TensorType::F32)
            v = t.dotF32(static_cast<const float*>(row), x, k);
        else
            v = dotRow(type, row, x, xq, k);
        y[r] = accumulate ? y[r] + v : v;
    }
}

float dotF32(const float* a, const float* b, std::size_t n)
{
    return active().dotF32(a, b, n);
}

void dotRowsF32(const float* a, std::size_t lda, std::size_t rows, const float* x, std::size_t n, float* y)
{
    active().dotRowsF32(a, lda, rows, x, n, y);
}

void weightedSumF32(const float* v, std::size_t ldv, std::size_t rows, const float* p, std::size_t n, float* out)
{
    active().weightedSumF32(v, ldv, rows, p, n, out);
}

void axpyF32(float a, const float* x, float* y, std::size_t n)
{
    active().axpyF32(a, x, y, n);
}

void expInPlace(float* x, std::size_t n)
{
    active().expInPlace(x, n);
}

void geluInPlace(float* x, std::size_t n)
{
    active().geluInPlace(x, n);
}

void softmaxInPlace(float* x, std::size_t n, float scale)
{
    if (n > 0)
        active().softmax(x, n, scale);
}

namespace {

constexpr std::size_t kStepBlock = 256; // k steps per pass: a panel slice stays in the first-level cache

// One pass over kLen steps for row groups [0, groups): A of group g at a(g), step stride aStep.
template <typename GroupPointer>
void tilePass(const KernelTable& t, std::size_t kLen, std::size_t groups, std::size_t rowBase, std::size_t m,
              GroupPointer a, std::size_t aStep, const float* packed, std::size_t k, std::size_t k0, std::size_t n,
              float* c, std::size_t ldc, bool overwrite)
{
    const std::size_t mr = t.tileRows;
    const std::size_t panels = (n + kPanel - 1) / kPanel;
    // Room for one full tile of up to 32 rows; a kernel table with a larger tileRows would overrun
    // it, and src in gemmPacked as well.
    float edge[32 * kPanel];
    // Copies or adds the part of the side tile that lies inside C, applying the caller's overwrite
    // flag, which the tile call itself did not use.
    const auto spill = [&](std::size_t i, std::size_t rows, std::size_t col, std::size_t cols) {
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t j = 0; j < cols; ++j) {
                float& dst = c[(i + r) * ldc + col + j];
                dst = overwrite ? edge[r * kPanel + j] : dst + edge[r * kPanel + j];
            }
    };
    // With a wide kernel, n = 40 makes three panels: the first two go as one pair and the last, 8
    // columns wide, goes through edge.
    for (std::size_t p = 0; p < panels; ++p) {
        // Panels are k steps long whatever the pass length, so the start is p whole panels plus k0
        // steps.
        const float* panel = packed + (p * k + k0) * kPanel;
        const std::size_t col = p * kPanel;
        const std::size_t cols = std::min(kPanel, n - col);
        // Two full panels at once where the kernel can.
        const bool wide = t.tileWide && p + 1 < panels && n - col >= 2 * kPanel;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::size_t i = rowBase + g * mr;
            // The last group can hold fewer than mr rows of C, but the kernels still read mr rows
            // of A.
            const std::size_t rows = std::min(mr, m - i);
            const float* ap = a(g);
            if (wide && rows == mr) {
                t.tileWide(kLen, ap, aStep, panel, k * kPanel, c + i * ldc + col, ldc, overwrite);
            } else if (wide) {
                // A short group under a wide pair is done as two single tiles, the second k *
                // kPanel floats further on.
                for (std::size_t half = 0; half < 2; ++half) {
                    // overwrite is true here because edge starts uninitialised and must not be
                    // added to.
                    t.tile(kLen, ap, aStep, panel + half * k * kPanel, edge, kPanel, true);
                    spill(i, rows, col + half * kPanel, kPanel);
                }
            } else if (rows == mr && cols == kPanel) {
                t.tile(kLen, ap, aStep, panel, c + i * ldc + col, ldc, overwrite);
            } else {
                // Ragged edge: compute the whole tile aside and keep the part inside C.
                t.tile(kLen, ap, aStep, panel, edge, kPanel, true);
                spill(i, rows, col, cols);
            }
        }
        if (wide)
            ++p;
    }
}

void clearRows(std::size_t m, std::size_t n, float* c, std::size_t ldc)
{
    for (std::size_t i = 0; i < m; ++i)
        std::fill(c + i * ldc, c + i * ldc + n, 0.0f);
}

} // namespace

std::size_t tileRows()
{
    return active().tileRows;
}

void gemmPacked(std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda, const float* packed,
                float* c, std::size_t ldc, bool accumulate)
{
    if (m == 0 || n == 0)
        return;
    // An empty sum is zero, so C is still cleared when it is to be replaced.
    if (k == 0) {
        if (!accumulate)
            clearRows(m, n, c, ldc);
        return;
    }
    const KernelTable& t = active();
    const std::size_t mr = t.tileRows;
    // Rows per block of A: packed, it stays in the second-level cache while the panels pass.
    const std::size_t mc = mr * std::max<std::size_t>(1, 288 / mr);
    // The buffer is per thread and reused between calls. It holds one block of mc rows, which is
    // 288 for tile heights 4, 6 and 12, over 256 steps.
    thread_local std::vector<float> packedA;
    packedA.resize(mc * kStepBlock);
    // k = 600 gives passes of 256, 256 and 88 steps.
    for (std::size_t k0 = 0; k0 < k; k0 += kStepBlock) {
        const std::size_t kLen = std::min(kStepBlock, k - k0);
        for (std::size_t i0 = 0; i0 < m; i0 += mc) {
            const std::size_t rowsInBlock = std::min(mc, m - i0);
            const std::size_t groups = (rowsInBlock + mr - 1) / mr;
            // Pack the block as groups of mr rows, row index fastest; rows past m are zero.
            for (std::size_t g = 0; g < groups; ++g) {
                // Groups are spaced by the length of this pass, kLen, and the lambda given to
                // tilePass must use the same spacing.
                float* dst = packedA.data() + g * mr * kLen;
                const float* src[32];
                const std::size_t present = std::min(mr, m - (i0 + g * mr));
                for (std::size_t r = 0; r < present; ++r)
                    src[r] = a + (i0 + g * mr + r) * lda + k0;
                for (std::size_t kk = 0; kk < kLen; ++kk, dst += mr) {
                    for (std::size_t r = 0; r < present; ++r)
                        dst[r] = src[r][kk];
                    // The tile kernel reads all mr rows, so the missing ones need values; tilePass
                    // drops their results. For m = 290 and mr = 12 the second block has 2 rows of
                    // data and 10 rows of zeros.
                    for (std::size_t r = present; r < mr; ++r)
                        dst[r] = 0.0f;
                }
            }
            const float* base = packedA.data();
            tilePass(t, kLen, groups, i0, m, [&](std::size_t g) { return base + g * mr * kLen; }, mr, packed, k, k0, n, c,
                     ldc, !accumulate && k0 == 0);
        }
    }
}

// Skips packing: A is read in place, so its layout must use the tileRows() of this process. Each
// pass moves the group pointer k0 steps on.
void gemmGrouped(std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t groupStride,
                 std::size_t stepStride, const float* packed, float* c, std::size_t ldc, bool accumulate)
{
    if (m == 0 || n == 0)
        return;
    if (k == 0) {
        if (!accumulate)
            clearRows(m, n, c, ldc);
        return;
    }
    const KernelTable& t = active();
    const std::size_t groups = (m + t.tileRows - 1) / t.tileRows;
    for (std::size_t k0 = 0; k0 < k; k0 += kStepBlock) {
        const std::size_t kLen = std::min(kStepBlock, k - k0);
        tilePass(t, kLen, groups, 0, m, [&](std::size_t g) { return a + g * groupStride + k0 * stepStride; }, stepStride,
                 packed, k, k0, n, c, ldc, !accumulate && k0 == 0);
    }
}

// The kernels copy the first row before they look at rows, so an empty matrix is stopped here.
void softmaxColumns(float* x, std::size_t rows, std::size_t cols, std::size_t ld, float scale)
{
    if (rows > 0 && cols > 0)
        active().softmaxColumns(x, rows, cols, ld, scale);
}

} // namespace nomeva::whisper::kernels
