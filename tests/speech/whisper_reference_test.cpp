// Our network against logits another implementation produced for the shared reference models.

#include "common/json.h"
#include "speech/whisper/whisper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

namespace nomeva::whisper {
namespace {

std::filesystem::path fixtureDir()
{
    return std::filesystem::path(NOMEVA_SHARED_FIXTURES) / "whisper";
}

#define REQUIRE_FIXTURES()                                                                                             \
    if (!std::filesystem::exists(fixtureDir() / "model-d64.bin"))                                                     \
    GTEST_SKIP() << "reference files not found in " << fixtureDir()

std::vector<float> readFloats(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

Json readJson(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return *parseJson(text.str());
}

struct Deviation {
    double maxAbs = 0;
    double correlation = 0;
};

Deviation compare(const std::vector<float>& ours, const std::vector<float>& reference)
{
    Deviation d;
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        d.maxAbs = std::max(d.maxAbs, static_cast<double>(std::fabs(ours[i] - reference[i])));
        ma += ours[i];
        mb += reference[i];
    }
    ma /= static_cast<double>(ours.size());
    mb /= static_cast<double>(ours.size());
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        sab += (ours[i] - ma) * (reference[i] - mb);
        saa += (ours[i] - ma) * (ours[i] - ma);
        sbb += (reference[i] - mb) * (reference[i] - mb);
    }
    d.correlation = sab / std::sqrt(saa * sbb);
    return d;
}

std::string formatted(double value)
{
    std::ostringstream text;
    text << std::setprecision(8) << value;
    return text.str();
}

std::shared_ptr<const WhisperModel> model(const std::string& name)
{
    static std::map<std::string, std::shared_ptr<const WhisperModel>> cache;
    auto& slot = cache[name];
    if (!slot)
        slot = WhisperModel::load(fixtureDir() / (name + ".bin"));
    return slot;
}

struct PathLimits {
    double maxAbs;
    double correlation;
};

struct Limits {
    PathLimits fixedMel;
    PathLimits audio;
};

// Our network agrees with a double-precision evaluation to about 1e-6 (see whisper_network_test).
// The gap to the reference is in its attention: its encoder self-attention and decoder
// cross-attention also attend the zero rows that pad the 1500 keys to 1536 (unmasked), and its
// decoder sums attention values in half precision. With referenceAttention we do the same, and
// what remains is rounding elsewhere: at most 1.7e-3 for the f16 model (correlation 0.9999997),
// and for the quantised ones 0.017-0.029 (correlation 0.99988 or more), mostly the reference's
// own rounding of activations before the quantised products.
constexpr Limits kReferenceF16{{3e-3, 0.99999}, {3e-3, 0.99999}};
constexpr Limits kReferenceQuantised{{0.04, 0.9998}, {0.04, 0.9998}};
// The application's attention skips the padding and sums in single precision: 0.05-0.06 on the
// fixed mel and 0.10-0.13 on the audio paths (correlations 0.9995 and 0.998).
constexpr Limits kDefault{{0.08, 0.9993}, {0.16, 0.997}};

class WhisperReference : public ::testing::TestWithParam<std::string> {
protected:
    // The three reference paths: fixed mel, audio at the prompt, audio eight tokens later.
    void checkLogits(EngineOptions options, const Limits& limits)
    {
        const std::string name = GetParam();
        Transcriber transcriber(model(name), options);
        const Json reference = readJson(fixtureDir() / (name + ".reference.json"));
        std::vector<int> prompt;
        for (const Json& t : reference["prompt"])
            prompt.push_back(t.get<int>());
        ASSERT_EQ(prompt, transcriber.prompt("it"));

        const std::string mode = options.referenceAttention ? "reference_attention_" : "";
        const auto check = [&](const std::string& path, const std::vector<float>& ours, PathLimits bounds) {
            const std::vector<float> expected = readFloats(fixtureDir() / (name + ".logits_" + path + ".f32"));
            ASSERT_EQ(ours.size(), expected.size());
            const Deviation d = compare(ours, expected);
            RecordProperty(mode + path + "_max_abs", formatted(d.maxAbs));
            RecordProperty(mode + path + "_correlation", formatted(d.correlation));
            EXPECT_LT(d.maxAbs, bounds.maxAbs) << path;
            EXPECT_GT(d.correlation, bounds.correlation) << path;
        };

        // The fixed mel isolates the network from the spectrogram.
        const std::vector<float> mel = readFloats(fixtureDir() / "mel-fixed-80x3000.f32");
        transcriber.encode(mel.data(), kChunkFrames);
        transcriber.resetDecoder();
        check("melfixed_step0", transcriber.decode(prompt), limits.fixedMel);

        const std::vector<float> audio = readFloats(fixtureDir() / "cane-3s-16k.f32");
        ASSERT_EQ(audio.size(), reference["audio_samples"].get<std::size_t>());
        const MelSpectrogram spectrogram = transcriber.melOf(audio.data(), audio.size());
        transcriber.encode(spectrogram.data.data(), spectrogram.frames);
        transcriber.resetDecoder();
        check("audio_step0", transcriber.decode(prompt), limits.audio);

        std::vector<float> last;
        for (const Json& step : reference["audio_raw_greedy"])
            last = transcriber.decode({step["token"].get<int>()});
        check("audio_step8", last, limits.audio);
    }
};

TEST_P(WhisperReference, LogitsMatchWithTheReferenceAttention)
{
    REQUIRE_FIXTURES();
    EngineOptions options;
    options.referenceAttention = true;
    checkLogits(options, GetParam() == "model-d64" ? kReferenceF16 : kReferenceQuantised);
}

TEST_P(WhisperReference, LogitsStayCloseWithOurAttention)
{
    REQUIRE_FIXTURES();
    checkLogits({}, kDefault);
}

// With random weights the leading logits lie within hundredths of each other, closer than the two
// implementations agree, so the greedy tokens are checked for consistency rather than equality:
// the first is one of the reference's five best, and every step is the best ordinary token of
// our own logits.
TEST_P(WhisperReference, GreedyTranscriptionTakesTheBestOrdinaryToken)
{
    REQUIRE_FIXTURES();
    const std::string name = GetParam();
    Transcriber transcriber(model(name));
    const Json reference = readJson(fixtureDir() / (name + ".reference.json"));
    const std::vector<float> audio = readFloats(fixtureDir() / "cane-3s-16k.f32");
    TranscribeOptions options;
    options.maxTokens = 8;
    const Transcript transcript = transcriber.transcribe(audio.data(), audio.size(), options);
    ASSERT_EQ(transcript.tokens.size(), 8u);

    std::vector<int> top5;
    for (const Json& entry : reference["audio_step0_top5"])
        top5.push_back(entry[0].get<int>());
    EXPECT_NE(std::find(top5.begin(), top5.end(), transcript.tokens[0]), top5.end());

    transcriber.resetDecoder();
    std::vector<int> next = transcriber.prompt("it");
    const int eot = transcriber.model().tokens().eot;
    for (int token : transcript.tokens) {
        const std::vector<float>& logits = transcriber.decode(next);
        const auto best = std::max_element(logits.begin(), logits.begin() + eot) - logits.begin();
        EXPECT_EQ(token, best);
        next = {token};
    }
}

INSTANTIATE_TEST_SUITE_P(Models, WhisperReference, ::testing::Values("model-d64", "model-d64-q4_0", "model-d64-q4_1"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace nomeva::whisper
