#include "speech/whisper/quantizer.h"

#include <string_view>
#include <vector>

namespace nomeva::whisper {

namespace {
constexpr std::int32_t kQuantizationVersion = 2;
} // namespace

QuantizeOptions applicationQuantization()
{
    // Measured on the reference model (fixed mel, audio, eight tokens on): q4_1 stays closer to the
    // f16 logits than q4_0, and the token embedding, which is also the output projection, matters:
    // rms 0.069/0.069/0.066 with it at 4 bits, 0.062/0.061/0.057 at f16, and the same
    // 0.062/0.061/0.057 at 8 bits, at half the size and memory traffic of f16.
    return {TensorType::Q4_1, TensorType::Q8_0};
}

TensorType storedType(const Tensor& tensor, const QuantizeOptions& options)
{
    const std::string_view name = tensor.name;
    if (tensor.dims != 2 || tensor.ne[0] % kBlock != 0 || tensor.ne[1] < 2)
        return tensor.type;
    if (name.find("positional_embedding") != std::string_view::npos)
        return tensor.type;
    if (tensor.type != TensorType::F32 && tensor.type != TensorType::F16)
        return tensor.type;
    if (name == "decoder.token_embedding.weight")
        return isQuantized(options.embedding) ? options.embedding : tensor.type;
    return options.type;
}

std::string describe(const QuantizeOptions& options)
{
    return std::string(tensorTypeName(options.type)) + ", embedding " +
           (isQuantized(options.embedding) ? std::string(tensorTypeName(options.embedding)) : "as the source");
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
        const TensorType target = storedType(t, options);
        if (target == t.type) {
            out.tensors.push_back(t);
            continue;
        }
        Tensor q;
        q.name = t.name;
        q.type = target;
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
