/*
 * Converts single values between half and single precision by integer work on their bit patterns,
 * with memcpy moving the bits in and out of a float.
 */
#pragma once

#include <cstdint>
#include <cstring>

namespace nomeva::whisper {

// IEEE 754 binary16 <-> binary32, round to nearest even; no hardware support assumed.
inline float halfToFloat(std::uint16_t h)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1fu;
    std::uint32_t mantissa = h & 0x3ffu;
    std::uint32_t bits;
    if (exponent == 0x1f) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else if (exponent != 0) {
        // The exponent bias goes from 15 to 127, hence 112; the ten mantissa bits move to the top
        // of the 23.
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal: shift until the leading one reaches the implicit position.
        exponent = 113;
        // For h = 1 this shifts ten times and leaves exponent 103, which is 2^-24.
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3ffu) << 13);
    }
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

inline std::uint16_t floatToHalf(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x7f800000u) // inf or NaN
        return sign | 0x7c00u | (magnitude > 0x7f800000u ? 0x200u : 0u);
    if (magnitude >= 0x477ff000u) // rounds to or beyond 65520
        return sign | 0x7c00u;
    if (magnitude < 0x38800000u) { // below the smallest normal half
        // Under 2^-25, half the smallest subnormal, the value rounds to a signed zero.
        if (magnitude < 0x33000000u)
            return sign;
        const std::uint32_t exponent = magnitude >> 23;
        const std::uint32_t mantissa = (magnitude & 0x7fffffu) | 0x800000u;
        const std::uint32_t shift = 126 - exponent;
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1);
        const std::uint32_t halfway = 1u << (shift - 1);
        // A carry out of 0x3ff gives 0x400, the smallest normal half, so it needs no special case.
        if (rest > halfway || (rest == halfway && (half & 1u)))
            ++half;
        return sign | static_cast<std::uint16_t>(half);
    }
    // Rebias by subtraction: 1.0f gives 0x1fc00 - 0x1c000 = 0x3c00. A rounding carry may run into
    // the exponent, which is still the right value.
    std::uint32_t half = ((magnitude >> 13) - (112u << 10));
    const std::uint32_t rest = magnitude & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u)))
        ++half;
    return sign | static_cast<std::uint16_t>(half);
}

} // namespace nomeva::whisper
