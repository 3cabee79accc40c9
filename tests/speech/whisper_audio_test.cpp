// Reading WAV files into the 16 kHz mono samples the recogniser takes.

#include "speech/whisper/audio_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace nomeva::whisper {
namespace {

// Appends the low `bytes` bytes of v, lowest first: 0x200000 in 3 bytes gives 00 00 20. Higher
// bits are dropped.
void put(std::string& b, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A WAV file with the given header fields and sample bytes.
std::string wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, const std::string& data,
                bool extraChunk = false)
{
    std::string fmt;
    put(fmt, format, 2);
    put(fmt, channels, 2);
    put(fmt, rate, 4);
    // Multiplying before dividing keeps 4-bit samples from vanishing: 16000 * 1 * 4 / 8 is 8000,
    // though the block align below comes to 0 for them.
    put(fmt, rate * channels * bits / 8, 4);
    put(fmt, static_cast<std::uint32_t>(channels * bits / 8), 2);
    put(fmt, bits, 2);
    std::string body = "WAVE";
    body += "fmt ";
    put(body, static_cast<std::uint32_t>(fmt.size()), 4);
    body += fmt;
    if (extraChunk) {
        body += "LIST";
        // The size field holds the unpadded 3, so a reader must skip 4 bytes to land on the data
        // chunk.
        put(body, 3, 4);
        body += "abc";
        body += '\0'; // odd chunks are padded
    }
    body += "data";
    put(body, static_cast<std::uint32_t>(data.size()), 4);
    body += data;
    std::string file = "RIFF";
    put(file, static_cast<std::uint32_t>(body.size()), 4);
    return file + body;
}

TEST(WhisperAudio, DecodesEachSampleFormat)
{
    struct Case {
        const char* name;
        std::uint16_t format;
        std::uint16_t bits;
        std::string data;
        std::vector<float> expected;
    };
    std::string f32;
    for (float v : {0.25f, -1.0f}) {
        std::uint32_t raw;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&raw, &v, 4);
        put(f32, raw, 4);
    }
    std::string s16, s24, s32, u8;
    // Signed full scale maps to 1: 0x4000 / 32768 is 0.5 and 0x8000 is -32768, so -1. The wider
    // formats follow the same rule: 0x200000 / 8388608 is 0.25.
    for (std::uint32_t v : {0x4000u, 0x8000u})
        put(s16, v, 2);
    for (std::uint32_t v : {0x200000u, 0x800000u})
        put(s24, v, 3);
    for (std::uint32_t v : {0x20000000u, 0x80000000u})
        put(s32, v, 4);
    // Eight-bit samples are unsigned around 128: (192 - 128) / 128 is 0.5 and (0 - 128) / 128 is
    // -1.
    u8 += static_cast<char>(192);
    u8 += static_cast<char>(0);
    const Case cases[] = {
        {"pcm16", 1, 16, s16, {0.5f, -1.0f}}, {"pcm24", 1, 24, s24, {0.25f, -1.0f}}, {"pcm32", 1, 32, s32, {0.25f, -1.0f}},
        {"pcm8", 1, 8, u8, {0.5f, -1.0f}},    {"float", 3, 32, f32, {0.25f, -1.0f}},
    };
    // Exact comparison works because the expected values are exact in binary and the input is
    // already at 16000 Hz. The last argument puts an odd-sized chunk before the data, which the
    // decoder has to step over.
    for (const Case& c : cases)
        EXPECT_EQ(decodeWavAs16kMono(wav(c.format, 1, 16000, c.bits, c.data, true)), c.expected) << c.name;
}

TEST(WhisperAudio, AveragesChannelsAndResamples)
{
    std::string stereo;
    for (std::uint32_t v : {0x4000u, 0x0000u, 0x2000u, 0x6000u})
        put(stereo, v, 2);
    // Samples are interleaved by frame: (0.5 + 0) / 2 is 0.25 and (0.25 + 0.75) / 2 is 0.5.
    EXPECT_EQ(decodeWavAs16kMono(wav(1, 2, 16000, 16, stereo)), (std::vector<float>{0.25f, 0.5f}));

    // One second of a 440 Hz tone at 48 kHz becomes one second at 16 kHz with the same tone.
    std::string tone;
    for (int i = 0; i < 48000; ++i)
        put(tone, static_cast<std::uint16_t>(static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0))), 2);
    const std::vector<float> out = decodeWavAs16kMono(wav(1, 1, 48000, 16, tone));
    ASSERT_NEAR(static_cast<double>(out.size()), 16000.0, 2.0);
    // Stays 200 samples away from both ends, where a resampler lacks neighbours on one side. The
    // tone's pattern repeats every 400 samples, so a step of 397 meets a different phase each
    // time.
    for (std::size_t i = 200; i < 15800; i += 397)
        EXPECT_NEAR(out[i], 16000.0 / 32768 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 16000.0), 0.01) << i;
}

TEST(WhisperAudio, RefusesWhatItCannotRead)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The explicit length keeps the zero byte, which would otherwise end the literal early.
    const std::string sample = std::string("\x01\x00", 2);
    std::string noData = wav(1, 1, 16000, 16, sample);
    // 46 bytes become 36: the 8-byte data header and the 2-byte sample go, while the format chunk
    // stays complete.
    noData.resize(noData.size() - 10); // the data header is cut
    // Each message is a fragment looked for inside the exception text. The last case is 660
    // seconds at 8000 one-byte samples per second, with 0x80 as silence.
    const Case cases[] = {
        {"empty", "", "non è un WAV"},
        {"not_riff", "RIFX1234WAVEfmt ", "non è un WAV"},
        {"no_data", noData, "mancano il formato o i dati"},
        {"adpcm", wav(2, 1, 16000, 4, sample), "Formato WAV non supportato"},
        {"float64", wav(3, 1, 16000, 64, std::string(8, '\0')), "Formato WAV non supportato"},
        {"no_channels", wav(1, 0, 16000, 16, sample), "canali o frequenza"},
        {"no_rate", wav(1, 1, 0, 16, sample), "Frequenza audio non supportata (0 Hz)"},
        {"eleven_minutes", wav(1, 1, 8000, 8, std::string(8000u * 660, '\x80')), "Audio troppo lungo"},
    };
    for (const Case& c : cases) {
        try {
            decodeWavAs16kMono(c.bytes);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << " accepted";
        } catch (const AudioError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    EXPECT_THROW(readWavAs16kMono("/nonexistent/audio.wav"), AudioError);
}

// A tiny file at a very low rate would ask for an enormous output; refused before any is sized.
TEST(WhisperAudio, RatesOutsideTheSaneRangeAreRefusedAndTheRestBounded)
{
    struct Case {
        std::uint32_t rate;
        bool accepted;
    };
    // 7999/8000 and 384000/384001 sit on either side of the two limits, which are themselves
    // accepted.
    const Case cases[] = {{1, false},    {62, false},     {7999, false},
                          {8000, true},  {384000, true},  {384001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // Accepted rates get one second of silence; refused ones a 2 MB file, which at 63 Hz
        // once took a gigabyte and at 1 Hz asked for 64.
        const std::string data(c.accepted ? std::size_t{c.rate} * 2 : std::size_t{2} << 20, '\0');
        try {
            const auto out = decodeWavAs16kMono(wav(1, 1, c.rate, 16, data));
            EXPECT_TRUE(c.accepted);
            // One second in must give about one second out, whatever the accepted rate.
            EXPECT_NEAR(static_cast<double>(out.size()), 16000.0, 16.0);
        } catch (const AudioError& e) {
            EXPECT_FALSE(c.accepted);
            EXPECT_NE(std::string(e.what()).find("servono da 8000 a 384000 Hz"), std::string::npos) << e.what();
        }
        if (!c.accepted) {
            // Calls the resampler directly too, so it has to refuse these rates itself and not
            // lean on the decoder.
            EXPECT_THROW(resampleTo16k(std::vector<float>(100, 0.0f), static_cast<int>(c.rate)), AudioError);
        }
    }
}

TEST(WhisperAudio, ReferenceClipMatchesItsFloatCopy)
{
    const std::filesystem::path dir = std::filesystem::path(NOMEVA_SHARED_FIXTURES) / "whisper";
    if (!std::filesystem::exists(dir / "cane-3s-16k.wav"))
        GTEST_SKIP() << "reference files not found in " << dir;
    const std::vector<float> fromWav = readWavAs16kMono(dir / "cane-3s-16k.wav");
    const std::vector<float> floats = readFloatFile(dir / "cane-3s-16k.f32");
    // Must stop here on a mismatch, since the loop indexes both vectors by one length. The
    // tolerance below is one 16-bit step.
    ASSERT_EQ(fromWav.size(), floats.size());
    for (std::size_t i = 0; i < floats.size(); ++i)
        ASSERT_NEAR(fromWav[i], floats[i], 1.0 / 32768) << i;
}

} // namespace
} // namespace nomeva::whisper
