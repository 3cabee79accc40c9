/*
 * Converts rows of floats to and from the element types of the model file, and packs activations
 * into 8-bit blocks for integer dot products. For the quantised types a row is handled in blocks
 * of 32 elements, each with its own scale, so n has to be a multiple of 32 there. The caller
 * allocates the output; rowBytes gives the size of a stored row. Encoder and decoder share offsets
 * and bit positions, so a change to one needs the matching change in the other.
 */
#include "speech/whisper/quant.h"

#include "speech/whisper/fp16.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nomeva::whisper {

// Codes 4 and 5 end in nullopt like every other unknown number, so an integer read from a file
// can't become a TensorType that the switches below don't handle.
std::optional<TensorType> tensorTypeFromCode(std::int32_t code)
{
    switch (code) {
    case 0: return TensorType::F32;
    case 1: return TensorType::F16;
    case 2: return TensorType::Q4_0;
    case 3: return TensorType::Q4_1;
    case 6: return TensorType::Q5_0;
    case 7: return TensorType::Q5_1;
    case 8: return TensorType::Q8_0;
    default: return std::nullopt;
    }
}

std::string_view tensorTypeName(TensorType type)
{
    switch (type) {
    case TensorType::F32: return "f32";
    case TensorType::F16: return "f16";
    case TensorType::Q4_0: return "q4_0";
    case TensorType::Q4_1: return "q4_1";
    case TensorType::Q5_0: return "q5_0";
    case TensorType::Q5_1: return "q5_1";
    case TensorType::Q8_0: return "q8_0";
    }
    return "?";
}

bool isQuantized(TensorType type)
{
    return type != TensorType::F32 && type != TensorType::F16;
}

int typeBlockElements(TensorType type)
{
    return isQuantized(type) ? kBlock : 1;
}

int typeBlockBytes(TensorType type)
{
    switch (type) {
    case TensorType::F32: return 4;
    case TensorType::F16: return 2;
    case TensorType::Q4_0: return sizeof(BlockQ4_0);
    case TensorType::Q4_1: return sizeof(BlockQ4_1);
    case TensorType::Q5_0: return sizeof(BlockQ5_0);
    case TensorType::Q5_1: return sizeof(BlockQ5_1);
    case TensorType::Q8_0: return sizeof(BlockQ8_0);
    }
    return 0;
}

// Divides first, so that n counts whole blocks: 384 elements in q4_1 are 12 blocks of 20 bytes,
// 240 in all, while in f16 they are 384 blocks of one element, 768 bytes.
std::size_t rowBytes(TensorType type, std::size_t n)
{
    return n / static_cast<std::size_t>(typeBlockElements(type)) * static_cast<std::size_t>(typeBlockBytes(type));
}

namespace {

template <typename Block>
const Block* blocks(const void* row)
{
    return static_cast<const Block*>(row);
}

std::uint32_t highBits(const std::uint8_t qh[4])
{
    std::uint32_t bits;
    std::memcpy(&bits, qh, 4);
    return bits;
}

// The element with the largest magnitude, keeping its sign.
float signedMax(const float* x)
{
    // An all-zero block returns 0, which the callers turn into a zero scale. The strict comparison
    // keeps the first of two equal magnitudes: with -2 before 2 the result is -2.
    float best = 0.0f;
    float bestAbs = 0.0f;
    for (int j = 0; j < kBlock; ++j) {
        if (std::fabs(x[j]) > bestAbs) {
            bestAbs = std::fabs(x[j]);
            best = x[j];
        }
    }
    return best;
}

// Codes 0 to 15 stand for -8 to 7 steps of d; adding 8.5 shifts by 8 and makes the truncating cast
// round to nearest. With an extreme of 4, d is -0.5 and 4 becomes code 0, which decodes to 4. A
// value of -4 gives 16.5, is capped at 15 and decodes to -3.5.
void quantizeQ4_0(const float* x, BlockQ4_0* out, std::size_t nBlocks)
{
    for (std::size_t b = 0; b < nBlocks; ++b, x += kBlock) {
        // Scale so that the extreme element maps to -8 and the full range [-8, 7] is used.
        const float d = signedMax(x) / -8.0f;
        // A block of zeros has no scale to invert; with id at 0 each code becomes 8, which decodes
        // to 0.
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        out[b].d = floatToHalf(d);
        for (int j = 0; j < 16; ++j) {
            const int lo = std::min(15, static_cast<int>(x[j] * id + 8.5f));
            const int hi = std::min(15, static_cast<int>(x[j + 16] * id + 8.5f));
            out[b].qs[j] = static_cast<std::uint8_t>(lo | (hi << 4));
        }
    }
}

void minMax(const float* x, float& lo, float& hi)
{
    lo = x[0];
    hi = x[0];
    for (int j = 1; j < kBlock; ++j) {
        lo = std::min(lo, x[j]);
        hi = std::max(hi, x[j]);
    }
}

void quantizeQ4_1(const float* x, BlockQ4_1* out, std::size_t nBlocks)
{
    for (std::size_t b = 0; b < nBlocks; ++b, x += kBlock) {
        float lo, hi;
        minMax(x, lo, hi);
        const float d = (hi - lo) / 15.0f;
        // When all values are equal, d is 0, every code is 0 and the block decodes to m alone.
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        out[b].d = floatToHalf(d);
        out[b].m = floatToHalf(lo);
        for (int j = 0; j < 16; ++j) {
            const int q0 = std::min(15, static_cast<int>((x[j] - lo) * id + 0.5f));
            const int q1 = std::min(15, static_cast<int>((x[j + 16] - lo) * id + 0.5f));
            out[b].qs[j] = static_cast<std::uint8_t>(q0 | (q1 << 4));
        }
    }
}

void quantizeQ5_0(const float* x, BlockQ5_0* out, std::size_t nBlocks)
{
    for (std::size_t b = 0; b < nBlocks; ++b, x += kBlock) {
        // Dividing by -16 sends the extreme element to code 0, whatever its sign; a value of equal
        // size and opposite sign would reach 32 and is capped at 31.
        const float d = signedMax(x) / -16.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        out[b].d = floatToHalf(d);
        std::uint32_t qh = 0;
        for (int j = 0; j < 16; ++j) {
            const int q0 = std::min(31, static_cast<int>(x[j] * id + 16.5f));
            const int q1 = std::min(31, static_cast<int>(x[j + 16] * id + 16.5f));
            out[b].qs[j] = static_cast<std::uint8_t>((q0 & 0x0f) | ((q1 & 0x0f) << 4));
            // A code has five bits and its nibble in qs holds four, so the top bit goes to qh.
            // Code 21 (binary 10101) for element 3 leaves 5 in the low nibble of qs[3] and sets
            // bit 3; element 19 uses the high nibble and bit 19.
            qh |= static_cast<std::uint32_t>((q0 >> 4) & 1) << j;
            qh |= static_cast<std::uint32_t>((q1 >> 4) & 1) << (j + 16);
        }
        std::memcpy(out[b].qh, &qh, 4);
    }
}

// Joins the minimum-based scale of q4_1 to the bit split of q5_0, with 31 steps over the range
// instead of 15.
void quantizeQ5_1(const float* x, BlockQ5_1* out, std::size_t nBlocks)
{
    for (std::size_t b = 0; b < nBlocks; ++b, x += kBlock) {
        float lo, hi;
        minMax(x, lo, hi);
        const float d = (hi - lo) / 31.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        out[b].d = floatToHalf(d);
        out[b].m = floatToHalf(lo);
        std::uint32_t qh = 0;
        for (int j = 0; j < 16; ++j) {
            const int q0 = std::min(31, static_cast<int>((x[j] - lo) * id + 0.5f));
            const int q1 = std::min(31, static_cast<int>((x[j + 16] - lo) * id + 0.5f));
            out[b].qs[j] = static_cast<std::uint8_t>((q0 & 0x0f) | ((q1 & 0x0f) << 4));
            qh |= static_cast<std::uint32_t>((q0 >> 4) & 1) << j;
            qh |= static_cast<std::uint32_t>((q1 >> 4) & 1) << (j + 16);
        }
        std::memcpy(out[b].qh, &qh, 4);
    }
}

// The scale is symmetric around zero: the largest magnitude maps to 127 or -127, and finite input
// doesn't produce -128. With a largest magnitude of 12.7, d is 0.1 and -5 is stored as -50.
void quantizeQ8_0(const float* x, BlockQ8_0* out, std::size_t nBlocks)
{
    for (std::size_t b = 0; b < nBlocks; ++b, x += kBlock) {
        float amax = 0.0f;
        for (int j = 0; j < kBlock; ++j)
            amax = std::max(amax, std::fabs(x[j]));
        const float d = amax / 127.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        out[b].d = floatToHalf(d);
        for (int j = 0; j < kBlock; ++j)
            out[b].qs[j] = static_cast<std::int8_t>(std::lround(x[j] * id));
    }
}

} // namespace

void dequantizeRow(TensorType type, const void* row, float* out, std::size_t n)
{
    const std::size_t nBlocks = n / kBlock;
    switch (type) {
    case TensorType::F32:
        std::memcpy(out, row, n * sizeof(float));
        return;
    case TensorType::F16: {
        const auto* h = static_cast<const std::uint8_t*>(row);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint16_t v;
            // The copy lets row start at any address, as no aligned 16-bit read takes place.
            std::memcpy(&v, h + 2 * i, 2);
            out[i] = halfToFloat(v);
        }
        return;
    }
    case TensorType::Q4_0:
        for (std::size_t b = 0; b < nBlocks; ++b, out += kBlock) {
            const BlockQ4_0& blk = blocks<BlockQ4_0>(row)[b];
            const float d = halfToFloat(blk.d);
            for (int j = 0; j < 16; ++j) {
                out[j] = static_cast<float>((blk.qs[j] & 0x0f) - 8) * d;
                out[j + 16] = static_cast<float>((blk.qs[j] >> 4) - 8) * d;
            }
        }
        return;
    case TensorType::Q4_1:
        for (std::size_t b = 0; b < nBlocks; ++b, out += kBlock) {
            const BlockQ4_1& blk = blocks<BlockQ4_1>(row)[b];
            const float d = halfToFloat(blk.d);
            const float m = halfToFloat(blk.m);
            for (int j = 0; j < 16; ++j) {
                out[j] = static_cast<float>(blk.qs[j] & 0x0f) * d + m;
                out[j + 16] = static_cast<float>(blk.qs[j] >> 4) * d + m;
            }
        }
        return;
    case TensorType::Q5_0:
        for (std::size_t b = 0; b < nBlocks; ++b, out += kBlock) {
            const BlockQ5_0& blk = blocks<BlockQ5_0>(row)[b];
            const float d = halfToFloat(blk.d);
            const std::uint32_t qh = highBits(blk.qh);
            for (int j = 0; j < 16; ++j) {
                // Puts the fifth bit back above the nibble: 5 with its qh bit set becomes 5 + 16 =
                // 21.
                const int q0 = (blk.qs[j] & 0x0f) | static_cast<int>(((qh >> j) & 1u) << 4);
                const int q1 = (blk.qs[j] >> 4) | static_cast<int>(((qh >> (j + 16)) & 1u) << 4);
                out[j] = static_cast<float>(q0 - 16) * d;
                out[j + 16] = static_cast<float>(q1 - 16) * d;
            }
        }
        return;
    case TensorType::Q5_1:
        for (std::size_t b = 0; b < nBlocks; ++b, out += kBlock) {
            const BlockQ5_1& blk = blocks<BlockQ5_1>(row)[b];
            const float d = halfToFloat(blk.d);
            const float m = halfToFloat(blk.m);
            const std::uint32_t qh = highBits(blk.qh);
            for (int j = 0; j < 16; ++j) {
                const int q0 = (blk.qs[j] & 0x0f) | static_cast<int>(((qh >> j) & 1u) << 4);
                const int q1 = (blk.qs[j] >> 4) | static_cast<int>(((qh >> (j + 16)) & 1u) << 4);
                out[j] = static_cast<float>(q0) * d + m;
                out[j + 16] = static_cast<float>(q1) * d + m;
            }
        }
        return;
    case TensorType::Q8_0:
        for (std::size_t b = 0; b < nBlocks; ++b, out += kBlock) {
            const BlockQ8_0& blk = blocks<BlockQ8_0>(row)[b];
            const float d = halfToFloat(blk.d);
            for (int j = 0; j < kBlock; ++j)
                out[j] = static_cast<float>(blk.qs[j]) * d;
        }
        return;
    }
}

// The row buffer must have room for rowBytes(type, n) bytes. Every type but F32 can lose
// precision, so decoding gives back approximations.
void quantizeRow(TensorType type, const float* in, void* row, std::size_t n)
{
    const std::size_t nBlocks = n / kBlock;
    switch (type) {
    case TensorType::F32:
        std::memcpy(row, in, n * sizeof(float));
        return;
    case TensorType::F16: {
        auto* h = static_cast<std::uint8_t*>(row);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t v = floatToHalf(in[i]);
            std::memcpy(h + 2 * i, &v, 2);
        }
        return;
    }
    case TensorType::Q4_0: quantizeQ4_0(in, static_cast<BlockQ4_0*>(row), nBlocks); return;
    case TensorType::Q4_1: quantizeQ4_1(in, static_cast<BlockQ4_1*>(row), nBlocks); return;
    case TensorType::Q5_0: quantizeQ5_0(in, static_cast<BlockQ5_0*>(row), nBlocks); return;
    case TensorType::Q5_1: quantizeQ5_1(in, static_cast<BlockQ5_1*>(row), nBlocks); return;
    case TensorType::Q8_0: quantizeQ8_0(in, static_cast<BlockQ8_0*>(row), nBlocks); return;
    }
}

void quantizeActivations(const float* in, BlockQ8* out, std::size_t n)
{
    const std::size_t nBlocks = n / kBlock;
    for (std::size_t b = 0; b < nBlocks; ++b, in += kBlock) {
        float amax = 0.0f;
        for (int j = 0; j < kBlock; ++j)
            amax = std::max(amax, std::fabs(in[j]));
        const float d = amax / 127.0f;
        const float id = d != 0.0f ? 1.0f / d : 0.0f;
        int sum = 0;
        for (int j = 0; j < kBlock; ++j) {
            const int q = static_cast<int>(std::lround(in[j] * id));
            out[b].qs[j] = static_cast<std::int8_t>(q);
            sum += q;
        }
        out[b].d = d;
        // For weights stored as q * dw + m, the dot product with this block is dw * d * sum(q *
        // qs) + m * s, so s spares a second pass over the codes. The sum stays within 32 * 127 =
        // 4064 in size, which a float holds exactly.
        out[b].s = d * static_cast<float>(sum);
    }
}

} // namespace nomeva::whisper
