// Speed of the recognition engine on a model with the real tiny sizes (width 384, 6 heads,
// 4 + 4 layers, 51865 tokens) and random weights, 3 s of audio, one thread.
//   build/<dir>/bench/bench_whisper --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// Peak memory of one transcription with the application's model:
//   build/<dir>/bench/bench_whisper --write-model=/tmp/tiny-f16.bin
//   build/<dir>/src/host/nomeva-cli quantize /tmp/tiny-f16.bin /tmp/tiny-app.bin
//   /usr/bin/time -v build/<dir>/src/host/nomeva-cli transcribe CLIP.wav --model /tmp/tiny-app.bin

#include "speech/whisper/kernels.h"
#include "speech/whisper/quantizer.h"
#include "speech/whisper/whisper.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <memory>
#include <random>

namespace {

using namespace nomeva::whisper;

// Values are drawn as floats one row at a time and then converted by quantizeRow, so even the
// largest matrix needs only one float row of extra memory. The generator comes by reference: each
// tensor continues the sequence where the last one stopped.
Tensor randomTensor(const std::string& name, TensorType type, std::vector<std::int64_t> ne, std::mt19937& rng, float scale,
                    float offset = 0.0f)
{
    Tensor t;
    t.name = name;
    t.type = type;
    t.dims = static_cast<int>(ne.size());
    for (std::size_t d = 0; d < ne.size(); ++d)
        t.ne[d] = ne[d];
    std::normal_distribution<float> dist(offset, scale);
    std::vector<float> row(static_cast<std::size_t>(t.ne[0]));
    // The byte count depends on the type and on ne, so both must be set before this line.
    t.data.resize(t.rowSize() * t.rows());
    for (std::size_t r = 0; r < t.rows(); ++r) {
        for (float& v : row)
            v = dist(rng);
        // Offsets count stored bytes, not elements: row r starts r * rowSize() into the data,
        // whatever the type.
        quantizeRow(type, row.data(), t.data.data() + r * t.rowSize(), row.size());
    }
    return t;
}

// The fixed seed and the fixed order of the add calls make the weights repeatable. Inserting,
// removing or resizing a tensor changes the values of those added after it.
ModelFile tinySizedModel()
{
    constexpr int width = 384, heads = 6, layers = 4, vocab = 51865, mels = 80;
    ModelFile f;
    // The initializer is positional. The 1500 and 448 come back as row counts of the two
    // positional embeddings below, and 201 and the mel count in the filter table, so change them
    // together.
    f.hp = {vocab, 1500, width, heads, layers, 448, width, heads, layers, mels, 1};
    f.melCount = mels;
    f.melBins = 201;
    f.melFilters.assign(static_cast<std::size_t>(mels) * 201, 0.0f);
    // Each filter is a flat band around bin 1 + 2.5 * m, so none is empty. Filter 0 covers bins 0
    // to 3, filter 1 is centred on 3.5 and covers 1 to 6, and filter 79 covers 196 to 200.
    for (int m = 0; m < mels; ++m)
        for (int k = 0; k < 201; ++k)
            if (std::abs(k - (1 + 2.5 * m)) < 3)
                f.melFilters[static_cast<std::size_t>(m * 201 + k)] = 0.01f;
    // Only the first 50257 of the 51865 token ids get a text. The decoding loops below pick from
    // the same range.
    for (int i = 0; i < 50257; ++i)
        f.vocab.push_back("t" + std::to_string(i));
    std::mt19937 rng(42);
    // With 384 inputs, a standard deviation of 1/sqrt(384), about 0.051, keeps a matrix product
    // near the magnitude of its input, so activations neither explode nor vanish through the
    // layers.
    const float matrix = 1.0f / std::sqrt(static_cast<float>(width));
    const auto add = [&](const std::string& name, TensorType type, std::vector<std::int64_t> ne, float scale, float offset = 0) {
        f.tensors.push_back(randomTensor(name, type, std::move(ne), rng, scale, offset));
    };
    // An attention part adds nine tensors and the feed-forward part six, so an encoder block has
    // 15 and a decoder block, with its cross attention, 24.
    const auto block = [&](const std::string& p, bool cross) {
        for (const char* part : cross ? std::vector<const char*>{"attn", "cross_attn"} : std::vector<const char*>{"attn"}) {
            const std::string a = p + part;
            // Normalization weights are centred on 1, not 0, so they scale the normalized values
            // only slightly.
            add(a + "_ln.weight", TensorType::F32, {width}, 0.05f, 1.0f);
            add(a + "_ln.bias", TensorType::F32, {width}, 0.05f);
            for (const char* proj : {"query", "key", "value", "out"}) {
                add(a + "." + proj + ".weight", TensorType::F16, {width, width}, matrix);
                // The key projection has a weight but no bias.
                if (std::string(proj) != "key")
                    add(a + "." + proj + ".bias", TensorType::F32, {width}, 0.02f);
            }
        }
        add(p + "mlp_ln.weight", TensorType::F32, {width}, 0.05f, 1.0f);
        add(p + "mlp_ln.bias", TensorType::F32, {width}, 0.05f);
        add(p + "mlp.0.weight", TensorType::F16, {width, 4 * width}, matrix);
        add(p + "mlp.0.bias", TensorType::F32, {4 * width}, 0.02f);
        // The rows here are four times as long, 1536 inputs, and 1/sqrt(1536) is half of
        // 1/sqrt(384).
        add(p + "mlp.2.weight", TensorType::F16, {4 * width, width}, matrix / 2);
        add(p + "mlp.2.bias", TensorType::F32, {width}, 0.02f);
    };
    add("encoder.positional_embedding", TensorType::F32, {width, 1500}, 0.1f);
    add("encoder.conv1.weight", TensorType::F16, {3, mels, width}, 0.1f);
    add("encoder.conv1.bias", TensorType::F32, {1, width}, 0.02f);
    add("encoder.conv2.weight", TensorType::F16, {3, width, width}, 0.03f);
    add("encoder.conv2.bias", TensorType::F32, {1, width}, 0.02f);
    for (int i = 0; i < layers; ++i)
        block("encoder.blocks." + std::to_string(i) + ".", false);
    add("encoder.ln_post.weight", TensorType::F32, {width}, 0.05f, 1.0f);
    add("encoder.ln_post.bias", TensorType::F32, {width}, 0.05f);
    add("decoder.positional_embedding", TensorType::F32, {width, 448}, 0.1f);
    add("decoder.token_embedding.weight", TensorType::F16, {width, vocab}, 0.1f);
    for (int i = 0; i < layers; ++i)
        block("decoder.blocks." + std::to_string(i) + ".", true);
    add("decoder.ln.weight", TensorType::F32, {width}, 0.05f, 1.0f);
    add("decoder.ln.bias", TensorType::F32, {width}, 0.05f);
    return f;
}

// Each variant is built on first use and then shared by the benchmarks. They call this before
// their timed loop, so building and quantizing never count. The variant indexes a three-element
// array and must be 0, 1 or 2.
std::shared_ptr<const WhisperModel> model(int variant)
{
    static const ModelFile f16 = tinySizedModel();
    static std::shared_ptr<const WhisperModel> models[3];
    if (!models[variant]) {
        // 0: the application's choice; 1: every matrix q4_0; 2: f16.
        const QuantizeOptions options = variant == 0 ? applicationQuantization() : QuantizeOptions{TensorType::Q4_0, TensorType::Q4_0};
        models[variant] = std::make_shared<const WhisperModel>(variant == 2 ? f16 : quantizeModel(f16, options));
    }
    return models[variant];
}

std::vector<float> threeSeconds()
{
    std::vector<float> audio(3 * 16000);
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.3f * std::sin(2.0f * 3.14159265f * (220.0f + 0.01f * static_cast<float>(i)) * static_cast<float>(i) / 16000.0f) + noise(rng);
    return audio;
}

void reportMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB. It is the peak of the whole process and never falls, so a
    // benchmark also shows what earlier ones in the same run needed.
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetLabel(std::string("kernels ") + kernels::isaName());
}

// Indexed by the same variant number as model(), so the order must match.
const std::string kVariantNames[] = {describe(applicationQuantization()), "q4_0", "f16"};

// The fastest repetition: on a shared machine the median carries other programs' load.
double fastest(const std::vector<double>& v)
{
    // The vector must not be empty, since the result is dereferenced; the library passes one value
    // per repetition.
    return *std::min_element(v.begin(), v.end());
}

void BM_Mel(benchmark::State& state)
{
    Transcriber t(model(0));
    const std::vector<float> audio = threeSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.melOf(audio.data(), audio.size()).data.data());
    reportMemory(state);
}
BENCHMARK(BM_Mel)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_Encoder(benchmark::State& state)
{
    // range(0) is the context and range(1) the model variant, in the order of ArgNames at the
    // registration.
    Transcriber t(model(static_cast<int>(state.range(1))));
    const std::vector<float> audio = threeSeconds();
    const MelSpectrogram mel = t.melOf(audio.data(), audio.size());
    for (auto _ : state) {
        t.encode(mel.data.data(), mel.frames, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(t.encoded().data());
    }
    reportMemory(state);
    // Replaces the label set by reportMemory, so it must come after that call.
    state.SetLabel(kVariantNames[state.range(1)] + ", kernels " + kernels::isaName());
}
BENCHMARK(BM_Encoder)->ArgsProduct({{1500, 278}, {0, 1}})->ArgNames({"ctx", "model"})->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_DecodeTenTokens(benchmark::State& state)
{
    Transcriber t(model(static_cast<int>(state.range(1))));
    const std::vector<float> audio = threeSeconds();
    const MelSpectrogram mel = t.melOf(audio.data(), audio.size());
    // Encoding happens once, outside the loop, so only the decoder is timed.
    t.encode(mel.data.data(), mel.frames, static_cast<int>(state.range(0)));
    const std::vector<int> prompt = t.prompt("it");
    for (auto _ : state) {
        // Tokens are fed one by one, so the decoder carries state between calls; without the reset
        // each iteration would continue the previous one and do different work.
        t.resetDecoder();
        const std::vector<float>* logits = &t.decode(prompt);
        for (int i = 0; i < 10; ++i) {
            // Greedy choice: the position of the largest logit is the next token id. No token ends
            // the loop early, so every iteration makes eleven decode calls, one for the prompt and
            // ten for single tokens.
            const int next = static_cast<int>(std::max_element(logits->begin(), logits->begin() + 50257) - logits->begin());
            logits = &t.decode({next});
        }
        benchmark::DoNotOptimize(logits->data());
    }
    reportMemory(state);
    state.SetLabel(kVariantNames[state.range(1)] + ", kernels " + kernels::isaName());
}
BENCHMARK(BM_DecodeTenTokens)->ArgsProduct({{1500, 278}, {0, 1}})->ArgNames({"ctx", "model"})->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// Mel, encoder and ten tokens, as one transcription of a 3-s clip.
void BM_EndToEnd(benchmark::State& state)
{
    Transcriber t(model(static_cast<int>(state.range(1))));
    const std::vector<float> audio = threeSeconds();
    const std::vector<int> prompt = t.prompt("it");
    for (auto _ : state) {
        // Unlike in the benchmarks above, the spectrogram and the encoding are inside the loop;
        // only the model, the audio and the prompt are prepared beforehand.
        const MelSpectrogram mel = t.melOf(audio.data(), audio.size());
        t.encode(mel.data.data(), mel.frames, static_cast<int>(state.range(0)));
        t.resetDecoder();
        const std::vector<float>* logits = &t.decode(prompt);
        for (int i = 0; i < 10; ++i) {
            const int next = static_cast<int>(std::max_element(logits->begin(), logits->begin() + 50257) - logits->begin());
            logits = &t.decode({next});
        }
        benchmark::DoNotOptimize(logits->data());
    }
    reportMemory(state);
    state.SetLabel(kVariantNames[state.range(1)] + ", kernels " + kernels::isaName());
}
// Two contexts by three variants give six runs; this is the only benchmark that also measures the
// f16 model.
BENCHMARK(BM_EndToEnd)->ArgsProduct({{1500, 278}, {0, 1, 2}})->ArgNames({"ctx", "model"})->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

} // namespace

// --write-model=PATH writes the random tiny-sized f16 model and exits, for measuring a whole
// transcription's memory with nomeva-cli (see the README).
int main(int argc, char** argv)
{
    // Runs before the library parses the arguments, because ReportUnrecognizedArguments would
    // reject this flag.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--write-model=", 0) == 0) {
            // The prefix "--write-model=" is 14 characters long, so the path starts at index 14.
            writeModelFile(tinySizedModel(), std::filesystem::path(arg.substr(14)));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
