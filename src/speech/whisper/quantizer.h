#pragma once

#include "speech/whisper/model_file.h"

#include <filesystem>
#include <functional>
#include <string>

namespace nomeva::whisper {

struct QuantizeOptions {
    TensorType type = TensorType::Q4_0;
    // The token embedding is also the output projection and may be stored apart: a block type,
    // or F16/F32 to keep it as the source has it.
    TensorType embedding = TensorType::Q4_0;
};

// The block format and tensor choice the application keeps its model in.
QuantizeOptions applicationQuantization();

// The type a tensor of the file is stored as: two-dimensional matrices whose rows split into whole
// blocks are quantised, except the positional embeddings; everything else keeps its type.
TensorType storedType(const Tensor& tensor, const QuantizeOptions& options);

// Short description, e.g. "q4_1, embedding q8_0".
std::string describe(const QuantizeOptions& options);

// A copy of the model with the chosen matrices quantised; vectors and convolutions are unchanged.
ModelFile quantizeModel(const ModelFile& source, const QuantizeOptions& options);
void quantizeModelFile(const std::filesystem::path& in, const std::filesystem::path& out, const QuantizeOptions& options);

} // namespace nomeva::whisper
