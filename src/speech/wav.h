#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nomeva {

// A RIFF/WAVE file of 16-bit mono PCM, little-endian, as bytes.
std::string encodeWav(const std::vector<std::int16_t>& samples, int sampleRate);

} // namespace nomeva
