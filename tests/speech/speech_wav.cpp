/*
 * Checks the bytes encodeWav returns, first for five samples at the sign and range limits, then
 * for none. Both tests go through two little-endian readers, so the expectations hold whatever the
 * byte order of the machine.
 */
#include "speech/wav.h"

#include <gtest/gtest.h>

namespace nomeva {
namespace {

std::uint32_t read32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // Takes the highest byte first, so the one at `at` ends lowest: 22 56 00 00 gives 0x5622, or
    // 22050. The unsigned cast keeps bytes from 0x80 up from sign-extending.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::uint16_t read16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

TEST(Wav, HeaderDescribesSixteenBitMonoAndSamplesAreLittleEndian)
{
    const std::string wav = encodeWav({0, 1, -1, 32767, -32768}, 22050);
    ASSERT_EQ(wav.size(), 44u + 10u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own tag and size field: 54 - 8 = 46 here.
    EXPECT_EQ(read32(wav, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(read32(wav, 16), 16u);
    EXPECT_EQ(read16(wav, 20), 1u);         // PCM
    EXPECT_EQ(read16(wav, 22), 1u);         // mono
    EXPECT_EQ(read32(wav, 24), 22050u);     // sample rate
    EXPECT_EQ(read32(wav, 28), 44100u);     // bytes per second
    EXPECT_EQ(read16(wav, 32), 2u);         // block align
    EXPECT_EQ(read16(wav, 34), 16u);        // bits
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(read32(wav, 40), 10u);
    const std::vector<std::uint16_t> expected = {0x0000, 0x0001, 0xffff, 0x7fff, 0x8000};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(read16(wav, 44 + 2 * i), expected[i]) << "sample " << i;
}

TEST(Wav, NoSamplesStillMakeAValidFile)
{
    const std::string wav = encodeWav({}, 16000);
    ASSERT_EQ(wav.size(), 44u);
    EXPECT_EQ(read32(wav, 4), 36u);
    EXPECT_EQ(read32(wav, 40), 0u);
}

} // namespace
} // namespace nomeva
