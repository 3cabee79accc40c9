#pragma once

#include "speech/whisper/mel.h"
#include "speech/whisper/model_file.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nomeva::whisper {

// Ids of the special tokens of a multilingual model.
struct SpecialTokens {
    int eot = 0;
    int sot = 0;
    int firstLanguage = 0;
    int translate = 0;
    int transcribe = 0;
    int noSpeech = 0;
    int noTimestamps = 0;
    int timestampBegin = 0;
    int blank = -1; // the token of a single space, when the vocabulary has one
};

struct LayerNormWeights {
    const float* weight = nullptr;
    const float* bias = nullptr;
};

// y = x W^T + b with W stored as rows of output neurons.
struct LinearWeights {
    const Tensor* weight = nullptr;
    const float* bias = nullptr; // may be null
    std::size_t in = 0;
    std::size_t out = 0;
};

struct AttentionWeights {
    LinearWeights query, key, value, out;
};

struct EncoderLayer {
    LayerNormWeights attnLn;
    AttentionWeights attn;
    LayerNormWeights mlpLn;
    LinearWeights mlpUp, mlpDown;
};

struct DecoderLayer {
    LayerNormWeights attnLn;
    AttentionWeights attn;
    LayerNormWeights crossLn;
    AttentionWeights cross;
    LayerNormWeights mlpLn;
    LinearWeights mlpUp, mlpDown;
};

// A loaded model: the file contents plus the checked view of its weights. Immutable once made,
// so several transcribers may share it.
class WhisperModel {
public:
    // Checks every tensor against the hyperparameters; throws ModelError.
    explicit WhisperModel(ModelFile file);
    static std::shared_ptr<const WhisperModel> load(const std::filesystem::path& path);

    const Hyperparameters& hp() const { return file_.hp; }
    const ModelFile& file() const { return file_; }
    const SpecialTokens& tokens() const { return tokens_; }
    int vocabSize() const { return file_.hp.nVocab; }
    // The token of a language code ("it"), or -1.
    int languageToken(const std::string& code) const;
    // The bytes of an ordinary token; empty for special ones.
    std::string tokenBytes(int id) const;

    std::size_t width() const { return static_cast<std::size_t>(file_.hp.nAudioState); }
    const std::vector<float>& melFilters() const { return file_.melFilters; }

    LinearWeights conv1, conv2;
    const float* audioPositions = nullptr; // nAudioCtx x width
    std::vector<EncoderLayer> encoderLayers;
    LayerNormWeights encoderLn;

    const Tensor* tokenEmbedding = nullptr; // nVocab x width
    const float* textPositions = nullptr;   // nTextCtx x width
    std::vector<DecoderLayer> decoderLayers;
    LayerNormWeights decoderLn;

private:
    ModelFile file_;
    SpecialTokens tokens_;
    std::vector<std::vector<float>> converted_; // embeddings stored as f16 in the file, widened
};

struct TranscribeOptions {
    std::string language = "it";
    // Most tokens generated per 30-s chunk; 0 means half the text context.
    int maxTokens = 0;
    // Encoder positions; 0 means the model's full audio context (1500 for 30 s). Fewer positions
    // cover only the first 2 x positions x 10 ms of each chunk, trading accuracy for speed;
    // kFitToClip takes the clip's own length plus kClipMargin positions (278 for 3 s).
    int audioContext = 0;
};

inline constexpr int kFitToClip = -1;
inline constexpr int kClipMargin = 128;
// Encoder positions that cover a clip of this many samples, plus the margin.
int positionsForClip(std::size_t samples, int fullContext);

// How the network computes, fixed for a transcriber's life.
struct EngineOptions {
    // Reproduces the reference implementation's attention, only for checking against its published
    // logits: keys padded with zero rows, which it does not mask, to a multiple of 256 positions in
    // the encoder and the cross-attention, and the decoder's weighted sums kept in half precision.
    bool referenceAttention = false;
};

struct Transcript {
    std::string text;
    std::vector<int> tokens;
    // Probability of the no-speech token after the prompt (of the first chunk).
    double noSpeechProbability = 0.0;
};

// Runs the model; keeps its working memory between calls. One per thread.
class Transcriber {
public:
    explicit Transcriber(std::shared_ptr<const WhisperModel> model, EngineOptions options = {});
    ~Transcriber();
    Transcriber(const Transcriber&) = delete;
    Transcriber& operator=(const Transcriber&) = delete;

    const WhisperModel& model() const { return *model_; }

    MelSpectrogram melOf(const float* samples, std::size_t count) const;

    // Encodes the first 2 x positions frames of a mels x frames log-mel (row-major). positions 0
    // means the full audio context. The result stays inside for the decoder.
    void encode(const float* mel, int frames, int positions = 0);
    // Output of the last encode: positions x width.
    const std::vector<float>& encoded() const;
    int encodedPositions() const;

    // Starts a new token sequence over the last encoding.
    void resetDecoder();
    // Feeds tokens after those already fed and returns the logits of the last one (nVocab values).
    const std::vector<float>& decode(const std::vector<int>& tokens);
    int decodedCount() const;

    // The decoding prompt: start of transcript, language, transcribe, no timestamps.
    std::vector<int> prompt(const std::string& language) const;

    // Greedy decoding over the last encoding.
    Transcript decodeGreedy(const TranscribeOptions& options);
    // Audio (16 kHz mono) to text, 30 s at a time.
    Transcript transcribe(const float* samples, std::size_t count, const TranscribeOptions& options = {});

private:
    struct State;
    std::shared_ptr<const WhisperModel> model_;
    EngineOptions options_;
    std::unique_ptr<State> state_;
};

} // namespace nomeva::whisper
