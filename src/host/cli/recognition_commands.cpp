/*
 * Transcribes audio and converts model files to smaller number formats. transcribe takes a WAV
 * file, raw float samples or a ready mel spectrogram, checks it, loads the model, can save the
 * prompt logits, then decodes and prints the text as JSON. quantize reads a model, converts it,
 * builds a WhisperModel from the result as a trial and writes it under a new name. Model, audio
 * and download errors are turned into CliError, so they end with code 2.
 */
#include "host/cli/cli.h"

#include "common/json.h"
#include "common/paths.h"
#include "speech/whisper/audio_input.h"
#include "speech/whisper/model_store.h"
#include "speech/whisper/quantizer.h"
#include "speech/whisper/whisper.h"

#include <cmath>
#include <ostream>
#include <sstream>

namespace nomeva::cli {

namespace {

using namespace nomeva::whisper;

constexpr const char* kTranscribeUsage =
    "transcribe FILE.wav [--model FILE] [--tokens] [--audio-f32 FILE | --mel FILE] [--prompt-logits FILE] "
    "[--audio-context N|auto]";
constexpr const char* kQuantizeUsage = "quantize IN OUT [--type q4_0|q4_1|q5_0|q5_1|q8_0] [--embedding TIPO|f16]";

std::shared_ptr<const WhisperModel> loadModel(Context& ctx, const std::string& path)
{
    try {
        // A path given by the user bypasses the ModelStore, so nothing is downloaded in that case.
        if (!path.empty())
            return WhisperModel::load(pathFromUtf8(path));
        // The application's model: cached in the data folder, fetched on first use.
        ModelStore store(ctx.dataDir());
        int lastReported = -1;
        const std::filesystem::path cached = store.prepare([&](const std::string& file, double percent) {
            const int whole = static_cast<int>(percent);
            // Reports once per step of ten: after 12, 19 stays silent and 20 is printed. Since -1
            // / 10 is 0, values from 0 to 9 are silent at first; when a new file starts at 3 after
            // another ended at 100, the step differs and 3 is printed.
            if (whole / 10 != lastReported / 10) {
                ctx.err() << "Scaricamento " << file << ": " << whole << "%\n";
                lastReported = whole;
            }
        });
        return WhisperModel::load(cached);
    } catch (const ModelError& e) {
        throw CliError(e.what());
    } catch (const DownloadError& e) {
        throw CliError(std::string("Modello non disponibile: ") + e.what());
    }
}

int parseCount(const std::string& text, const std::string& option)
{
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        // Partly numeric text such as "12a" (2 of 3 characters used) and negative numbers fall
        // through to the throw below, as do texts that make stoi throw.
        if (used == text.size() && value >= 0)
            return value;
    } catch (const std::exception&) {
    }
    throw CliError("Valore non valido per " + option + ": " + text);
}

int transcribe(Context& ctx)
{
    const std::string modelPath = ctx.takeOption("--model");
    const std::string audioPath = ctx.takeOption("--audio-f32");
    const std::string melPath = ctx.takeOption("--mel");
    const std::string logitsPath = ctx.takeOption("--prompt-logits");
    const std::string context = ctx.takeOption("--audio-context");
    const bool withTokens = ctx.takeFlag("--tokens");
    if (!audioPath.empty() && !melPath.empty())
        throw CliError("Usa --audio-f32 oppure --mel, non entrambi.");
    // The WAV argument is required only when neither raw input is given.
    const std::string wavPath = audioPath.empty() && melPath.empty() ? ctx.positional(0, kTranscribeUsage) : "";

    TranscribeOptions options;
    if (context == "auto")
        options.audioContext = kFitToClip;
    else if (!context.empty())
        options.audioContext = parseCount(context, "--audio-context");

    // Read the input before the model, so a wrong path fails before any download.
    std::vector<float> samples, mel;
    try {
        if (!melPath.empty())
            mel = readFloatFile(pathFromUtf8(melPath));
        else if (!audioPath.empty())
            samples = readFloatFile(pathFromUtf8(audioPath));
        else
            samples = readWavAs16kMono(pathFromUtf8(wavPath));
    } catch (const AudioError& e) {
        throw CliError(e.what());
    }
    // A single NaN or infinity would spread through the model's arithmetic and spoil the whole
    // result.
    for (float v : melPath.empty() ? samples : mel)
        if (!std::isfinite(v))
            throw CliError("L'ingresso contiene valori non numerici.");

    const auto model = loadModel(ctx, modelPath);
    Transcriber transcriber(model);
    const std::size_t mels = static_cast<std::size_t>(model->hp().nMels);
    // This has to wait for the model, because the number of mel rows depends on it: with nMels at
    // 80 the file must hold exactly 80 x kChunkFrames values.
    if (!melPath.empty() && mel.size() != mels * kChunkFrames)
        throw CliError("Il file mel deve contenere " + std::to_string(mels) + " x " + std::to_string(kChunkFrames) +
                       " valori float32.");

    // A separate pass just for the dump, covering the first chunk only; the transcription below
    // encodes its input again.
    if (!logitsPath.empty()) {
        if (melPath.empty()) {
            const MelSpectrogram first = transcriber.melOf(samples.data(), samples.size());
            const std::size_t firstChunk = std::min<std::size_t>(samples.size(), kChunkSamples);
            // encode takes a number of positions, not the options, so kFitToClip has to be worked
            // out here from the clip's length, capped at one chunk.
            transcriber.encode(first.data.data(), first.frames,
                               options.audioContext == kFitToClip ? positionsForClip(firstChunk, model->hp().nAudioCtx)
                                                                  : options.audioContext);
        } else {
            // A mel file always fills the whole chunk, so there is no shorter clip to fit; a
            // negative setting becomes 0.
            transcriber.encode(mel.data(), kChunkFrames, std::max(options.audioContext, 0));
        }
        transcriber.resetDecoder();
        const std::vector<float>& logits = transcriber.decode(transcriber.prompt(options.language));
        // The file is the bare float32 values in the machine's byte order, with no header. If the
        // name is taken this throws, and no transcript is printed.
        writeNewFile(logitsPath, std::string_view(reinterpret_cast<const char*>(logits.data()), logits.size() * sizeof(float)));
    }

    Transcript transcript;
    if (melPath.empty()) {
        transcript = transcriber.transcribe(samples.data(), samples.size(), options);
    } else {
        // decodeGreedy is given no audio, so encode must come first, whether or not the logits
        // branch ran.
        transcriber.encode(mel.data(), kChunkFrames, std::max(options.audioContext, 0));
        transcript = transcriber.decodeGreedy(options);
    }
    Json out = Json::object();
    out["text"] = transcript.text;
    if (withTokens)
        out["tokens"] = transcript.tokens;
    ctx.out() << dumpJsonPretty(out) << "\n";
    return 0;
}

// allowKeep admits "f16", which leaves the tensor unquantized; it is allowed for the embedding but
// not for the main type.
TensorType typeArgument(const std::string& text, bool allowKeep)
{
    for (TensorType type : {TensorType::Q4_0, TensorType::Q4_1, TensorType::Q5_0, TensorType::Q5_1, TensorType::Q8_0})
        if (text == tensorTypeName(type))
            return type;
    if (allowKeep && text == "f16")
        return TensorType::F16;
    throw CliError("Formato sconosciuto: " + text);
}

int quantize(Context& ctx)
{
    QuantizeOptions options = applicationQuantization();
    const std::string type = ctx.takeOption("--type");
    const std::string embedding = ctx.takeOption("--embedding");
    if (!type.empty()) {
        options.type = typeArgument(type, false);
        // --type sets both formats and --embedding is applied after it, so the order typed doesn't
        // matter: "--type q8_0" gives q8_0 for both, and adding "--embedding f16" changes only the
        // embedding.
        options.embedding = options.type;
    }
    if (!embedding.empty())
        options.embedding = typeArgument(embedding, true);
    const std::string in = ctx.positional(0, kQuantizeUsage);
    const std::string out = ctx.positional(1, kQuantizeUsage);
    std::error_code ec;
    // An early answer that spares a long conversion. writeNewFile still refuses an existing name,
    // which covers a file created meanwhile or an error hidden in ec.
    if (std::filesystem::exists(out, ec))
        throw CliError("Il file " + out + " esiste già: scegli un altro nome.");
    try {
        const ModelFile quantized = quantizeModel(readModelFile(in), options);
        // Check that the result is a usable model before writing it.
        const WhisperModel check(quantized);
        (void)check;
        // The model is serialized in memory first, so writeNewFile gets the whole file at once and
        // its exact size can be reported.
        std::ostringstream bytes;
        writeModelFile(quantized, bytes);
        const std::string data = bytes.str();
        writeNewFile(out, data);
        Json result = Json::object();
        result["output"] = out;
        result["type"] = std::string(tensorTypeName(options.type));
        result["embedding"] = isQuantized(options.embedding) ? std::string(tensorTypeName(options.embedding)) : "f16";
        result["bytes"] = data.size();
        ctx.out() << dumpJsonPretty(result) << "\n";
        return 0;
    } catch (const ModelError& e) {
        throw CliError(e.what());
    }
}

} // namespace

void addRecognitionCommands(std::vector<Command>& commands)
{
    commands.push_back({{"transcribe"}, kTranscribeUsage, transcribe});
    commands.push_back({{"quantize"}, kQuantizeUsage, quantize});
}

} // namespace nomeva::cli
