#pragma once

#include "speech/whisper/model_file.h"

#include <filesystem>
#include <functional>

namespace nomeva::whisper {

struct QuantizeOptions {
    TensorType type = TensorType::Q4_0;
    // The token embedding is also the output projection; it may be kept at the source precision.
    bool quantizeTokenEmbedding = true;
};

// The block format and tensor choice the application keeps its model in.
QuantizeOptions applicationQuantization();

// Whether a tensor of the file is quantised: two-dimensional matrices whose rows split into whole
// blocks, except the positional embeddings (and the token embedding when the options keep it).
bool quantizesTensor(const Tensor& tensor, const QuantizeOptions& options);

// A copy of the model with the chosen matrices quantised; vectors and convolutions are unchanged.
ModelFile quantizeModel(const ModelFile& source, const QuantizeOptions& options);
void quantizeModelFile(const std::filesystem::path& in, const std::filesystem::path& out, const QuantizeOptions& options);

} // namespace nomeva::whisper
