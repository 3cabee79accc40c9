/*
 * Builds a complete ModelFile in memory: hyperparameters, mel filters, a short vocabulary and
 * randomly filled tensors. One seeded generator runs through all tensors in turn, so adding or
 * reordering tensors changes the values of those that follow. Tests may then patch single rows
 * through findTensor and setRow before handing the file to the engine.
 */
#pragma once

// Small Whisper-shaped models written by the tests themselves, so the engine is covered without
// the shared reference files.

#include "speech/whisper/model_file.h"

#include <cstring>
#include <random>
#include <string>

namespace nomeva::whisper::testing {

// The width must be divisible by heads: 32 over 2 gives 16 columns per head. Encoder and decoder
// share both values.
struct TestModelShape {
    int width = 32;
    int heads = 2;
    int encoderLayers = 1;
    int decoderLayers = 1;
    int audioCtx = 12;
    int textCtx = 24;
    int mels = 8;
    int vocab = 51865;
    // Applies to the attention and feed-forward matrices and the token embedding; biases, layer
    // norms and positional embeddings stay F32.
    TensorType matrices = TensorType::F32;
    TensorType conv = TensorType::F16;
    bool zeroWeights = false; // every weight and bias zero (layer norms stay 1 and 0)
    std::uint32_t seed = 1;
};

// Draws a row at a time as floats and encodes it in the requested type. The first entry of ne is
// the row length. A scale of 0 fills the tensor with exactly offset.
inline Tensor makeTensor(const std::string& name, TensorType type, std::initializer_list<std::int64_t> ne,
                         std::mt19937& rng, float scale, float offset = 0.0f)
{
    Tensor t;
    t.name = name;
    t.type = type;
    t.dims = static_cast<int>(ne.size());
    int d = 0;
    for (std::int64_t n : ne)
        t.ne[static_cast<std::size_t>(d++)] = n;
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> row(static_cast<std::size_t>(t.ne[0]));
    // Needs type and ne to be set already, since the row size and row count follow from them.
    t.data.resize(t.rowSize() * t.rows());
    for (std::size_t r = 0; r < t.rows(); ++r) {
        for (float& v : row)
            v = offset + scale * dist(rng);
        quantizeRow(type, row.data(), t.data.data() + r * t.rowSize(), row.size());
    }
    return t;
}

inline ModelFile makeTestModel(const TestModelShape& shape)
{
    ModelFile f;
    f.hp = {shape.vocab, shape.audioCtx, shape.width, shape.heads, shape.encoderLayers, shape.textCtx,
            shape.width, shape.heads, shape.decoderLayers, shape.mels, 1};
    f.melCount = shape.mels;
    f.melBins = 201;
    // Filter m is a flat band of 11 bins around 5 + 20m: bins 0 to 10 for m = 0, 140 to 150 for m
    // = 7. The bands do not overlap.
    f.melFilters.assign(static_cast<std::size_t>(shape.mels) * 201, 0.0f);
    for (int m = 0; m < shape.mels; ++m)
        for (int k = 0; k < 201; ++k)
            if (std::abs(k - (5 + 20 * m)) < 6)
                f.melFilters[static_cast<std::size_t>(m * 201 + k)] = 0.02f;
    // Far fewer entries than the 51865 token ids, so tests that look at text must use tokens below
    // 300.
    f.vocab.resize(300);
    for (std::size_t i = 0; i < f.vocab.size(); ++i)
        f.vocab[i] = "t" + std::to_string(i);
    f.vocab[220] = " ";

    std::mt19937 rng(shape.seed);
    const float w = shape.zeroWeights ? 0.0f : 0.3f;
    const std::int64_t d = shape.width;
    // A negative scale selects the default of 0.3 * w, which lets callers pass a real 0.
    const auto vec = [&](const std::string& name, std::int64_t n, float offset = 0.0f, float scale = -1) {
        return makeTensor(name, TensorType::F32, {n}, rng, scale < 0 ? w * 0.3f : scale, offset);
    };
    // Dividing by the square root of the input width keeps outputs about as large as inputs,
    // whether 32 or 128 values are summed.
    const auto mat = [&](const std::string& name, std::int64_t in, std::int64_t out) {
        return makeTensor(name, shape.matrices, {in, out}, rng, shape.zeroWeights ? 0.0f : 1.0f / std::sqrt(float(in)));
    };
    const auto norm = [&](const std::string& prefix) {
        f.tensors.push_back(vec(prefix + ".weight", d, 1.0f, shape.zeroWeights ? 0.0f : 0.1f));
        f.tensors.push_back(vec(prefix + ".bias", d, 0.0f, shape.zeroWeights ? 0.0f : 0.1f));
    };
    // There is no key bias, which is what DirectEvaluation expects as well.
    const auto attention = [&](const std::string& prefix) {
        f.tensors.push_back(mat(prefix + ".query.weight", d, d));
        f.tensors.push_back(vec(prefix + ".query.bias", d));
        f.tensors.push_back(mat(prefix + ".key.weight", d, d));
        f.tensors.push_back(mat(prefix + ".value.weight", d, d));
        f.tensors.push_back(vec(prefix + ".value.bias", d));
        f.tensors.push_back(mat(prefix + ".out.weight", d, d));
        f.tensors.push_back(vec(prefix + ".out.bias", d));
    };
    const auto mlp = [&](const std::string& prefix) {
        f.tensors.push_back(mat(prefix + ".0.weight", d, 4 * d));
        f.tensors.push_back(vec(prefix + ".0.bias", 4 * d));
        f.tensors.push_back(mat(prefix + ".2.weight", 4 * d, d));
        f.tensors.push_back(vec(prefix + ".2.bias", d));
    };

    f.tensors.push_back(makeTensor("encoder.positional_embedding", TensorType::F32, {d, shape.audioCtx}, rng, w));
    f.tensors.push_back(makeTensor("encoder.conv1.weight", shape.conv, {3, shape.mels, d}, rng, shape.zeroWeights ? 0.0f : 0.4f));
    // Stored as d rows of one value, which decodes to the same flat list as a plain vector.
    f.tensors.push_back(makeTensor("encoder.conv1.bias", TensorType::F32, {1, d}, rng, w * 0.3f));
    f.tensors.push_back(makeTensor("encoder.conv2.weight", shape.conv, {3, d, d}, rng, shape.zeroWeights ? 0.0f : 0.1f));
    f.tensors.push_back(makeTensor("encoder.conv2.bias", TensorType::F32, {1, d}, rng, w * 0.3f));
    for (int i = 0; i < shape.encoderLayers; ++i) {
        const std::string p = "encoder.blocks." + std::to_string(i) + ".";
        norm(p + "attn_ln");
        attention(p + "attn");
        norm(p + "mlp_ln");
        mlp(p + "mlp");
    }
    norm("encoder.ln_post");
    f.tensors.push_back(makeTensor("decoder.positional_embedding", TensorType::F32, {d, shape.textCtx}, rng, w));
    f.tensors.push_back(makeTensor("decoder.token_embedding.weight", shape.matrices, {d, shape.vocab}, rng, w));
    for (int i = 0; i < shape.decoderLayers; ++i) {
        const std::string p = "decoder.blocks." + std::to_string(i) + ".";
        norm(p + "attn_ln");
        attention(p + "attn");
        norm(p + "cross_attn_ln");
        attention(p + "cross_attn");
        norm(p + "mlp_ln");
        mlp(p + "mlp");
    }
    norm("decoder.ln");
    return f;
}

// Returns null if no tensor has this name. The pointer goes into f.tensors and is invalid once
// that vector reallocates.
inline Tensor* findTensor(ModelFile& f, const std::string& name)
{
    for (Tensor& t : f.tensors)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Writes row r of a float tensor.
inline void setRow(Tensor& t, std::size_t r, const std::vector<float>& values)
{
    // Encoding through quantizeRow keeps the bytes in the tensor's own type. The caller must
    // supply a full row and an r below the row count.
    quantizeRow(t.type, values.data(), t.data.data() + r * t.rowSize(), values.size());
}

} // namespace nomeva::whisper::testing
