#pragma once

#include "speech/whisper/quant.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace nomeva::whisper {

// A model file that cannot be used; the message says why, in Italian.
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::uint32_t kGgmlMagic = 0x67676d6c; // "ggml" read as a little-endian word

struct Hyperparameters {
    std::int32_t nVocab = 0;
    std::int32_t nAudioCtx = 0;
    std::int32_t nAudioState = 0;
    std::int32_t nAudioHead = 0;
    std::int32_t nAudioLayer = 0;
    std::int32_t nTextCtx = 0;
    std::int32_t nTextState = 0;
    std::int32_t nTextHead = 0;
    std::int32_t nTextLayer = 0;
    std::int32_t nMels = 0;
    std::int32_t ftype = 0; // element type of the matrices, plus 1000 x quantisation version
};

struct Tensor {
    std::string name;
    TensorType type = TensorType::F32;
    int dims = 1;
    std::array<std::int64_t, 4> ne{1, 1, 1, 1}; // ne[0] is the contiguous dimension
    std::vector<std::uint8_t> data;

    std::size_t elements() const { return static_cast<std::size_t>(ne[0] * ne[1] * ne[2] * ne[3]); }
    std::size_t rows() const { return static_cast<std::size_t>(ne[1] * ne[2] * ne[3]); }
    std::size_t rowSize() const { return rowBytes(type, static_cast<std::size_t>(ne[0])); }
    const void* row(std::size_t i) const { return data.data() + i * rowSize(); }
    const float* f32() const { return reinterpret_cast<const float*>(data.data()); }
};

// The parsed contents of a ggml Whisper file, in file order.
struct ModelFile {
    Hyperparameters hp;
    std::int32_t melCount = 0;
    std::int32_t melBins = 0;
    std::vector<float> melFilters; // melCount x melBins
    std::vector<std::string> vocab; // token bytes, from id 0
    std::vector<Tensor> tensors;

    const Tensor* find(const std::string& name) const;
};

// Reads and checks the structure of a file (magic, sizes, types, truncation); throws ModelError.
ModelFile readModelFile(const std::filesystem::path& path);
ModelFile readModelFile(std::istream& in, std::uint64_t size);
// Writes the file; throws ModelError when the stream fails.
void writeModelFile(const ModelFile& model, std::ostream& out);
void writeModelFile(const ModelFile& model, const std::filesystem::path& path);

} // namespace nomeva::whisper
