/*
 * Turns WAV bytes into float samples and, for recognition, into 16 kHz mono. decodeWav walks the
 * chunks, validates the format and then converts each sample; the mono functions average its
 * channels and pass the result to resampleTo16k. Rate and length are checked before the sample
 * buffers are allocated, so a small or forged header cannot ask for an outsized one. Failures
 * found here are thrown as AudioError.
 */
#include "speech/whisper/audio_input.h"

#include "common/paths.h"
#include "speech/whisper/mel.h"

#include <samplerate.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace nomeva::whisper {

namespace {

// Reads four bytes, lowest first; the caller must make sure that at + 3 is inside the string.
// Going through unsigned char stops bytes from 0x80 up from being sign-extended into the higher
// bits.
std::uint32_t u32(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t u16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

void checkRate(std::uint64_t rate)
{
    if (rate < kMinAudioRate || rate > kMaxAudioRate)
        throw AudioError("Frequenza audio non supportata (" + std::to_string(rate) + " Hz): servono da "
                         + std::to_string(kMinAudioRate) + " a " + std::to_string(kMaxAudioRate) + " Hz.");
}

void checkLength(std::uint64_t frames, std::uint64_t rate)
{
    // The product is formed in 64 bits. At 48000 Hz the limit is 600 * 48000 = 28800000 frames,
    // and exactly that many still pass.
    if (frames > static_cast<std::uint64_t>(kMaxAudioSeconds) * rate)
        throw AudioError("Audio troppo lungo: al massimo " + std::to_string(kMaxAudioSeconds / 60) + " minuti.");
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw AudioError("Impossibile aprire il file audio " + pathToUtf8(path));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

WavAudio decodeWav(const std::string& b)
{
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        throw AudioError("Il file non è un WAV");
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::size_t dataAt = 0, dataSize = 0;
    bool haveFormat = false, haveData = false;
    // Chunks may come in any order and unknown ones are skipped. Each turn needs a whole 8-byte
    // chunk header, so u32 and the subtraction below stay within the string.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::size_t size = u32(b, at + 4);
        const std::size_t body = at + 8;
        // The declared size is not trusted for reading; it is cut to the bytes that are really
        // there.
        const std::size_t available = std::min(size, b.size() - body);
        if (id == "fmt " && available >= 16) {
            format = u16(b, body);
            channels = u16(b, body + 2);
            rate = u32(b, body + 4);
            bits = u16(b, body + 14);
            if (format == 0xfffe && available >= 26)
                format = u16(b, body + 24); // the sub-format of an extensible header
            haveFormat = true;
        } else if (id == "data") {
            dataAt = body;
            dataSize = available; // a file cut short keeps what arrived
            haveData = true;
        }
        // Ends the walk at a chunk that claims more than the file holds. Comparing with the
        // remainder avoids a sum that could wrap.
        if (size > b.size() - body)
            break;
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a body at 20
        // with size 5 puts the next header at 26.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData)
        throw AudioError("WAV incompleto: mancano il formato o i dati");
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = format == 3 && bits == 32;
    if (!pcm && !floats)
        throw AudioError("Formato WAV non supportato (" + std::to_string(format) + ", " + std::to_string(bits) + " bit)");
    // A zero here would make the frame division below divide by zero; the format check has already
    // ruled out a zero sample width.
    if (channels == 0)
        throw AudioError("WAV con canali o frequenza non validi");
    checkRate(rate);

    const std::size_t bytesPerSample = bits / 8;
    // Rounds down, so an incomplete last frame is dropped: 10 bytes of 16-bit stereo give 2 frames
    // and leave 2 bytes unused.
    const std::size_t frames = dataSize / (bytesPerSample * channels);
    checkLength(frames, rate);
    WavAudio out{static_cast<int>(rate), channels, std::vector<float>(frames * channels, 0.0f)};
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            const std::size_t at = dataAt + (f * channels + c) * bytesPerSample;
            float v = 0.0f;
            if (floats) {
                const std::uint32_t raw = u32(b, at);
                // Copies the bit pattern into the float; the value is not scaled.
                std::memcpy(&v, &raw, 4);
            } else if (bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -1 and 255
                // becomes about 0.992.
                v = (static_cast<float>(static_cast<unsigned char>(b[at])) - 128.0f) / 128.0f;
            } else if (bits == 16) {
                v = static_cast<float>(static_cast<std::int16_t>(u16(b, at))) / 32768.0f;
            } else if (bits == 24) {
                // Reads from one byte earlier so that the three sample bytes land in the top 24
                // bits; the mask clears the foreign byte and the shift brings the sign down. Bytes
                // 00 00 80 give -8388608, hence -1. The byte before always exists because the
                // headers precede the data.
                const std::int32_t raw = static_cast<std::int32_t>((u32(b, at - 1) & 0xffffff00u)) >> 8;
                v = static_cast<float>(raw) / 8388608.0f;
            } else {
                v = static_cast<float>(static_cast<std::int32_t>(u32(b, at))) / 2147483648.0f;
            }
            out.samples[f * channels + c] = v;
        }
    }
    return out;
}

WavAudio readWav(const std::filesystem::path& path)
{
    return decodeWav(readAll(path));
}

std::vector<float> decodeWavAs16kMono(const std::string& bytes)
{
    const WavAudio wav = decodeWav(bytes);
    const std::size_t channels = static_cast<std::size_t>(wav.channels);
    // Cannot divide by zero, since decodeWav refuses a file without channels.
    const std::size_t frames = wav.samples.size() / channels;
    std::vector<float> mono(frames, 0.0f);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c)
            sum += wav.samples[f * channels + c];
        mono[f] = sum / static_cast<float>(channels);
    }
    return resampleTo16k(mono, wav.sampleRate);
}

std::vector<float> readWavAs16kMono(const std::filesystem::path& path)
{
    return decodeWavAs16kMono(readAll(path));
}

std::vector<float> readFloatFile(const std::filesystem::path& path)
{
    const std::string bytes = readAll(path);
    // A length that is no multiple of 4 is refused rather than truncated; an empty file gives an
    // empty result.
    if (bytes.size() % sizeof(float) != 0)
        throw AudioError("Il file " + pathToUtf8(path) + " non contiene valori float32 interi");
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

std::vector<float> resampleTo16k(const std::vector<float>& samples, int rate)
{
    // Returns before the checks below: 16 kHz input passes at any length here, and empty input at
    // any rate.
    if (rate == kSampleRate || samples.empty())
        return samples;
    // A negative rate becomes 0 and is refused as such, instead of wrapping to a huge unsigned
    // number.
    checkRate(static_cast<std::uint64_t>(std::max(rate, 0)));
    checkLength(samples.size(), static_cast<std::uint64_t>(rate));
    const double ratio = static_cast<double>(kSampleRate) / rate;
    // The 16 spare slots leave room for rounding in the converter: 8000 samples at 8000 Hz have
    // ratio 2 and get 16016 slots. The final resize cuts the buffer to what was produced.
    std::vector<float> out(static_cast<std::size_t>(static_cast<double>(samples.size()) * ratio) + 16);
    SRC_DATA data{};
    data.data_in = samples.data();
    data.input_frames = static_cast<long>(samples.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    const int error = src_simple(&data, SRC_SINC_MEDIUM_QUALITY, 1);
    if (error != 0)
        throw AudioError(std::string("Ricampionamento non riuscito: ") + src_strerror(error));
    out.resize(static_cast<std::size_t>(data.output_frames_gen));
    return out;
}

} // namespace nomeva::whisper
