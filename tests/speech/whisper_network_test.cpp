// The engine against a direct double-precision evaluation of the network, and the rules of greedy
// decoding on models whose answers the test arranges.

#include "speech/whisper/whisper.h"
#include "whisper_test_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace nomeva::whisper {
namespace {

using testing::makeTestModel;
using testing::TestModelShape;
using Values = std::vector<double>;

// Straightforward evaluation: every product a plain loop over decoded weights.
class DirectEvaluation {
public:
    // Keeps a reference to the ModelFile, so the file must outlive this object. The one width,
    // taken from the audio state, serves encoder and decoder alike, which holds because
    // makeTestModel gives both the same width.
    explicit DirectEvaluation(const ModelFile& f) : f_(f), width_(f.hp.nAudioState) {}

    // Runs the whole network from scratch and returns the logits after the last token only. mel is
    // stored channel by channel with frames values in a row, and tokens must not be empty. Nothing
    // is cached between calls, which makes the result a check on an engine that decodes step by
    // step.
    Values logits(const std::vector<float>& mel, int frames, int positions, const std::vector<int>& tokens) const
    {
        const int d = width_;
        const int mels = f_.hp.nMels;
        const int ctx = positions;
        // The second convolution has stride 2, so one position consumes two mel frames: 40
        // positions read 80.
        const int inFrames = 2 * ctx;
        // Reads zero outside the clip and also outside the context. With 13 positions inFrames is
        // 26, so frame 26 counts as zero for its neighbour 25 even though the clip has 75 frames.
        const auto melAt = [&](int c, int t) { return t >= 0 && t < inFrames && t < frames ? mel[static_cast<std::size_t>(c * frames + t)] : 0.0; };
        const Values w1 = get("encoder.conv1.weight"), b1 = get("encoder.conv1.bias");
        Values h(static_cast<std::size_t>(inFrames * d));
        for (int t = 0; t < inFrames; ++t)
            for (int o = 0; o < d; ++o) {
                double s = b1[static_cast<std::size_t>(o)];
                for (int c = 0; c < mels; ++c)
                    for (int k = 0; k < 3; ++k)
                        s += w1[static_cast<std::size_t>((o * mels + c) * 3 + k)] * melAt(c, t + k - 1);
                h[static_cast<std::size_t>(t * d + o)] = gelu(s);
            }
        const Values w2 = get("encoder.conv2.weight"), b2 = get("encoder.conv2.bias");
        const Values pe = get("encoder.positional_embedding");
        Values x(static_cast<std::size_t>(ctx * d));
        for (int t = 0; t < ctx; ++t)
            for (int o = 0; o < d; ++o) {
                double s = b2[static_cast<std::size_t>(o)];
                for (int c = 0; c < d; ++c)
                    for (int k = 0; k < 3; ++k) {
                        // The kernel of three is centred on frame 2t. Position 0 reaches for frame
                        // -1, which is left out and so acts as zero padding.
                        const int src = 2 * t + k - 1;
                        if (src >= 0 && src < inFrames)
                            s += w2[static_cast<std::size_t>((o * d + c) * 3 + k)] * h[static_cast<std::size_t>(src * d + c)];
                    }
                x[static_cast<std::size_t>(t * d + o)] = gelu(s) + pe[static_cast<std::size_t>(t * d + o)];
            }
        for (int l = 0; l < f_.hp.nAudioLayer; ++l) {
            const std::string p = "encoder.blocks." + std::to_string(l) + ".";
            block(x, ctx, p, nullptr, 0, false);
        }
        const Values encoded = norm(x, ctx, "encoder.ln_post");

        const int n = static_cast<int>(tokens.size());
        // The token embedding is read twice: here to look up the input rows, and at the end as the
        // output matrix.
        const Values te = get("decoder.token_embedding.weight"), tp = get("decoder.positional_embedding");
        Values y(static_cast<std::size_t>(n * d));
        for (int r = 0; r < n; ++r)
            for (int i = 0; i < d; ++i)
                y[static_cast<std::size_t>(r * d + i)] =
                    te[static_cast<std::size_t>(tokens[static_cast<std::size_t>(r)]) * d + i] + tp[static_cast<std::size_t>(r * d + i)];
        for (int l = 0; l < f_.hp.nTextLayer; ++l)
            block(y, n, "decoder.blocks." + std::to_string(l) + ".", &encoded, ctx, true);
        // Normalisation works row by row, so the last row alone gives the same values as
        // normalising the whole sequence.
        const Values last = norm(Values(y.end() - d, y.end()), 1, "decoder.ln");
        Values out(static_cast<std::size_t>(f_.hp.nVocab));
        // A token's logit is the dot product of its embedding row with the final state.
        for (std::size_t v = 0; v < out.size(); ++v)
            for (int i = 0; i < d; ++i)
                out[v] += te[v * static_cast<std::size_t>(d) + static_cast<std::size_t>(i)] * last[static_cast<std::size_t>(i)];
        return out;
    }

private:
    // The tanh approximation of GELU, not the exact erf form; the two differ by more than the
    // tolerance of the tests would forgive.
    static double gelu(double x) { return 0.5 * x * (1 + std::tanh(std::sqrt(2 / std::numbers::pi) * (x + 0.044715 * x * x * x))); }

    // Decodes a tensor of whatever type into one flat array in which ne[0] varies fastest. The
    // name must exist, since the result of find is dereferenced directly.
    Values get(const std::string& name) const
    {
        const Tensor& t = *f_.find(name);
        const std::size_t rowLength = static_cast<std::size_t>(t.ne[0]);
        std::vector<float> row(rowLength);
        Values v;
        // Quantised types pack their values row by row, so the source offset advances in encoded
        // bytes per row, not in elements.
        for (std::size_t r = 0; r < t.elements() / rowLength; ++r) {
            dequantizeRow(t.type, t.data.data() + r * rowBytes(t.type, rowLength), row.data(), rowLength);
            v.insert(v.end(), row.begin(), row.end());
        }
        return v;
    }

    // Multiplies rows vectors by a weight matrix whose ne[0] is the input width and ne[1] the
    // output width, so row o holds the weights of output o.
    Values linear(const Values& x, int rows, const std::string& name, bool bias) const
    {
        const Tensor& t = *f_.find(name + ".weight");
        const int in = static_cast<int>(t.ne[0]), out = static_cast<int>(t.ne[1]);
        const Values w = get(name + ".weight");
        // Without a bias the vector is value-initialised to zeros, and the loop below needs no
        // second case.
        const Values b = bias ? get(name + ".bias") : Values(static_cast<std::size_t>(out));
        Values y(static_cast<std::size_t>(rows * out));
        for (int r = 0; r < rows; ++r)
            for (int o = 0; o < out; ++o) {
                double s = b[static_cast<std::size_t>(o)];
                for (int i = 0; i < in; ++i)
                    s += w[static_cast<std::size_t>(o * in + i)] * x[static_cast<std::size_t>(r * in + i)];
                y[static_cast<std::size_t>(r * out + o)] = s;
            }
        return y;
    }

    // Layer normalisation over one row at a time. The variance divides by the width, not the width
    // minus one, and the epsilon sits inside the square root, where it also keeps a constant row
    // from dividing by zero.
    Values norm(const Values& x, int rows, const std::string& name) const
    {
        const Values w = get(name + ".weight"), b = get(name + ".bias");
        Values y(x.size());
        for (int r = 0; r < rows; ++r) {
            double mean = 0, var = 0;
            for (int i = 0; i < width_; ++i)
                mean += x[static_cast<std::size_t>(r * width_ + i)];
            mean /= width_;
            for (int i = 0; i < width_; ++i)
                var += std::pow(x[static_cast<std::size_t>(r * width_ + i)] - mean, 2);
            var /= width_;
            for (int i = 0; i < width_; ++i) {
                const std::size_t k = static_cast<std::size_t>(r * width_ + i);
                y[k] = (x[k] - mean) / std::sqrt(var + 1e-5) * w[static_cast<std::size_t>(i)] + b[static_cast<std::size_t>(i)];
            }
        }
        return y;
    }

    // Multi-head attention on already projected inputs. Head h works on columns h * dh to h * dh +
    // dh - 1 of the rows, and its result lands in the same columns of the output. A causal call
    // needs at least as many keys as rows.
    Values attention(const Values& q, int rows, const Values& k, const Values& v, int keys, bool causal) const
    {
        const int heads = f_.hp.nAudioHead, dh = width_ / heads;
        Values out(q.size());
        for (int h = 0; h < heads; ++h)
            for (int i = 0; i < rows; ++i) {
                // Causal row i sees keys 0 to i, itself included: row 0 sees one key, row 3 sees
                // four. Leaving later keys out of the softmax equals masking them with minus
                // infinity.
                const int visible = causal ? i + 1 : keys;
                Values s(static_cast<std::size_t>(visible));
                double top = -1e300, sum = 0;
                for (int j = 0; j < visible; ++j) {
                    for (int c = 0; c < dh; ++c)
                        s[static_cast<std::size_t>(j)] += q[static_cast<std::size_t>(i * width_ + h * dh + c)] *
                                                          k[static_cast<std::size_t>(j * width_ + h * dh + c)];
                    s[static_cast<std::size_t>(j)] /= std::sqrt(static_cast<double>(dh));
                    top = std::max(top, s[static_cast<std::size_t>(j)]);
                }
                // Subtracting the largest score first makes the largest exponential exactly 1, so
                // exp cannot overflow and sum is at least 1. The assignment inside the sum stores
                // the exponential for the weighting below.
                for (double& e : s)
                    sum += (e = std::exp(e - top));
                for (int j = 0; j < visible; ++j)
                    for (int c = 0; c < dh; ++c)
                        out[static_cast<std::size_t>(i * width_ + h * dh + c)] +=
                            s[static_cast<std::size_t>(j)] / sum * v[static_cast<std::size_t>(j * width_ + h * dh + c)];
            }
        return out;
    }

    void addInto(Values& x, const Values& y) const
    {
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += y[i];
    }

    // One transformer layer, applied to x in place. Each part normalises its input first and adds
    // its output back to x. The encoder passes a null audio and so skips cross-attention; the
    // decoder passes the encoded audio and a causal flag.
    void block(Values& x, int rows, const std::string& p, const Values* audio, int audioRows, bool causal) const
    {
        Values h = norm(x, rows, p + "attn_ln");
        // The key projection has no bias, unlike query, value and out; makeTestModel creates no
        // such tensor, so asking for one would dereference null.
        addInto(x, linear(attention(linear(h, rows, p + "attn.query", true), rows, linear(h, rows, p + "attn.key", false),
                                    linear(h, rows, p + "attn.value", true), rows, causal),
                          rows, p + "attn.out", true));
        if (audio) {
            // h is taken anew from x because self-attention has just changed it. Queries come from
            // the text, keys and values from the audio, and no mask applies because the whole clip
            // is known.
            h = norm(x, rows, p + "cross_attn_ln");
            addInto(x, linear(attention(linear(h, rows, p + "cross_attn.query", true), rows,
                                        linear(*audio, audioRows, p + "cross_attn.key", false),
                                        linear(*audio, audioRows, p + "cross_attn.value", true), audioRows, false),
                              rows, p + "cross_attn.out", true));
        }
        h = norm(x, rows, p + "mlp_ln");
        Values hidden = linear(h, rows, p + "mlp.0", true);
        for (double& v : hidden)
            v = gelu(v);
        addInto(x, linear(hidden, rows, p + "mlp.2", true));
    }

    const ModelFile& f_;
    int width_;
};

// One precision and context length to compare; name labels the test instance and its failure
// messages.
struct NetworkCase {
    const char* name;
    TensorType matrices;
    TensorType conv;
    int positions; // 0: full audio context
};

class WhisperNetwork : public ::testing::TestWithParam<NetworkCase> {};

// Feeds the same random mel and tokens to the engine and to DirectEvaluation and bounds the
// largest difference between their logits, first for the prompt and then for tokens that rely on
// the engine's cache.
TEST_P(WhisperNetwork, MatchesDirectEvaluation)
{
    const NetworkCase& c = GetParam();
    TestModelShape shape;
    shape.matrices = c.matrices;
    shape.conv = c.conv;
    shape.audioCtx = 40; // enough rows for the blocked products and their ragged edges
    shape.encoderLayers = 2;
    shape.decoderLayers = 2;
    const ModelFile file = makeTestModel(shape);
    Transcriber transcriber(std::make_shared<const WhisperModel>(file));
    const DirectEvaluation direct(file);

    std::mt19937 rng(9);
    std::normal_distribution<float> dist(0.0f, 0.5f);
    const int frames = 75; // fewer than the 80 the full context covers: the rest reads as zeros
    std::vector<float> mel(static_cast<std::size_t>(shape.mels * frames));
    for (float& v : mel)
        v = dist(rng);
    const int positions = c.positions ? c.positions : shape.audioCtx;
    // Passes the raw value, so a 0 also tests that the engine itself picks the full context of 40.
    // The direct evaluation needs the resolved number.
    transcriber.encode(mel.data(), frames, c.positions);
    ASSERT_EQ(transcriber.encodedPositions(), positions);

    // This list has to mirror what the engine has decoded so far: the direct side evaluates all of
    // it again, while the engine receives only the new tokens.
    std::vector<int> tokens = transcriber.prompt("it");
    transcriber.resetDecoder();
    const auto compare = [&](const std::vector<float>& ours) {
        const Values expected = direct.logits(mel, frames, positions, tokens);
        ASSERT_EQ(ours.size(), expected.size());
        // The largest error is checked rather than a mean, so a single wrong logit among the 51865
        // is enough to fail.
        double worst = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::fabs(ours[i] - expected[i]));
        EXPECT_LT(worst, 2e-4) << c.name << " after " << tokens.size() << " tokens";
    };
    compare(transcriber.decode(tokens));
    // Two more tokens through the key/value cache, one of them fed with another.
    tokens.push_back(7);
    compare(transcriber.decode({7}));
    // Both tokens go in one call on top of five cached positions, so 12 has to see 300 from its
    // own batch as well as the cache.
    tokens.push_back(300);
    tokens.push_back(12);
    compare(transcriber.decode({300, 12}));
}

// The short context of 13 positions covers 26 of the 75 frames, so it checks that the engine cuts
// the mel where the direct evaluation does.
INSTANTIATE_TEST_SUITE_P(Precisions, WhisperNetwork,
                         ::testing::Values(NetworkCase{"f32", TensorType::F32, TensorType::F32, 0},
                                           NetworkCase{"f16", TensorType::F16, TensorType::F16, 0},
                                           NetworkCase{"f16_short_context", TensorType::F16, TensorType::F16, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

// The direct side uses the decoded weights, so the loss from quantising the weights appears on
// both sides and cancels. What is measured is the error of the engine's arithmetic.
TEST(WhisperNetwork, QuantisedWeightsStayCloseToTheirDecodedValues)
{
    // The decoder quantises activations to 8 bits for the integer products: close, not exact.
    for (TensorType type : {TensorType::Q4_0, TensorType::Q4_1, TensorType::Q5_0, TensorType::Q5_1, TensorType::Q8_0}) {
        TestModelShape shape;
        shape.matrices = type;
        const ModelFile file = makeTestModel(shape);
        Transcriber transcriber(std::make_shared<const WhisperModel>(file));
        std::vector<float> mel(static_cast<std::size_t>(shape.mels * 2 * shape.audioCtx), 0.3f);
        transcriber.encode(mel.data(), 2 * shape.audioCtx);
        const std::vector<int> tokens = transcriber.prompt("it");
        transcriber.resetDecoder();
        const std::vector<float>& ours = transcriber.decode(tokens);
        const Values expected = DirectEvaluation(file).logits(mel, 2 * shape.audioCtx, shape.audioCtx, tokens);
        double worst = 0, scale = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            worst = std::max(worst, std::fabs(ours[i] - expected[i]));
            scale = std::max(scale, std::fabs(expected[i]));
        }
        // The bound is relative: the worst error may reach 3% of the largest expected logit.
        EXPECT_LT(worst, 0.03 * scale) << tensorTypeName(type);
    }
}

// Checks the fitted context first as a plain function and then through transcribe.
TEST(WhisperNetwork, ClipLengthDecidesTheFittedContext)
{
    struct Case {
        std::size_t samples;
        int positions;
    };
    // The expected values follow 128 plus the samples divided by 320 and rounded up, capped at
    // 1500. So 321 samples give 128 + 2 = 130, 48000 give 128 + 150 = 278, and 470000 would give
    // 1597 and are capped.
    const Case cases[] = {{0, 128}, {1, 129}, {320, 129}, {321, 130}, {48000, 278}, {480000, 1500}, {470000, 1500}};
    for (const Case& c : cases)
        EXPECT_EQ(positionsForClip(c.samples, 1500), c.positions) << c.samples;

    const ModelFile file = makeTestModel({});
    Transcriber transcriber(std::make_shared<const WhisperModel>(file));
    // 3000 samples would fit to 128 + 10 = 138 positions, well above the 12 the default test model
    // has.
    std::vector<float> audio(3000, 0.1f);
    TranscribeOptions options;
    options.audioContext = kFitToClip;
    options.maxTokens = 1;
    transcriber.transcribe(audio.data(), audio.size(), options);
    EXPECT_EQ(transcriber.encodedPositions(), 12); // the model's whole context is shorter than the fit
    options.audioContext = 5;
    transcriber.transcribe(audio.data(), audio.size(), options);
    EXPECT_EQ(transcriber.encodedPositions(), 5);
}

// Covers three refusals: decoding before encoding, a token id outside the vocabulary, and more
// tokens than the text context holds.
TEST(WhisperNetwork, RefusesSequencesBeyondTheTextContext)
{
    const ModelFile file = makeTestModel({});
    Transcriber transcriber(std::make_shared<const WhisperModel>(file));
    EXPECT_THROW(transcriber.decode({1}), std::logic_error); // nothing encoded yet
    std::vector<float> mel(8 * 24, 0.0f);
    transcriber.encode(mel.data(), 24);
    // Ids run from 0 to 51864, so the vocabulary size is the first invalid one. Encoding comes
    // first, or this call would fail for the missing audio instead.
    EXPECT_THROW(transcriber.decode({51865}), std::out_of_range);
    // One token more than the context of 24. The count checked afterwards shows that refused calls
    // leave no decoded tokens behind.
    EXPECT_THROW(transcriber.decode(std::vector<int>(25, 1)), std::length_error);
    EXPECT_EQ(transcriber.decodedCount(), 0);
}

// A model whose layers add nothing: the state at each position is its token embedding plus its
// positional embedding, so the positional embeddings decide which token wins after each position.
class ArrangedModel {
public:
    ArrangedModel()
    {
        TestModelShape shape;
        shape.zeroWeights = true;
        file_ = makeTestModel(shape);
        for (Tensor& t : file_.tensors)
            if (t.name.find("ln") != std::string::npos && t.name.find(".weight") != std::string::npos)
                for (std::size_t i = 0; i < t.elements(); ++i)
                    const_cast<float*>(t.f32())[i] = 1.0f;
        // Each token that may win gets its own direction.
        for (int token : {100, 150, 200, kEot, kBlank, kTimestamp, kSot})
            direction(token);
    }

    // After the token at position p the best token is `best`, then `second`.
    void arrange(int position, int best, int second = -1)
    {
        Tensor& positions = *testing::findTensor(file_, "decoder.positional_embedding");
        // Starts from zeros and replaces the whole row, so arranging a position again discards the
        // earlier choice. Its length is the default width of the test model.
        std::vector<float> row(32, 0.0f);
        // The input token adds only 1 in its own direction, so 40 and 20 settle the order. Layer
        // normalisation shifts and scales all values alike and keeps that order.
        row[static_cast<std::size_t>(direction(best))] = 40.0f;
        if (second >= 0)
            row[static_cast<std::size_t>(direction(second))] = 20.0f;
        testing::setRow(positions, static_cast<std::size_t>(position), row);
    }

    // Only ids below 300 have an entry in the test vocabulary.
    void setBytes(int token, std::string bytes) { file_.vocab[static_cast<std::size_t>(token)] = std::move(bytes); }

    // Builds a new Transcriber from the current file_, so changes made between calls take effect.
    // Silence will do as audio, because the zeroed cross-attention adds nothing. A maxTokens of 0
    // leaves the limit to the engine.
    Transcript transcribe(int maxTokens = 0)
    {
        Transcriber transcriber(std::make_shared<const WhisperModel>(file_));
        std::vector<float> audio(16000, 0.0f);
        TranscribeOptions options;
        options.maxTokens = maxTokens;
        return transcriber.transcribe(audio.data(), audio.size(), options);
    }

    static constexpr int kEot = 50257;
    static constexpr int kSot = 50258;
    // The entry that makeTestModel sets to a single space.
    static constexpr int kBlank = 220;
    static constexpr int kTimestamp = 50364 + 30;

private:
    // Returns the dimension reserved for a token. The first request takes the next free one and
    // writes a unit vector as the token's embedding, so its logit reads just that component of the
    // state. The width of 32 limits how many tokens can have one.
    int direction(int token)
    {
        auto it = directions_.find(token);
        if (it != directions_.end())
            return it->second;
        // The size is read before the insertion below, which would otherwise shift the numbering
        // by one.
        const int dim = static_cast<int>(directions_.size());
        directions_[token] = dim;
        std::vector<float> row(32, 0.0f);
        row[static_cast<std::size_t>(dim)] = 1.0f;
        testing::setRow(*testing::findTensor(file_, "decoder.token_embedding.weight"), static_cast<std::size_t>(token), row);
        return dim;
    }

    ModelFile file_;
    std::map<int, int> directions_;
};

// The prompt fills positions 0 to 3, so row 3 picks the first token. Token 100 then sits at
// position 4 and leads to 200, which at position 5 leads to the end of text, and that is not part
// of the result.
TEST(WhisperGreedy, StopsAtEndOfTextAndJoinsTheTokenBytes)
{
    ArrangedModel model;
    model.arrange(3, 100); // after the four-token prompt
    model.arrange(4, 200);
    model.arrange(5, ArrangedModel::kEot);
    const Transcript t = model.transcribe();
    EXPECT_EQ(t.tokens, (std::vector<int>{100, 200}));
    EXPECT_EQ(t.text, "t100t200");
}

// Odd positions choose 100 and even ones 150, and the end of text never leads, so only a limit can
// stop decoding. The context of 24 less the four prompt tokens leaves the 20 seen with a limit of
// 100.
TEST(WhisperGreedy, StopsAtTheTokenLimit)
{
    ArrangedModel model;
    for (int p = 3; p < 24; ++p)
        model.arrange(p, p % 2 ? 100 : 150);
    EXPECT_EQ(model.transcribe(3).tokens, (std::vector<int>{100, 150, 100}));
    // Without a limit: half the text context, never past its end.
    EXPECT_EQ(model.transcribe().tokens.size(), 12u);
    EXPECT_EQ(model.transcribe(100).tokens.size(), 20u);
}

// Where the best token is suppressed, the arranged second must win, so the result shows which rule
// applied at which step.
TEST(WhisperGreedy, SuppressesBlankAndEndOfTextAtFirstAndSpecialTokensThroughout)
{
    ArrangedModel model;
    model.arrange(3, ArrangedModel::kEot, 100);          // first step: the end of text may not win
    model.arrange(4, ArrangedModel::kTimestamp, 150);    // timestamps never
    model.arrange(5, ArrangedModel::kSot, 200);          // nor other special tokens
    model.arrange(6, ArrangedModel::kBlank, 100);        // a blank is fine after the first step
    model.arrange(7, ArrangedModel::kEot);
    EXPECT_EQ(model.transcribe().tokens, (std::vector<int>{100, 150, 200, 220}));

    // A separate model, because the first step of the one above is already taken by the end of
    // text.
    ArrangedModel blankFirst;
    blankFirst.arrange(3, ArrangedModel::kBlank, 150);
    blankFirst.arrange(4, ArrangedModel::kEot);
    const Transcript t = blankFirst.transcribe();
    EXPECT_EQ(t.tokens, (std::vector<int>{150}));
}

// A character may be split over two tokens, so the bytes must be joined before they are checked.
// An incomplete character at the end becomes U+FFFD, the bytes ef bf bd.
TEST(WhisperGreedy, TextIsAlwaysValidUtf8)
{
    ArrangedModel model;
    model.setBytes(100, "\xc3");  // first half of "à"
    model.setBytes(150, "\xa0");  // its second half
    model.setBytes(200, " citt");
    // Positions 3 to 7 give 200, 100, 150, 200, 100, and the limit of five stops right after the
    // lone first half.
    for (int p = 3; p < 24; ++p)
        model.arrange(p, (p == 3 || p == 6) ? 200 : (p % 3 == 1 ? 100 : 150));
    // " citt" "à" " citt" then a lone first half cut off by the limit.
    EXPECT_EQ(model.transcribe(5).text, "citt\xc3\xa0 citt\xef\xbf\xbd");
}

// The blank comes at the second step, where it may win, so it is decoded as a token and has to be
// removed from the text afterwards.
TEST(WhisperGreedy, TrimsBlanksAroundTheText)
{
    ArrangedModel model;
    model.arrange(3, 100);
    model.arrange(4, ArrangedModel::kBlank);
    model.arrange(5, ArrangedModel::kEot);
    EXPECT_EQ(model.transcribe().text, "t100");
}

} // namespace
} // namespace nomeva::whisper
