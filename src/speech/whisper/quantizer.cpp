#include "speech/whisper/quantizer.h"

#include <string_view>
#include <vector>

namespace nomeva::whisper {

namespace {
constexpr std::int32_t kQuantizationVersion = 2;
} // namespace

QuantizeOptions applicationQuantization()
{
    // Measured on the reference model (fixed mel, audio, eight tokens on): q4_1 with the token
    // embedding, which is also the output projection, left at f16 stays closest to the f16 logits
    // (rms 0.057-0.062, against 0.066-0.069 with a 4-bit embedding and 0.063-0.082 for q4_0).
    return {TensorType::Q4_1, false};
}

bool quantizesTensor(const Tensor& tensor, const QuantizeOptions& options)
{
    const std::string_view name = tensor.name;
    if (tensor.dims != 2 || tensor.ne[0] % kBlock != 0 || tensor.ne[1] < 2)
        return false;
    if (name.find("positional_embedding") != std::string_view::npos)
        return false;
    if (name == "decoder.token_embedding.weight" && !options.quantizeTokenEmbedding)
        return false;
    return tensor.type == TensorType::F32 || tensor.type == TensorType::F16;
}

ModelFile quantizeModel(const ModelFile& source, const QuantizeOptions& options)
{
    if (!isQuantized(options.type))
        throw ModelError("Formato di quantizzazione non valido: " + std::string(tensorTypeName(options.type)));
    ModelFile out;
    out.hp = source.hp;
    out.hp.ftype = kQuantizationVersion * 1000 + static_cast<std::int32_t>(options.type);
    out.melCount = source.melCount;
    out.melBins = source.melBins;
    out.melFilters = source.melFilters;
    out.vocab = source.vocab;
    out.tensors.reserve(source.tensors.size());
    std::vector<float> row;
    for (const Tensor& t : source.tensors) {
        if (!quantizesTensor(t, options)) {
            out.tensors.push_back(t);
            continue;
        }
        Tensor q;
        q.name = t.name;
        q.type = options.type;
        q.dims = t.dims;
        q.ne = t.ne;
        const std::size_t n = static_cast<std::size_t>(t.ne[0]);
        q.data.resize(q.rowSize() * q.rows());
        row.resize(n);
        for (std::size_t r = 0; r < t.rows(); ++r) {
            dequantizeRow(t.type, t.row(r), row.data(), n);
            quantizeRow(q.type, row.data(), q.data.data() + r * q.rowSize(), n);
        }
        out.tensors.push_back(std::move(q));
    }
    return out;
}

void quantizeModelFile(const std::filesystem::path& in, const std::filesystem::path& out, const QuantizeOptions& options)
{
    writeModelFile(quantizeModel(readModelFile(in), options), out);
}

} // namespace nomeva::whisper
