#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace nomeva::whisper {

// Audio that cannot be read; the message is Italian.
class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Input rates outside this range are refused: a very low rate asks for a huge output from a
// tiny file, and no microphone or file format of ours needs one.
inline constexpr std::uint32_t kMinAudioRate = 8000;
inline constexpr std::uint32_t kMaxAudioRate = 384000;
// Longer audio is refused before anything is decoded.
inline constexpr std::uint32_t kMaxAudioSeconds = 600;

// A WAV file's samples as they are: interleaved, at the file's rate, scaled to [-1, 1].
struct WavAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
};
WavAudio decodeWav(const std::string& bytes);
WavAudio readWav(const std::filesystem::path& path);

// A RIFF/WAVE file (PCM 8/16/24/32-bit or float32, any channels, rates from kMinAudioRate to
// kMaxAudioRate, at most kMaxAudioSeconds) as 16 kHz mono samples: channels are averaged,
// other rates resampled.
std::vector<float> readWavAs16kMono(const std::filesystem::path& path);
std::vector<float> decodeWavAs16kMono(const std::string& bytes);

// Raw little-endian float32 values.
std::vector<float> readFloatFile(const std::filesystem::path& path);

// Resamples mono audio to 16 kHz; refuses rates outside the range above.
std::vector<float> resampleTo16k(const std::vector<float>& samples, int rate);

} // namespace nomeva::whisper
