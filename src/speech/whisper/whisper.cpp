/*
 * Turns audio samples into text with a Whisper encoder and decoder. WhisperModel checks a model
 * file and binds its tensors to layer weights, which point into storage the model owns.
 * Transcriber::transcribe cuts the samples into chunks and passes each through melOf, encode and
 * decodeGreedy, which calls decode once for the prompt and then token by token. These steps share
 * State: encode stores the cross-attention keys and values and empties the decoder, and decode
 * appends to the self-attention caches. So encode must run before decode, and since State has no
 * lock, one Transcriber cannot serve two threads at once.
 */
#include "speech/whisper/whisper.h"

#include "speech/whisper/fp16.h"
#include "speech/whisper/kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <stdexcept>

namespace nomeva::whisper {

namespace {

// Added to the variance before the square root, so a row of equal values divides by a small
// positive number instead of zero.
constexpr float kLayerNormEps = 1e-5f;
// Up to this many activation rows a product runs row by row on the stored blocks; beyond it
// the weights are widened panel by panel for the blocked product.
constexpr std::size_t kSmallRows = 8;
// Query rows per block of encoder attention scores.
constexpr std::size_t kAttentionBlock = 128;

// Language tokens follow the start of transcript in this order.
constexpr std::array<const char*, 100> kLanguages = {
    "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it", "id", "hi", "fi", "vi",
    "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "ta", "no", "th", "ur", "hr", "bg", "lt", "la", "mi", "ml", "cy", "sk",
    "te", "fa", "lv", "bn", "sr", "az", "sl", "kn", "et", "mk", "br", "eu", "is", "hy", "ne", "mn", "bs", "kk", "sq", "sw",
    "gl", "mr", "pa", "si", "km", "sn", "yo", "so", "af", "oc", "ka", "be", "tg", "sd", "gu", "am", "yi", "lo", "uz", "fo",
    "ht", "ps", "tk", "nn", "mt", "sa", "lb", "my", "bo", "tl", "mg", "as", "tt", "haw", "ln", "ha", "ba", "jw", "su", "yue"};

// This size goes with 99 languages. The constructor also accepts one token more, which it counts
// as a hundredth language.
constexpr int kMultilingualVocab = 51865;
constexpr int kTextTokens = 50257; // ordinary tokens of the multilingual vocabulary

std::string shapeText(const Tensor& t)
{
    std::string s = "[";
    for (int d = 0; d < t.dims; ++d) {
        if (d)
            s += ", ";
        s += std::to_string(t.ne[static_cast<std::size_t>(d)]);
    }
    return s + "]";
}

// Looks tensors up by name, checks their shape and remembers which names were asked for. What it
// returns points into the ModelFile, which must outlive the weights; WhisperModel ensures this by
// binding against its own file_ member.
class Binder {
public:
    explicit Binder(const ModelFile& file) : file_(file) {}

    const Tensor& need(const std::string& name)
    {
        const Tensor* t = file_.find(name);
        if (!t)
            throw ModelError("Modello non valido: manca il tensore " + name);
        used_.insert(name);
        return *t;
    }

    // ne[0] is the length of a stored row and ne[1] the number of rows, so a linear weight is
    // asked for as (in, out). The two remaining dimensions must be 1.
    const Tensor& shaped(const std::string& name, std::int64_t ne0, std::int64_t ne1)
    {
        const Tensor& t = need(name);
        if (t.ne[0] != ne0 || t.ne[1] != ne1 || t.ne[2] != 1 || t.ne[3] != 1)
            throw ModelError("Modello non valido: forma inattesa di " + name + " " + shapeText(t) + ", attesa [" +
                             std::to_string(ne0) + ", " + std::to_string(ne1) + "]");
        return t;
    }

    const float* vector(const std::string& name, std::size_t n)
    {
        const Tensor& t = need(name);
        // Both [n] and [1, n] are accepted, since either way the n values lie one after the other.
        if (t.elements() != n || (t.ne[0] != 1 && static_cast<std::size_t>(t.ne[0]) != n))
            throw ModelError("Modello non valido: forma inattesa di " + name + " " + shapeText(t) + ", attesi " +
                             std::to_string(n) + " valori");
        // The caller gets a plain float pointer, so a quantised or half-precision vector cannot be
        // used here.
        if (t.type != TensorType::F32)
            throw ModelError("Modello non valido: " + name + " deve essere f32");
        return t.f32();
    }

    LayerNormWeights norm(const std::string& prefix, std::size_t width)
    {
        return {vector(prefix + ".weight", width), vector(prefix + ".bias", width)};
    }

    LinearWeights linear(const std::string& prefix, std::size_t in, std::size_t out, bool bias)
    {
        LinearWeights l;
        l.weight = &shaped(prefix + ".weight", static_cast<std::int64_t>(in), static_cast<std::int64_t>(out));
        l.bias = bias ? vector(prefix + ".bias", out) : nullptr;
        l.in = in;
        l.out = out;
        return l;
    }

    // Presents a three-tap convolution as a linear layer, so that runLinear can compute it. With
    // 80 input channels, in is 240, and encode must lay its input out in the same [channel][tap]
    // order.
    LinearWeights conv(const std::string& prefix, std::size_t inChannels, std::size_t out)
    {
        const std::string name = prefix + ".weight";
        const Tensor& t = need(name);
        if (t.ne[0] != 3 || t.ne[1] != static_cast<std::int64_t>(inChannels) || t.ne[2] != static_cast<std::int64_t>(out) ||
            t.ne[3] != 1)
            throw ModelError("Modello non valido: forma inattesa di " + name + " " + shapeText(t));
        LinearWeights l;
        l.weight = &t;
        l.bias = vector(prefix + ".bias", out);
        l.in = 3 * inChannels; // one row per output channel: [input channel][tap]
        l.out = out;
        return l;
    }

    AttentionWeights attention(const std::string& prefix, std::size_t width)
    {
        // The key projection is bound without a bias, so a file that contains one is rejected
        // later by checkNothingElse.
        return {linear(prefix + ".query", width, width, true), linear(prefix + ".key", width, width, false),
                linear(prefix + ".value", width, width, true), linear(prefix + ".out", width, width, true)};
    }

    void mlp(const std::string& prefix, std::size_t width, LinearWeights& up, LinearWeights& down)
    {
        const Tensor& first = need(prefix + ".0.weight");
        // The hidden width is read from the first weight and not from the header. It is bounded
        // before use, and the second weight must then match it in the opposite direction.
        const std::int64_t hidden = first.ne[1];
        if (hidden < 1 || hidden > (1 << 16))
            throw ModelError("Modello non valido: forma inattesa di " + prefix + ".0.weight");
        up = linear(prefix + ".0", width, static_cast<std::size_t>(hidden), true);
        down = linear(prefix + ".2", static_cast<std::size_t>(hidden), width, true);
    }

    // Must run after all the binding, because it compares the file with the names used so far. A
    // leftover tensor means the file describes a network other than the one computed here.
    void checkNothingElse() const
    {
        for (const Tensor& t : file_.tensors)
            if (!used_.count(t.name))
                throw ModelError("Modello non valido: tensore inatteso " + t.name);
    }

private:
    const ModelFile& file_;
    std::set<std::string> used_;
};

void layerNorm(const float* x, float* y, std::size_t rows, std::size_t width, const LayerNormWeights& w)
{
    for (std::size_t r = 0; r < rows; ++r) {
        const float* in = x + r * width;
        float* out = y + r * width;
        float mean = 0.0f;
        for (std::size_t i = 0; i < width; ++i)
            mean += in[i];
        mean /= static_cast<float>(width);
        float variance = 0.0f;
        for (std::size_t i = 0; i < width; ++i)
            variance += (in[i] - mean) * (in[i] - mean);
        // Divides by width, not width - 1: this is the population variance.
        variance /= static_cast<float>(width);
        const float scale = 1.0f / std::sqrt(variance + kLayerNormEps);
        for (std::size_t i = 0; i < width; ++i)
            out[i] = (in[i] - mean) * scale * w.weight[i] + w.bias[i];
    }
}

// packed[(p * k + kk) * 16 + j] = src[(p * 16 + j) * ld + kk]
void packRows(const float* src, std::size_t ld, std::size_t n, std::size_t k, std::vector<float>& packed)
{
    const std::size_t panels = (n + kernels::kPanel - 1) / kernels::kPanel;
    packed.assign(panels * k * kernels::kPanel, 0.0f);
    for (std::size_t row = 0; row < n; ++row) {
        // Row 20 goes to panel 1, lane 4, and its values are written 16 floats apart. With n = 20
        // there are two panels, and the last 12 lanes of the second keep the zeros from assign.
        float* dst = packed.data() + (row / kernels::kPanel) * k * kernels::kPanel + row % kernels::kPanel;
        const float* s = src + row * ld;
        for (std::size_t kk = 0; kk < k; ++kk)
            dst[kk * kernels::kPanel] = s[kk];
    }
}

// packed[(p * k + kk) * 16 + j] = src[kk * ld + p * 16 + j]
void packColumns(const float* src, std::size_t ld, std::size_t n, std::size_t k, std::vector<float>& packed)
{
    const std::size_t panels = (n + kernels::kPanel - 1) / kernels::kPanel;
    packed.assign(panels * k * kernels::kPanel, 0.0f);
    for (std::size_t p = 0; p < panels; ++p) {
        // The last panel may be partial: n = 40 gives panels of 16, 16 and 8 columns. Copying just
        // the columns present avoids reading past the block, and the other lanes stay zero.
        const std::size_t cols = std::min(kernels::kPanel, n - p * kernels::kPanel);
        for (std::size_t kk = 0; kk < k; ++kk)
            std::memcpy(packed.data() + (p * k + kk) * kernels::kPanel, src + kk * ld + p * kernels::kPanel,
                        cols * sizeof(float));
    }
}

// Token bytes can split a character between tokens; a sequence cut by the token limit would leave
// half of one. Such bytes become U+FFFD so the text is always valid UTF-8.
std::string validUtf8(const std::string& bytes)
{
    std::string out;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = b[i];
        // The lead byte gives the sequence length; 0 marks a byte that cannot start a character,
        // such as a stray continuation byte.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        bool ok = length > 0 && i + length <= n;
        for (std::size_t k = 1; ok && k < length; ++k)
            ok = (b[i + k] & 0xc0) == 0x80;
        if (ok && length > 1) {
            // No overlong forms, surrogates or values past U+10FFFF.
            std::uint32_t cp = c & (0x7f >> length);
            for (std::size_t k = 1; k < length; ++k)
                cp = (cp << 6) | (b[i + k] & 0x3f);
            const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= smallest[length] && cp <= 0x10ffff && (cp < 0xd800 || cp > 0xdfff);
        }
        if (ok) {
            out.append(bytes, i, length);
            i += length;
        } else {
            out += "\xef\xbf\xbd";
            // Moves on by one byte only, so that a valid character right after a broken one is
            // still found. A text cut after E2 82 therefore ends in two replacement characters.
            ++i;
        }
    }
    return out;
}

} // namespace

// The header is checked before anything is bound, because the later code relies on it: a single
// width serves both encoder and decoder, and width / heads must be exact or the last columns would
// belong to no head.
WhisperModel::WhisperModel(ModelFile file) : file_(std::move(file))
{
    const Hyperparameters& hp = file_.hp;
    if (hp.nAudioState != hp.nTextState)
        throw ModelError("Modello non valido: encoder e decoder hanno larghezze diverse");
    if (hp.nAudioState % hp.nAudioHead != 0 || hp.nTextState % hp.nTextHead != 0)
        throw ModelError("Modello non valido: la larghezza non si divide tra le teste di attenzione");
    if (hp.nMels != file_.melCount || file_.melBins != kFftBins)
        throw ModelError("Modello non valido: filtri mel di forma inattesa");
    // The second convolution halves the frame count, so each audio position consumes two mel
    // frames and the context can be at most half of a chunk's frames.
    if (hp.nAudioCtx > kChunkFrames / 2)
        throw ModelError("Modello non valido: contesto audio oltre i 30 secondi");
    if (hp.nVocab < kMultilingualVocab || hp.nVocab > kMultilingualVocab + 1)
        throw ModelError("Modello non valido: serve il vocabolario multilingue (" + std::to_string(hp.nVocab) + " token)");

    // The identifiers after the languages shift with their number. A vocabulary of 51865 gives 99
    // languages, with translate at 50358, transcribe at 50359, noSpeech at 50362 and
    // timestampBegin at 50364. With 51866 there are 100 languages and each of these is one higher.
    const int languages = hp.nVocab - (kMultilingualVocab - 99);
    tokens_.eot = kTextTokens;
    tokens_.sot = kTextTokens + 1;
    tokens_.firstLanguage = tokens_.sot + 1;
    tokens_.translate = tokens_.firstLanguage + languages;
    tokens_.transcribe = tokens_.translate + 1;
    tokens_.noSpeech = tokens_.translate + 4;
    tokens_.noTimestamps = tokens_.translate + 5;
    tokens_.timestampBegin = tokens_.translate + 6;
    // The blank is the first vocabulary entry that is exactly one space; decodeGreedy refuses it
    // as the first token.
    for (std::size_t i = 0; i < file_.vocab.size(); ++i)
        if (file_.vocab[i] == " ") {
            tokens_.blank = static_cast<int>(i);
            break;
        }

    const std::size_t width = static_cast<std::size_t>(hp.nAudioState);
    Binder bind(file_);
    // Position tables are added as plain floats, so any other stored type is widened once here.
    // The returned pointer refers to the buffer of the vector kept in converted_, so converted_
    // must live as long as the weights.
    const auto positions = [&](const std::string& name, std::int64_t count) -> const float* {
        const Tensor& t = bind.shaped(name, static_cast<std::int64_t>(width), count);
        if (t.type == TensorType::F32)
            return t.f32();
        std::vector<float> wide(t.elements());
        for (std::size_t r = 0; r < t.rows(); ++r)
            dequantizeRow(t.type, t.row(r), wide.data() + r * width, width);
        converted_.push_back(std::move(wide));
        return converted_.back().data();
    };

    conv1 = bind.conv("encoder.conv1", static_cast<std::size_t>(hp.nMels), width);
    conv2 = bind.conv("encoder.conv2", width, width);
    audioPositions = positions("encoder.positional_embedding", hp.nAudioCtx);
    for (int i = 0; i < hp.nAudioLayer; ++i) {
        const std::string p = "encoder.blocks." + std::to_string(i) + ".";
        EncoderLayer layer;
        layer.attnLn = bind.norm(p + "attn_ln", width);
        layer.attn = bind.attention(p + "attn", width);
        layer.mlpLn = bind.norm(p + "mlp_ln", width);
        bind.mlp(p + "mlp", width, layer.mlpUp, layer.mlpDown);
        encoderLayers.push_back(layer);
    }
    encoderLn = bind.norm("encoder.ln_post", width);

    // This one tensor has two uses in decode: its rows are the input embeddings, and they are also
    // the output weights that turn the final state into logits. One row per vocabulary token is
    // therefore required.
    tokenEmbedding = &bind.shaped("decoder.token_embedding.weight", static_cast<std::int64_t>(width), hp.nVocab);
    textPositions = positions("decoder.positional_embedding", hp.nTextCtx);
    for (int i = 0; i < hp.nTextLayer; ++i) {
        const std::string p = "decoder.blocks." + std::to_string(i) + ".";
        DecoderLayer layer;
        layer.attnLn = bind.norm(p + "attn_ln", width);
        layer.attn = bind.attention(p + "attn", width);
        layer.crossLn = bind.norm(p + "cross_attn_ln", width);
        layer.cross = bind.attention(p + "cross_attn", width);
        layer.mlpLn = bind.norm(p + "mlp_ln", width);
        bind.mlp(p + "mlp", width, layer.mlpUp, layer.mlpDown);
        decoderLayers.push_back(layer);
    }
    decoderLn = bind.norm("decoder.ln", width);
    bind.checkNothingElse();
}

std::shared_ptr<const WhisperModel> WhisperModel::load(const std::filesystem::path& path)
{
    return std::make_shared<const WhisperModel>(readModelFile(path));
}

// The position in kLanguages is the offset from the first language token, so "it", at index 15,
// gives 50274. The loop also stops at the model's own language count, so "yue" returns -1 with a
// 99-language vocabulary. Unknown codes return -1 too, which prompt turns into an exception.
int WhisperModel::languageToken(const std::string& code) const
{
    const int languages = tokens_.translate - tokens_.firstLanguage;
    for (int i = 0; i < languages && i < static_cast<int>(kLanguages.size()); ++i)
        if (code == kLanguages[static_cast<std::size_t>(i)])
            return tokens_.firstLanguage + i;
    return -1;
}

std::string WhisperModel::tokenBytes(int id) const
{
    // End of text, the special tokens and identifiers outside the vocabulary have no text and give
    // an empty string.
    if (id < 0 || id >= tokens_.eot || static_cast<std::size_t>(id) >= file_.vocab.size())
        return {};
    return file_.vocab[static_cast<std::size_t>(id)];
}

// Buffers kept between calls so that decoding does not allocate them again for each token. Most
// are scratch space; what carries meaning from one call to the next is encoded, positions, the
// cross and self keys and values, and count.
struct Transcriber::State {
    // Encoder working memory.
    std::vector<float> columns, x, h, q, k, v, attn, hidden, scores, packed, packedK, packedV, packedQ;
    std::vector<float> encoded;
    // Audio positions of the last encode. Zero means that nothing has been encoded yet, and decode
    // then refuses to run.
    int positions = 0;
    std::vector<std::vector<float>> crossK, crossV;
    // Decoder.
    std::vector<std::vector<float>> selfK, selfV;
    // Tokens already in the self-attention caches. Rows from count onwards are leftovers or zeros
    // and must not be attended to; setting count to 0 is enough to empty the decoder.
    int count = 0;
    std::vector<float> dx, dh, dq, dattn, dhidden, dscores, logits, row, halves;
    std::vector<BlockQ8> quantized;
};

Transcriber::Transcriber(std::shared_ptr<const WhisperModel> model, EngineOptions options)
    : model_(std::move(model)), options_(options), state_(std::make_unique<State>())
{
    if (!model_)
        throw std::invalid_argument("modello mancante");
    const auto& hp = model_->hp();
    const std::size_t width = model_->width();
    // Each decoder layer gets room for the whole text context, one row of width floats per token.
    // decode writes into these rows directly and checks the length first, so the caches do not
    // grow later.
    state_->selfK.assign(static_cast<std::size_t>(hp.nTextLayer), {});
    state_->selfV.assign(static_cast<std::size_t>(hp.nTextLayer), {});
    for (auto& cache : state_->selfK)
        cache.assign(static_cast<std::size_t>(hp.nTextCtx) * width, 0.0f);
    for (auto& cache : state_->selfV)
        cache.assign(static_cast<std::size_t>(hp.nTextCtx) * width, 0.0f);
}

Transcriber::~Transcriber() = default;

namespace {

// Borrowed buffers that runLinear resizes and overwrites. Nothing in them survives to the next
// call, so calls may share them as long as they run one after the other.
struct LinearScratch {
    std::vector<float>& packed;
    std::vector<float>& row;
    std::vector<BlockQ8>& quantized;
};

// y = x W^T + b (or y += ... when accumulate), for rows of x with leading dimension ldx.
void runLinear(LinearScratch s, const LinearWeights& l, const float* x, std::size_t rows, std::size_t ldx, float* y,
               std::size_t ldy, bool accumulate)
{
    const Tensor& w = *l.weight;
    const std::size_t stride = rowBytes(w.type, l.in);
    const auto* base = w.data.data();
    // Widening a whole weight matrix pays off only when many rows share it. Decoding one token
    // uses this branch and multiplies the stored rows directly; encoding a long clip uses the
    // blocked product below. Both must give the same layout in y.
    if (rows <= kSmallRows) {
        const bool quantized = isQuantized(w.type);
        if (quantized)
            s.quantized.resize(l.in / kBlock);
        for (std::size_t r = 0; r < rows; ++r) {
            const float* xr = x + r * ldx;
            float* yr = y + r * ldy;
            // Quantised weights are multiplied by activations in 8-bit blocks, one BlockQ8 for
            // every kBlock values. For other types the buffer is passed along without being filled
            // for this row.
            if (quantized)
                quantizeActivations(xr, s.quantized.data(), l.in);
            kernels::matVec(w.type, base, stride, l.out, l.in, xr, s.quantized.data(), yr, accumulate);
            if (l.bias)
                for (std::size_t o = 0; o < l.out; ++o)
                    yr[o] += l.bias[o];
        }
        return;
    }
    // Widen the stored rows into column panels for the blocked product.
    const std::size_t panels = (l.out + kernels::kPanel - 1) / kernels::kPanel;
    s.packed.resize(panels * l.in * kernels::kPanel);
    s.row.resize(kernels::kPanel * l.in);
    for (std::size_t p = 0; p < panels; ++p) {
        // Decode the panel's rows one after the other, then interleave them column by column.
        const std::size_t first = p * kernels::kPanel;
        const std::size_t present = std::min(kernels::kPanel, l.out - first);
        for (std::size_t j = 0; j < present; ++j)
            dequantizeRow(w.type, base + (first + j) * stride, s.row.data() + j * l.in, l.in);
        // When out is not a multiple of the panel width, the last panel has rows with no weights
        // behind them. They are zeroed because s.row still holds the rows of the previous panel.
        std::fill(s.row.begin() + static_cast<std::ptrdiff_t>(present * l.in), s.row.end(), 0.0f);
        float* dst = s.packed.data() + p * l.in * kernels::kPanel;
        // Transposes the panel, so that the 16 weights for one input value lie side by side, as in
        // packRows.
        for (std::size_t kk = 0; kk < l.in; ++kk, dst += kernels::kPanel)
            for (std::size_t j = 0; j < kernels::kPanel; ++j)
                dst[j] = s.row[j * l.in + kk];
    }
    for (std::size_t r = 0; r < rows; ++r) {
        float* yr = y + r * ldy;
        // gemmPacked adds to y, so y must first hold its starting value: zero, or the existing
        // content when accumulating, plus the bias.
        if (!accumulate)
            std::fill(yr, yr + l.out, 0.0f);
        if (l.bias)
            for (std::size_t o = 0; o < l.out; ++o)
                yr[o] += l.bias[o];
    }
    kernels::gemmPacked(rows, l.out, l.in, x, ldx, s.packed.data(), y, ldy);
}

// The reference pads attention keys to a multiple of this many positions.
constexpr std::size_t kReferenceKeyBlock = 256;

std::size_t referenceKeys(std::size_t positions)
{
    // Rounds up to the next multiple of 256: 1 gives 256, 256 stays 256 and 1500 gives 1536.
    return (positions + kReferenceKeyBlock - 1) / kReferenceKeyBlock * kReferenceKeyBlock;
}

// Loses what a 16-bit float cannot hold but keeps the value as a 32-bit float for the arithmetic
// that follows.
float toHalfPrecision(float x)
{
    return halfToFloat(floatToHalf(x));
}

// One query's attention as the reference decoder computes it: Q, K and V in half precision, a
// running maximum, and the weighted sum of values rounded to half precision at every step. Keys
// from count to keys are its zero padding: score 0, value 0. scratch holds 2 x n floats.
void referenceAttention(const float* q, const float* k, const float* v, std::size_t ld, std::size_t count,
                        std::size_t keys, std::size_t n, float scale, float* out, float* scratch)
{
    float* qh = scratch;
    float* sum = scratch + n;
    for (std::size_t i = 0; i < n; ++i) {
        qh[i] = toHalfPrecision(q[i]);
        sum[i] = 0.0f;
    }
    // Starting at minus infinity makes the first key take the new-maximum branch with keep = 0,
    // which leaves sum at zero and sets total to 1.
    float maximum = -std::numeric_limits<float>::infinity();
    float total = 0.0f;
    for (std::size_t j = 0; j < keys; ++j) {
        float score = 0.0f;
        // Padding keys skip the product but still go through the code below with a score of 0.
        // They add to total without adding a value, so they shrink the result and cannot simply be
        // left out.
        if (j < count)
            for (std::size_t i = 0; i < n; ++i)
                score += qh[i] * toHalfPrecision(k[j * ld + i]);
        score *= scale;
        float keep = 1.0f, weight = 1.0f;
        // A softmax in one pass: weights are relative to the highest score so far, so no exponent
        // is above zero and none overflows. When a higher score arrives, the earlier sums are
        // scaled down to match. Scores 1 then 3 give keep = exp(-2), about 0.135, and total =
        // 1.135, so the second key weighs 1 / 1.135, about 0.88, as in a plain softmax.
        if (score > maximum) {
            keep = std::exp(maximum - score);
            maximum = score;
            for (std::size_t i = 0; i < n; ++i)
                sum[i] = toHalfPrecision(sum[i] * keep);
        } else {
            weight = std::exp(score - maximum);
        }
        if (j < count)
            for (std::size_t i = 0; i < n; ++i)
                sum[i] = toHalfPrecision(sum[i] + toHalfPrecision(v[j * ld + i]) * weight);
        total = total * keep + weight;
    }
    // Total is the sum of the weights relative to the final maximum, so this division completes
    // the softmax. It needs at least one key, otherwise total would be 0.
    for (std::size_t i = 0; i < n; ++i)
        out[i] = sum[i] / total;
}

} // namespace

MelSpectrogram Transcriber::melOf(const float* samples, std::size_t count) const
{
    return logMelSpectrogram(samples, count, model_->melFilters(), model_->hp().nMels);
}

// Runs the encoder on a spectrogram stored as one row of `frames` values per mel band. A positions
// value of zero or less selects the model's full audio context, and larger values are capped to
// it. A shorter context makes the work smaller but ignores the frames beyond it.
void Transcriber::encode(const float* mel, int frames, int positions)
{
    const WhisperModel& m = *model_;
    State& s = *state_;
    const auto& hp = m.hp();
    const std::size_t width = m.width();
    const std::size_t mels = static_cast<std::size_t>(hp.nMels);
    const std::size_t ctx = static_cast<std::size_t>(positions > 0 ? std::min(positions, hp.nAudioCtx) : hp.nAudioCtx);
    // Two frames per position, because the second convolution moves two frames at a time.
    const std::size_t inFrames = 2 * ctx;
    const std::size_t available = static_cast<std::size_t>(std::max(frames, 0));
    LinearScratch scratch{s.packed, s.row, s.quantized};

    // First convolution (3 taps, padding 1) as a product over unfolded columns [frame][channel][tap].
    s.columns.assign(inFrames * mels * 3, 0.0f);
    for (std::size_t c = 0; c < mels; ++c) {
        const float* melRow = mel + c * available;
        for (std::size_t t = 0; t < inFrames; ++t)
            for (std::size_t tap = 0; tap < 3; ++tap) {
                const std::size_t src = t + tap; // frame t + tap - 1, shifted by one
                // Taps before the first frame or past the available ones keep the zero from
                // assign. At t = 0 the first tap has src = 0, which is the padding; the shift by
                // one keeps the unsigned index from going below zero.
                if (src >= 1 && src - 1 < std::min(inFrames, available))
                    s.columns[t * mels * 3 + c * 3 + tap] = melRow[src - 1];
            }
    }
    s.h.resize(inFrames * width);
    runLinear(scratch, m.conv1, s.columns.data(), inFrames, mels * 3, s.h.data(), width, false);
    kernels::geluInPlace(s.h.data(), s.h.size());

    // Second convolution, stride 2.
    s.columns.assign(ctx * width * 3, 0.0f);
    for (std::size_t t = 0; t < ctx; ++t)
        for (std::size_t tap = 0; tap < 3; ++tap) {
            // Output t is centred on input frame 2t, again shifted by one: t = 5 reads frames 9,
            // 10 and 11, and t = 0 skips its first tap.
            const std::size_t src = 2 * t + tap;
            if (src < 1 || src - 1 >= inFrames)
                continue;
            const float* in = s.h.data() + (src - 1) * width;
            float* dst = s.columns.data() + t * width * 3 + tap;
            for (std::size_t c = 0; c < width; ++c)
                dst[c * 3] = in[c];
        }
    s.x.resize(ctx * width);
    runLinear(scratch, m.conv2, s.columns.data(), ctx, width * 3, s.x.data(), width, false);
    kernels::geluInPlace(s.x.data(), s.x.size());
    for (std::size_t i = 0; i < ctx * width; ++i)
        s.x[i] += m.audioPositions[i];
    // This is three times the size of the activations and is not needed by the layers, so the
    // memory is returned before they allocate theirs.
    s.columns.clear();
    s.columns.shrink_to_fit();

    const std::size_t heads = static_cast<std::size_t>(hp.nAudioHead);
    const std::size_t headWidth = width / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(headWidth));
    s.h.resize(ctx * width);
    s.q.resize(ctx * width);
    // Rows past ctx stay zero: the reference's padding keys.
    const std::size_t keys = options_.referenceAttention ? referenceKeys(ctx) : ctx;
    s.k.assign(keys * width, 0.0f);
    s.v.assign(keys * width, 0.0f);
    s.attn.resize(ctx * width);
    // Each half of a layer normalises x into h, works on h, and adds its result to x through the
    // final accumulate = true. Passing false there would drop the residual connection.
    for (const EncoderLayer& layer : m.encoderLayers) {
        layerNorm(s.x.data(), s.h.data(), ctx, width, layer.attnLn);
        runLinear(scratch, layer.attn.query, s.h.data(), ctx, width, s.q.data(), width, false);
        runLinear(scratch, layer.attn.key, s.h.data(), ctx, width, s.k.data(), width, false);
        runLinear(scratch, layer.attn.value, s.h.data(), ctx, width, s.v.data(), width, false);
        // Per head: scores come out transposed (positions x queries), so the softmax runs down the
        // columns and the transposed scores already have the layout the product with V reads.
        const std::size_t mr = kernels::tileRows();
        const std::size_t groups = (keys + mr - 1) / mr;
        for (std::size_t head = 0; head < heads; ++head) {
            const std::size_t offset = head * headWidth;
            // Keys are packed in groups of mr rows with the same component of the mr keys side by
            // side. Key t lands in group t / mr, lane t % mr, and unused lanes of the last group
            // stay zero.
            s.packedK.assign(groups * mr * headWidth, 0.0f);
            for (std::size_t t = 0; t < keys; ++t) {
                const float* src = s.k.data() + t * width + offset;
                float* dst = s.packedK.data() + (t / mr) * mr * headWidth + t % mr;
                for (std::size_t kk = 0; kk < headWidth; ++kk)
                    dst[kk * mr] = src[kk];
            }
            packColumns(s.v.data() + offset, width, headWidth, keys, s.packedV);
            // Taking 128 queries at a time keeps the score matrix at keys x 128 rather than keys x
            // ctx. With ctx = 1500 there are 12 blocks, the last with 92 queries.
            for (std::size_t i0 = 0; i0 < ctx; i0 += kAttentionBlock) {
                const std::size_t rows = std::min(kAttentionBlock, ctx - i0);
                // Rounded up to whole groups of mr, because the second product reads the scores mr
                // queries at a time. With mr = 6, 92 queries use a row length of 96.
                const std::size_t ld = (rows + mr - 1) / mr * mr;
                packRows(s.q.data() + i0 * width + offset, width, rows, headWidth, s.packedQ);
                s.scores.resize(keys * ld);
                // The two numbers after the left operand are the distance between its groups and
                // the distance between successive inner indices. They are mr * headWidth and mr
                // for the packed keys, but mr and ld for the scores below, which lets the scores
                // be used without repacking.
                kernels::gemmGrouped(keys, rows, headWidth, s.packedK.data(), mr * headWidth, mr, s.packedQ.data(),
                                     s.scores.data(), ld, false);
                // Must run between the two products: it turns the raw scores of each query into
                // weights over the keys, scaled by 1 / sqrt(headWidth).
                kernels::softmaxColumns(s.scores.data(), keys, rows, ld, scale);
                kernels::gemmGrouped(rows, headWidth, keys, s.scores.data(), mr, ld, s.packedV.data(),
                                     s.attn.data() + i0 * width + offset, width, false);
            }
        }
        runLinear(scratch, layer.attn.out, s.attn.data(), ctx, width, s.x.data(), width, true);

        layerNorm(s.x.data(), s.h.data(), ctx, width, layer.mlpLn);
        s.hidden.resize(ctx * layer.mlpUp.out);
        runLinear(scratch, layer.mlpUp, s.h.data(), ctx, width, s.hidden.data(), layer.mlpUp.out, false);
        kernels::geluInPlace(s.hidden.data(), s.hidden.size());
        runLinear(scratch, layer.mlpDown, s.hidden.data(), ctx, layer.mlpUp.out, s.x.data(), width, true);
    }
    s.encoded.resize(ctx * width);
    layerNorm(s.x.data(), s.encoded.data(), ctx, width, m.encoderLn);
    s.positions = static_cast<int>(ctx);

    // Keys and values of the cross-attention depend only on the audio: compute them once.
    s.crossK.resize(m.decoderLayers.size());
    s.crossV.resize(m.decoderLayers.size());
    for (std::size_t l = 0; l < m.decoderLayers.size(); ++l) {
        s.crossK[l].resize(ctx * width);
        s.crossV[l].resize(ctx * width);
        runLinear(scratch, m.decoderLayers[l].cross.key, s.encoded.data(), ctx, width, s.crossK[l].data(), width, false);
        runLinear(scratch, m.decoderLayers[l].cross.value, s.encoded.data(), ctx, width, s.crossV[l].data(), width, false);
    }
    // Release the large encoder buffers; the decoder needs only the cross keys and values.
    for (std::vector<float>* buffer : {&s.x, &s.h, &s.q, &s.k, &s.v, &s.attn, &s.hidden, &s.scores, &s.packed,
                                       &s.packedK, &s.packedV, &s.packedQ}) {
        // clear alone would keep the capacity, so shrink_to_fit asks for the memory back. The
        // encoded output is not in the list, as encoded() still returns it.
        buffer->clear();
        buffer->shrink_to_fit();
    }
    // Cached tokens were computed against the previous audio, so the decoder starts again from an
    // empty sequence.
    s.count = 0;
}

const std::vector<float>& Transcriber::encoded() const
{
    return state_->encoded;
}

int Transcriber::encodedPositions() const
{
    return state_->positions;
}

void Transcriber::resetDecoder()
{
    state_->count = 0;
}

int Transcriber::decodedCount() const
{
    return state_->count;
}

// Appends the tokens to the current sequence and returns the logits that follow the last one.
// Earlier tokens are not computed again, since their keys and values are in the caches. The result
// refers to a buffer in State that the next call overwrites, so copy it if it must last.
const std::vector<float>& Transcriber::decode(const std::vector<int>& tokens)
{
    const WhisperModel& m = *model_;
    State& s = *state_;
    const auto& hp = m.hp();
    if (s.positions == 0)
        throw std::logic_error("decodifica senza audio codificato");
    const std::size_t n = tokens.size();
    if (n == 0)
        throw std::invalid_argument("nessun token da decodificare");
    if (static_cast<std::size_t>(s.count) + n > static_cast<std::size_t>(hp.nTextCtx))
        throw std::length_error("sequenza di token oltre il contesto del modello");
    // The whole input is checked before anything is written, so a rejected call leaves the
    // sequence as it was.
    for (int token : tokens)
        if (token < 0 || token >= hp.nVocab)
            throw std::out_of_range("token fuori dal vocabolario: " + std::to_string(token));

    const std::size_t width = m.width();
    const std::size_t heads = static_cast<std::size_t>(hp.nTextHead);
    const std::size_t headWidth = width / heads;
    const float scale = 1.0f / std::sqrt(static_cast<float>(headWidth));
    const std::size_t start = static_cast<std::size_t>(s.count);
    const std::size_t audio = static_cast<std::size_t>(s.positions);
    LinearScratch scratch{s.packed, s.row, s.quantized};

    s.dx.resize(n * width);
    for (std::size_t r = 0; r < n; ++r) {
        float* xr = s.dx.data() + r * width;
        dequantizeRow(m.tokenEmbedding->type, m.tokenEmbedding->row(static_cast<std::size_t>(tokens[r])), xr, width);
        // Positions continue from the tokens already decoded: after a four-token prompt, the next
        // token takes position 4.
        const float* pos = m.textPositions + (start + r) * width;
        for (std::size_t i = 0; i < width; ++i)
            xr[i] += pos[i];
    }
    s.dh.resize(n * width);
    s.dq.resize(n * width);
    s.dattn.resize(n * width);
    // Shared by both kinds of attention, so it must hold one score per audio position or per text
    // position, whichever is more.
    s.dscores.resize(std::max(audio, static_cast<std::size_t>(hp.nTextCtx)));
    const bool reference = options_.referenceAttention;
    const std::size_t crossKeys = reference ? referenceKeys(audio) : audio;
    if (reference)
        s.halves.resize(2 * headWidth);
    // One head of one query row over `count` keys (`keys` of them with the reference padding).
    const auto attendHead = [&](const float* qh, const float* k, const float* v, std::size_t count, std::size_t keys,
                                float* out) {
        if (reference) {
            referenceAttention(qh, k, v, width, count, keys, headWidth, scale, out, s.halves.data());
            return;
        }
        kernels::dotRowsF32(k, width, count, qh, headWidth, s.dscores.data());
        kernels::softmaxInPlace(s.dscores.data(), count, scale);
        kernels::weightedSumF32(v, width, count, s.dscores.data(), headWidth, out);
    };
    for (std::size_t l = 0; l < m.decoderLayers.size(); ++l) {
        const DecoderLayer& layer = m.decoderLayers[l];
        float* cacheK = s.selfK[l].data();
        float* cacheV = s.selfV[l].data();

        layerNorm(s.dx.data(), s.dh.data(), n, width, layer.attnLn);
        runLinear(scratch, layer.attn.query, s.dh.data(), n, width, s.dq.data(), width, false);
        // The new keys and values go into the caches before attention runs, because each token
        // also attends to itself.
        runLinear(scratch, layer.attn.key, s.dh.data(), n, width, cacheK + start * width, width, false);
        runLinear(scratch, layer.attn.value, s.dh.data(), n, width, cacheV + start * width, width, false);
        std::fill(s.dattn.begin(), s.dattn.end(), 0.0f);
        for (std::size_t r = 0; r < n; ++r) {
            // Rows of the same call that lie further on are already in the cache, so this count is
            // what hides the future. For a four-token prompt the rows see 1, 2, 3 and 4 keys; the
            // next single token sees 5.
            const std::size_t visible = start + r + 1; // causal: itself and what came before
            for (std::size_t head = 0; head < heads; ++head) {
                const std::size_t offset = head * headWidth;
                // Passing the same number twice means that self-attention has no padding, even in
                // reference mode. The cross-attention below passes crossKeys instead, which may be
                // larger than audio.
                attendHead(s.dq.data() + r * width + offset, cacheK + offset, cacheV + offset, visible, visible,
                           s.dattn.data() + r * width + offset);
            }
        }
        runLinear(scratch, layer.attn.out, s.dattn.data(), n, width, s.dx.data(), width, true);

        layerNorm(s.dx.data(), s.dh.data(), n, width, layer.crossLn);
        runLinear(scratch, layer.cross.query, s.dh.data(), n, width, s.dq.data(), width, false);
        std::fill(s.dattn.begin(), s.dattn.end(), 0.0f);
        const float* crossK = s.crossK[l].data();
        const float* crossV = s.crossV[l].data();
        for (std::size_t r = 0; r < n; ++r)
            for (std::size_t head = 0; head < heads; ++head) {
                const std::size_t offset = head * headWidth;
                // Every token sees the whole encoded audio, so there is no causal limit here.
                attendHead(s.dq.data() + r * width + offset, crossK + offset, crossV + offset, audio, crossKeys,
                           s.dattn.data() + r * width + offset);
            }
        runLinear(scratch, layer.cross.out, s.dattn.data(), n, width, s.dx.data(), width, true);

        layerNorm(s.dx.data(), s.dh.data(), n, width, layer.mlpLn);
        s.dhidden.resize(n * layer.mlpUp.out);
        runLinear(scratch, layer.mlpUp, s.dh.data(), n, width, s.dhidden.data(), layer.mlpUp.out, false);
        kernels::geluInPlace(s.dhidden.data(), s.dhidden.size());
        runLinear(scratch, layer.mlpDown, s.dhidden.data(), n, layer.mlpUp.out, s.dx.data(), width, true);
    }
    // Moved forward only after the last layer, as all of them place their new rows at the old
    // count. If an exception interrupts the layers, the half-written rows stay outside the
    // sequence.
    s.count += static_cast<int>(n);

    // Logits of the last position through the token embedding.
    layerNorm(s.dx.data() + (n - 1) * width, s.dh.data(), 1, width, m.decoderLn);
    s.logits.resize(static_cast<std::size_t>(hp.nVocab));
    const Tensor& embedding = *m.tokenEmbedding;
    // matVec needs the activations in 8-bit blocks when the embedding is quantised, just as in
    // runLinear. The row count equals nVocab, checked at binding, so the product fills the logits
    // exactly.
    if (isQuantized(embedding.type)) {
        s.quantized.resize(width / kBlock);
        quantizeActivations(s.dh.data(), s.quantized.data(), width);
    }
    kernels::matVec(embedding.type, embedding.data.data(), embedding.rowSize(), embedding.rows(), width, s.dh.data(),
                    s.quantized.data(), s.logits.data(), false);
    return s.logits;
}

// The order is fixed: start, language, task, then no timestamps. For "it" with the 51865-token
// vocabulary this is 50258, 50274, 50359, 50363.
std::vector<int> Transcriber::prompt(const std::string& language) const
{
    const SpecialTokens& t = model_->tokens();
    const int lang = model_->languageToken(language);
    if (lang < 0)
        throw std::invalid_argument("lingua sconosciuta: " + language);
    return {t.sot, lang, t.transcribe, t.noTimestamps};
}

namespace {

// One entry of the softmax over all logits.
double softmaxAt(const std::vector<float>& logits, int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= logits.size())
        return 0.0;
    // Subtracting the largest logit keeps the exponentials from overflowing without changing the
    // ratio. Logits 1 and 3 give exp(-2) and 1, so the first has probability 0.135 / 1.135, about
    // 0.12.
    const float top = *std::max_element(logits.begin(), logits.end());
    double sum = 0;
    for (float v : logits)
        sum += std::exp(static_cast<double>(v - top));
    return std::exp(static_cast<double>(logits[static_cast<std::size_t>(index)] - top)) / sum;
}

} // namespace

// Works on the audio of the last encode and picks the most likely allowed token at each step, with
// no search over alternatives. It resets the decoder first, so it can be called again on the same
// audio with other options.
Transcript Transcriber::decodeGreedy(const TranscribeOptions& options)
{
    const WhisperModel& m = *model_;
    const SpecialTokens& special = m.tokens();
    const int textCtx = m.hp().nTextCtx;
    const std::vector<int> start = prompt(options.language);
    int limit = options.maxTokens > 0 ? options.maxTokens : textCtx / 2;
    // Prompt and output share the text context. With a context of 448 the default limit is 224,
    // and a larger maxTokens is cut to 444, after the four prompt tokens. This keeps decode from
    // throwing on length.
    limit = std::min(limit, textCtx - static_cast<int>(start.size()));

    resetDecoder();
    Transcript result;
    if (limit <= 0)
        return result;
    const std::vector<float>* logits = &decode(start);
    // Must be read here, since the next decode overwrites the logits.
    result.noSpeechProbability = softmaxAt(*logits, special.noSpeech);
    for (int step = 0; step < limit; ++step) {
        // Special and timestamp tokens never appear in plain text; at the first step neither may a
        // bare blank nor the end of text.
        int best = -1;
        float bestValue = -std::numeric_limits<float>::infinity();
        // Ordinary tokens come before end of text and the other special tokens after it, so
        // stopping at eot leaves those out.
        for (int id = 0; id <= special.eot; ++id) {
            if (step == 0 && (id == special.eot || id == special.blank))
                continue;
            const float value = (*logits)[static_cast<std::size_t>(id)];
            // On equal values the lowest identifier wins. A NaN compares false, so if no logit is
            // usable best stays -1 and the loop ends.
            if (value > bestValue) {
                bestValue = value;
                best = id;
            }
        }
        if (best < 0 || best == special.eot)
            break;
        result.tokens.push_back(best);
        // The logits after the last allowed token would not be used, so that decode is skipped. A
        // limit of 3 costs the prompt and two single tokens.
        if (step + 1 >= limit)
            break;
        logits = &decode({best});
    }
    std::string text;
    // Bytes are joined before they are checked, because a character split over two tokens is valid
    // only once they are together.
    for (int token : result.tokens)
        text += m.tokenBytes(token);
    result.text = validUtf8(text);
    // Trim blanks around the text.
    const auto notBlank = [](unsigned char c) { return !(c == ' ' || c == '\t' || c == '\n' || c == '\r'); };
    const auto first = std::find_if(result.text.begin(), result.text.end(), notBlank);
    const auto last = std::find_if(result.text.rbegin(), result.text.rend(), notBlank).base();
    // For text made only of blanks, first is the end and last the beginning, so the comparison
    // fails and the result is empty.
    result.text = first < last ? std::string(first, last) : std::string();
    return result;
}

// Gives the encoder just enough positions to cover a short clip plus a margin, up to the full
// context. The division rounds up: with a hop of 160 samples, 16000 samples need 50 positions and
// 16001 need 51, before kClipMargin is added.
int positionsForClip(std::size_t samples, int fullContext)
{
    const std::size_t covering = (samples + 2 * kHop - 1) / (2 * kHop); // two frames per position
    return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(fullContext), covering + kClipMargin));
}

// Chunks are independent: each is encoded and decoded from a fresh prompt, and no text is carried
// into the next. A word that crosses a boundary is therefore heard in two separate halves.
Transcript Transcriber::transcribe(const float* samples, std::size_t count, const TranscribeOptions& options)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            throw std::invalid_argument("campioni audio non validi");
    Transcript all;
    // Rounds up, so two and a half chunks of samples make three passes. The minimum of 1 sends an
    // empty clip through the model once, which still gives it a no-speech probability.
    const std::size_t chunks = std::max<std::size_t>(1, (count + kChunkSamples - 1) / kChunkSamples);
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t offset = c * kChunkSamples;
        // The inner min keeps the unsigned subtraction from wrapping; the last chunk gets what is
        // left.
        const std::size_t length = std::min<std::size_t>(kChunkSamples, count - std::min(count, offset));
        const MelSpectrogram mel = melOf(samples + offset, length);
        const int positions =
            options.audioContext == kFitToClip ? positionsForClip(length, model_->hp().nAudioCtx) : options.audioContext;
        encode(mel.data.data(), mel.frames, positions);
        Transcript part = decodeGreedy(options);
        // For a long recording the reported probability describes the first chunk alone.
        if (c == 0)
            all.noSpeechProbability = part.noSpeechProbability;
        all.tokens.insert(all.tokens.end(), part.tokens.begin(), part.tokens.end());
        // Parts are already trimmed, so one space separates them. A silent chunk with no text adds
        // no space, although its tokens, if any, are kept.
        if (!part.text.empty())
            all.text += (all.text.empty() ? "" : " ") + part.text;
    }
    return all;
}

} // namespace nomeva::whisper
