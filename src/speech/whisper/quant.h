#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nomeva::whisper {

// Element types of the ggml file format, with their on-disk codes.
enum class TensorType : std::int32_t {
    F32 = 0,
    F16 = 1,
    Q4_0 = 2,
    Q4_1 = 3,
    Q5_0 = 6,
    Q5_1 = 7,
    Q8_0 = 8,
};

inline constexpr int kBlock = 32; // elements per quantised block

std::optional<TensorType> tensorTypeFromCode(std::int32_t code);
std::string_view tensorTypeName(TensorType type);
bool isQuantized(TensorType type);
// Elements per block (1 for F32/F16) and bytes per block.
int typeBlockElements(TensorType type);
int typeBlockBytes(TensorType type);
// Bytes of a row of n elements; n must be a multiple of the block size.
std::size_t rowBytes(TensorType type, std::size_t n);

// Block layouts (little-endian, packed). Scales are binary16.
struct BlockQ4_0 {
    std::uint16_t d;
    std::uint8_t qs[16]; // element j in the low nibble of qs[j], element j + 16 in the high nibble
};
struct BlockQ4_1 {
    std::uint16_t d;
    std::uint16_t m;
    std::uint8_t qs[16];
};
struct BlockQ5_0 {
    std::uint16_t d;
    std::uint8_t qh[4]; // fifth bit of element j in bit j
    std::uint8_t qs[16];
};
struct BlockQ5_1 {
    std::uint16_t d;
    std::uint16_t m;
    std::uint8_t qh[4];
    std::uint8_t qs[16];
};
struct BlockQ8_0 {
    std::uint16_t d;
    std::int8_t qs[32];
};
static_assert(sizeof(BlockQ4_0) == 18 && sizeof(BlockQ4_1) == 20 && sizeof(BlockQ5_0) == 22 && sizeof(BlockQ5_1) == 24 &&
              sizeof(BlockQ8_0) == 34);

// Activations quantised for the integer dot products: 8 bits with a float scale, plus the
// scaled sum of the codes that the offset formats (q4_1, q5_1) need.
struct BlockQ8 {
    float d;
    float s;
    std::int8_t qs[32];
};

// Decodes n elements of a row stored as type into out.
void dequantizeRow(TensorType type, const void* row, float* out, std::size_t n);
// Encodes n floats into a row of type (F32, F16 or a quantised type).
void quantizeRow(TensorType type, const float* in, void* row, std::size_t n);
// Quantises n activations (n a multiple of 32) to 8-bit blocks.
void quantizeActivations(const float* in, BlockQ8* out, std::size_t n);

} // namespace nomeva::whisper
