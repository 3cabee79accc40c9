// Reading model files: what loads, and every kind of damage that must be refused with a reason.

#include "speech/whisper/model_file.h"
#include "speech/whisper/quantizer.h"
#include "speech/whisper/whisper.h"
#include "whisper_test_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

namespace nomeva::whisper {
namespace {

using testing::makeTestModel;
using testing::TestModelShape;

// Exercises the path from an in-memory ModelFile through written bytes and back to a WhisperModel
// ready to run, then the quantiser built on it. The refusal cases spoil a small test model either
// before writing or in the written bytes, and expect a ModelError whose text names the cause. The
// quantiser tests check which tensors change type, compare the output with reference files, and
// weigh the application's choice of formats by how far the logits move. Those that need the
// reference files skip themselves when the source model is absent.
std::string bytesOf(const ModelFile& f)
{
    std::ostringstream out;
    writeModelFile(f, out);
    return out.str();
}

// Reading and binding are separate steps that can both throw: readModelFile parses the bytes, and
// the constructor then takes the parsed file.
WhisperModel loadBytes(const std::string& bytes)
{
    std::istringstream in(bytes);
    return WhisperModel(readModelFile(in, bytes.size()));
}

// Overwrites four bytes in the machine's own byte order. The caller must keep offset + 4 within
// the string, since nothing is checked here.
void putI32(std::string& bytes, std::size_t offset, std::int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

TEST(WhisperModelFile, RoundTripsAndBindsEveryTensor)
{
    const ModelFile original = makeTestModel({});
    const std::string bytes = bytesOf(original);
    std::istringstream in(bytes);
    const ModelFile back = readModelFile(in, bytes.size());
    EXPECT_EQ(back.hp.nVocab, 51865);
    EXPECT_EQ(back.vocab, original.vocab);
    EXPECT_EQ(back.melFilters, original.melFilters);
    ASSERT_EQ(back.tensors.size(), original.tensors.size());
    for (std::size_t i = 0; i < back.tensors.size(); ++i) {
        EXPECT_EQ(back.tensors[i].name, original.tensors[i].name);
        EXPECT_EQ(back.tensors[i].ne, original.tensors[i].ne);
        EXPECT_EQ(back.tensors[i].data, original.tensors[i].data);
    }
    // The model is built from the file that was read back, so the lookups below also depend on the
    // round trip.
    const WhisperModel model(back);
    EXPECT_EQ(model.tokens().sot, 50258);
    // Language tokens follow sot: Italian is 16 places after 50258.
    EXPECT_EQ(model.languageToken("it"), 50274);
    EXPECT_EQ(model.tokens().transcribe, 50359);
    EXPECT_EQ(model.tokens().noTimestamps, 50363);
    EXPECT_EQ(model.tokens().timestampBegin, 50364);
    EXPECT_EQ(model.tokens().blank, 220);
    EXPECT_EQ(model.tokenBytes(5), "t5");
    EXPECT_EQ(model.tokenBytes(50258), "");
    EXPECT_EQ(model.encoderLayers.size(), 1u);
    EXPECT_EQ(model.decoderLayers[0].mlpUp.out, 128u);
}

// Either hook may be empty, and the test checks before calling it. The name becomes part of the
// GoogleTest name, so it must be unique and hold only letters, digits and underscores.
struct Damage {
    std::string name;
    std::function<void(ModelFile&)> onModel;      // applied before writing
    std::function<void(std::string&)> onBytes;    // applied to the written bytes
    std::string message;                          // expected part of the error
};

// GoogleTest finds this by argument lookup when it prints a parameter; otherwise it would dump the
// raw bytes of the struct.
void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

class WhisperModelRefusal : public ::testing::TestWithParam<Damage> {};

TEST_P(WhisperModelRefusal, RefusesWithAReason)
{
    const Damage& damage = GetParam();
    ModelFile f = makeTestModel({});
    if (damage.onModel)
        damage.onModel(f);
    std::string bytes = bytesOf(f);
    if (damage.onBytes)
        damage.onBytes(bytes);
    // Only ModelError counts as a refusal. Another exception type leaves the test body and is
    // reported as a failure, and a successful load reaches FAIL.
    try {
        loadBytes(bytes);
        FAIL() << "loaded a damaged model";
    } catch (const ModelError& e) {
        // Only part of the text has to match, so a message may carry more detail than the table
        // lists.
        EXPECT_NE(std::string(e.what()).find(damage.message), std::string::npos) << e.what();
    }
}

// The names are captured by value because the returned lambda runs long after the arguments are
// gone. The tensor must exist, as the result of findTensor is used unchecked.
const auto renameTensor = [](const std::string& from, const std::string& to) {
    return [from, to](ModelFile& f) { testing::findTensor(f, from)->name = to; };
};

// Byte offsets follow the file layout: the mel filters start at 56 and take 8 * 201 * 4 = 6432
// bytes, so the vocabulary starts at 6488 and its first token length sits four bytes later.
// Cutting at 30 therefore lands in the hyperparameters and at 200 in the filters. The renamed
// tensor leaves one name missing and one unexpected; the expected text requires the missing one to
// be reported.
INSTANTIATE_TEST_SUITE_P(
    Damages, WhisperModelRefusal,
    ::testing::Values(
        Damage{"wrong_magic", nullptr, [](std::string& b) { b[0] = 'x'; }, "non è un modello ggml"},
        Damage{"empty", nullptr, [](std::string& b) { b.clear(); }, "troncato"},
        Damage{"cut_in_header", nullptr, [](std::string& b) { b.resize(30); }, "troncato (iperparametri)"},
        Damage{"cut_in_filters", nullptr, [](std::string& b) { b.resize(200); }, "troncato (filtri mel)"},
        Damage{"cut_in_vocabulary", nullptr, [](std::string& b) { b.resize(56 + 8 * 201 * 4 + 40); }, "troncato (vocabolario)"},
        Damage{"cut_in_tensor_data", nullptr, [](std::string& b) { b.resize(b.size() - 3); }, "troncato"},
        Damage{"absurd_vocabulary", nullptr, [](std::string& b) { putI32(b, 4, 1 << 30); }, "fuori misura per n_vocab"},
        Damage{"absurd_layers", nullptr, [](std::string& b) { putI32(b, 20, -3); }, "fuori misura per n_audio_layer"},
        Damage{"absurd_token_length", nullptr, [](std::string& b) { putI32(b, 56 + 8 * 201 * 4 + 4, 1 << 30); },
               "fuori misura per lunghezza di un token"},
        Damage{"absurd_tensor_size",
               [](ModelFile& f) { f.tensors[0].ne[1] = 1 << 30; }, nullptr, "troppo grande"},
        Damage{"unknown_type", [](ModelFile& f) { f.tensors[3].type = static_cast<TensorType>(5); }, nullptr,
               "tipo di tensore sconosciuto (5)"},
        Damage{"ragged_blocks",
               [](ModelFile& f) {
                   // A row of 20 elements cannot be split into blocks of 32.
                   Tensor& t = f.tensors.back();
                   t.type = static_cast<TensorType>(2);
                   t.ne[0] = 20;
               },
               nullptr, "non divisibili in blocchi"},
        Damage{"repeated_tensor", [](ModelFile& f) { f.tensors.push_back(f.tensors[2]); }, nullptr, "tensore ripetuto"},
        Damage{"missing_tensor", renameTensor("decoder.ln.bias", "decoder.ln.beta"), nullptr, "manca il tensore decoder.ln.bias"},
        Damage{"unexpected_tensor",
               [](ModelFile& f) {
                   // A copy of a valid tensor keeps type, shape and data consistent, so the
                   // unknown name is all there is to object to.
                   Tensor extra = f.tensors.back();
                   extra.name = "decoder.extra";
                   f.tensors.push_back(extra);
               },
               nullptr, "tensore inatteso decoder.extra"},
        Damage{"wrong_shape",
               [](ModelFile& f) { std::swap(testing::findTensor(f, "encoder.blocks.0.mlp.2.weight")->ne[0],
                                            testing::findTensor(f, "encoder.blocks.0.mlp.2.weight")->ne[1]); },
               nullptr, "forma inattesa di encoder.blocks.0.mlp.2.weight"},
        Damage{"short_positions",
               [](ModelFile& f) {
                   Tensor& t = *testing::findTensor(f, "decoder.positional_embedding");
                   t.ne[1] = 23;
                   // The data shrinks along with the shape, so the file still reads correctly and
                   // the refusal has to come from the shape check.
                   t.data.resize(t.rowSize() * 23);
               },
               nullptr, "forma inattesa di decoder.positional_embedding"},
        Damage{"quantised_norm",
               [](ModelFile& f) {
                   Tensor& t = *testing::findTensor(f, "decoder.ln.weight");
                   t.type = TensorType::F16;
                   // Two bytes per element instead of four halves the data, which keeps the file
                   // consistent and leaves only the type to refuse.
                   t.data.resize(t.data.size() / 2);
               },
               nullptr, "decoder.ln.weight deve essere f32"},
        Damage{"english_only", [](ModelFile& f) { f.hp.nVocab = 51864; }, nullptr, "vocabolario multilingue"},
        Damage{"mel_mismatch", [](ModelFile& f) { f.hp.nMels = 9; }, nullptr, "filtri mel"},
        Damage{"heads_do_not_divide", [](ModelFile& f) { f.hp.nTextHead = 3; }, nullptr, "teste di attenzione"},
        Damage{"widths_differ", [](ModelFile& f) { f.hp.nTextState = 64; }, nullptr, "larghezze diverse"}),
    [](const auto& info) { return info.param.name; });

TEST(WhisperModelFile, MissingFileIsAnError)
{
    EXPECT_THROW(readModelFile(std::filesystem::path("/nonexistent/model.bin")), ModelError);
}

TEST(WhisperQuantizer, QuantisesTheMatricesOnly)
{
    TestModelShape shape;
    shape.matrices = TensorType::F16;
    const ModelFile source = makeTestModel(shape);
    // The embedding has its own setting, so it is varied while the other matrices stay at Q4_1.
    // ftype must be the same for all three, which means it does not follow the embedding.
    for (const TensorType embedding : {TensorType::Q4_1, TensorType::Q8_0, TensorType::F16}) {
        const ModelFile q = quantizeModel(source, {TensorType::Q4_1, embedding});
        EXPECT_EQ(q.hp.ftype, 2003);
        for (const Tensor& t : q.tensors) {
            // Tensors that are not matrices keep the type they had in the source, and so do the
            // positional and convolution tensors, even when they have two dimensions.
            TensorType expected = source.find(t.name)->type;
            if (t.name == "decoder.token_embedding.weight")
                expected = embedding;
            else if (t.dims == 2 && t.name.find("positional") == std::string::npos && t.name.find("conv") == std::string::npos)
                expected = TensorType::Q4_1;
            EXPECT_EQ(t.type, expected) << t.name;
        }
        // And it loads and runs.
        const auto model = std::make_shared<const WhisperModel>(q);
        // A short run with a limit of two tokens shows that the mixed types work together in
        // inference; the text produced is not checked.
        Transcriber transcriber(model);
        std::vector<float> audio(1600, 0.1f);
        TranscribeOptions options;
        options.maxTokens = 2;
        EXPECT_LE(transcriber.transcribe(audio.data(), audio.size(), options).tokens.size(), 2u);
    }
    // F16 is accepted for the embedding, as in the loop above, but refused as the main type.
    EXPECT_THROW(quantizeModel(source, {TensorType::F16, TensorType::F16}), ModelError);
}

TEST(WhisperQuantizer, ReproducesTheReferenceQuantisedFiles)
{
    const std::filesystem::path dir = std::filesystem::path(NOMEVA_SHARED_FIXTURES) / "whisper";
    // Only the source model decides whether to skip. If it exists but a quantised reference does
    // not, the expected string is empty and the comparison fails.
    if (!std::filesystem::exists(dir / "model-d64.bin"))
        GTEST_SKIP() << "reference files not found in " << dir;
    const ModelFile source = readModelFile(dir / "model-d64.bin");
    for (const auto& [type, file] : {std::pair{TensorType::Q4_0, "model-d64-q4_0.bin"}, {TensorType::Q4_1, "model-d64-q4_1.bin"}}) {
        std::ifstream in(dir / file, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The files must agree byte for byte. Comparing inside EXPECT_TRUE keeps a mismatch from
        // printing two whole binary files.
        EXPECT_TRUE(bytesOf(quantizeModel(source, {type, type})) == expected) << file;
    }
}

// The block format and tensor choice of the application is the one that keeps the logits closest
// to the f16 model's over the three reference paths: as close as keeping the token embedding at
// f16, closer than any other choice.
TEST(WhisperQuantizer, ApplicationChoiceKeepsLogitsClosestToF16)
{
    const std::filesystem::path dir = std::filesystem::path(NOMEVA_SHARED_FIXTURES) / "whisper";
    if (!std::filesystem::exists(dir / "model-d64.bin"))
        GTEST_SKIP() << "reference files not found in " << dir;
    const auto readFloats = [&](const char* name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Bytes beyond a whole number of floats are dropped, and the values are taken in the
        // machine's own byte order.
        std::vector<float> values(bytes.size() / sizeof(float));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
        return values;
    };
    const std::vector<float> mel = readFloats("mel-fixed-80x3000.f32");
    const std::vector<float> audio = readFloats("cane-3s-16k.f32");
    const auto logits = [&](const ModelFile& file) {
        Transcriber t(std::make_shared<const WhisperModel>(file));
        std::vector<std::vector<float>> out;
        const std::vector<int> prompt = t.prompt("it");
        t.encode(mel.data(), kChunkFrames);
        // The decoder carries its position from one decode call to the next, so it is reset after
        // a new encode and before the prompt starts again.
        t.resetDecoder();
        out.push_back(t.decode(prompt));
        const MelSpectrogram spectrogram = t.melOf(audio.data(), audio.size());
        t.encode(spectrogram.data.data(), spectrogram.frames);
        t.resetDecoder();
        out.push_back(t.decode(prompt));
        for (int token : {5448, 5448, 5448, 4893, 4893, 4893, 4893, 4893})
            out.back() = t.decode({token});
        return out;
    };
    const ModelFile source = readModelFile(dir / "model-d64.bin");
    const auto reference = logits(source);
    // Sums the squared differences over all the logits kept. Each call quantises the source again
    // and runs the whole model, so every added candidate lengthens the test noticeably.
    const auto deviation = [&](const QuantizeOptions& options) {
        const auto ours = logits(quantizeModel(source, options));
        double sum = 0;
        for (std::size_t p = 0; p < ours.size(); ++p)
            for (std::size_t i = 0; i < ours[p].size(); ++i)
                sum += std::pow(ours[p][i] - reference[p][i], 2);
        return sum;
    };
    const QuantizeOptions chosen = applicationQuantization();
    const double best = deviation(chosen);
    // The 1% allowance lets the chosen format be slightly worse than an f16 embedding; the
    // comparisons further down allow none.
    EXPECT_LT(best, 1.01 * deviation({chosen.type, TensorType::F16}));
    for (const TensorType type : {TensorType::Q4_0, TensorType::Q4_1})
        for (const TensorType embedding : {type, TensorType::Q8_0, TensorType::F16})
            if (type != chosen.type) {
                EXPECT_LT(best, deviation({type, embedding})) << describe({type, embedding});
            }
    // Being strict, this also requires the chosen embedding to differ from the main type, since a
    // deviation cannot be less than itself.
    EXPECT_LT(best, deviation({chosen.type, chosen.type})) << "embedding at four bits";
}

} // namespace
} // namespace nomeva::whisper
