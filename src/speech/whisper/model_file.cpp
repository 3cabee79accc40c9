/*
 * Parses a ggml Whisper model into memory and writes one back in the same layout. Input flows in
 * file order through a Reader that counts down the bytes left: magic, hyperparameters, mel
 * filters, vocabulary, then tensors until nothing remains. Sizes taken from the file are checked
 * against fixed bounds or the bytes left before memory is reserved for them, and a violation
 * throws ModelError. The writer emits the same fields in the same order, so a change to one side
 * needs the matching change to the other.
 */
#include "speech/whisper/model_file.h"

#include "common/paths.h"

#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <set>

namespace nomeva::whisper {

namespace {

// Bounds well above any Whisper model; anything beyond is a corrupt header, not a bigger model.
constexpr std::int32_t kMaxVocab = 1 << 20;
constexpr std::int32_t kMaxState = 1 << 14;
constexpr std::int32_t kMaxCtx = 1 << 14;
constexpr std::int32_t kMaxLayers = 1024;
constexpr std::int32_t kMaxMels = 1024;
constexpr std::int32_t kMaxMelBins = 1 << 14;
// Limits what a single bad length can make the vocabulary loop allocate to 64 KiB.
constexpr std::int32_t kMaxTokenBytes = 1 << 16;
constexpr std::int32_t kMaxNameBytes = 1024;

class Reader {
public:
    Reader(std::istream& in, std::uint64_t size) : in_(in), remaining_(size) {}

    std::uint64_t remaining() const { return remaining_; }

    void bytes(void* out, std::uint64_t count, const char* what)
    {
        // The first test keeps reads inside the stated size; the one after the read catches a
        // stream that ends sooner. remaining_ drops only once the full count has arrived.
        if (count > remaining_)
            throw ModelError(std::string("Modello non valido: file troncato (") + what + ")");
        in_.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
        if (static_cast<std::uint64_t>(in_.gcount()) != count)
            throw ModelError(std::string("Modello non valido: file troncato (") + what + ")");
        remaining_ -= count;
    }

    std::int32_t i32(const char* what)
    {
        unsigned char b[4];
        bytes(b, 4, what);
        // The bytes are taken as little-endian on any host: 6c 6d 67 67 gives 0x67676d6c. The top
        // byte is made unsigned first, because a value of 128 or more shifted by 24 does not fit
        // in a signed int.
        const std::uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        std::int32_t result;
        std::memcpy(&result, &v, 4);
        return result;
    }

private:
    std::istream& in_;
    std::uint64_t remaining_;
};

void checkRange(std::int32_t value, std::int32_t lo, std::int32_t hi, const char* what)
{
    if (value < lo || value > hi)
        throw ModelError(std::string("Modello non valido: valore fuori misura per ") + what + " (" +
                         std::to_string(value) + ")");
}

void putI32(std::ostream& out, std::int32_t value)
{
    // Going through an unsigned copy preserves the bit pattern of negative values, and the low
    // byte goes first to match Reader::i32.
    std::uint32_t v;
    std::memcpy(&v, &value, 4);
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    out.write(reinterpret_cast<const char*>(b), 4);
}

} // namespace

// Linear search. The pointer refers into tensors, so changing that vector can invalidate it; null
// means no such name.
const Tensor* ModelFile::find(const std::string& name) const
{
    for (const Tensor& t : tensors)
        if (t.name == name)
            return &t;
    return nullptr;
}

ModelFile readModelFile(std::istream& in, std::uint64_t size)
{
    // Filter values are read as raw bytes straight into floats, so float must have the IEEE
    // layout.
    static_assert(std::numeric_limits<float>::is_iec559);
    Reader r(in, size);
    ModelFile model;
    const std::int32_t magic = r.i32("intestazione");
    if (static_cast<std::uint32_t>(magic) != kGgmlMagic)
        throw ModelError("Modello non valido: il file non è un modello ggml");

    Hyperparameters& hp = model.hp;
    hp.nVocab = r.i32("iperparametri");
    hp.nAudioCtx = r.i32("iperparametri");
    hp.nAudioState = r.i32("iperparametri");
    hp.nAudioHead = r.i32("iperparametri");
    hp.nAudioLayer = r.i32("iperparametri");
    hp.nTextCtx = r.i32("iperparametri");
    hp.nTextState = r.i32("iperparametri");
    hp.nTextHead = r.i32("iperparametri");
    hp.nTextLayer = r.i32("iperparametri");
    hp.nMels = r.i32("iperparametri");
    hp.ftype = r.i32("iperparametri");
    checkRange(hp.nVocab, 1, kMaxVocab, "n_vocab");
    checkRange(hp.nAudioCtx, 1, kMaxCtx, "n_audio_ctx");
    checkRange(hp.nAudioState, 1, kMaxState, "n_audio_state");
    // The state size is checked first because it serves as the upper bound for the head count.
    checkRange(hp.nAudioHead, 1, hp.nAudioState, "n_audio_head");
    checkRange(hp.nAudioLayer, 0, kMaxLayers, "n_audio_layer");
    checkRange(hp.nTextCtx, 1, kMaxCtx, "n_text_ctx");
    checkRange(hp.nTextState, 1, kMaxState, "n_text_state");
    checkRange(hp.nTextHead, 1, hp.nTextState, "n_text_head");
    checkRange(hp.nTextLayer, 0, kMaxLayers, "n_text_layer");
    checkRange(hp.nMels, 1, kMaxMels, "n_mels");
    checkRange(hp.ftype, 0, 1 << 20, "ftype");

    model.melCount = r.i32("filtri mel");
    model.melBins = r.i32("filtri mel");
    checkRange(model.melCount, 1, kMaxMels, "filtri mel");
    checkRange(model.melBins, 1, kMaxMelBins, "filtri mel");
    // The bounds allow up to 1024 x 16384 values, or 64 MiB, so the claimed size is compared with
    // the bytes left before the resize.
    const std::uint64_t melValues = static_cast<std::uint64_t>(model.melCount) * static_cast<std::uint64_t>(model.melBins);
    if (melValues * 4 > r.remaining())
        throw ModelError("Modello non valido: file troncato (filtri mel)");
    model.melFilters.resize(melValues);
    r.bytes(model.melFilters.data(), melValues * 4, "filtri mel");

    const std::int32_t vocabCount = r.i32("vocabolario");
    // The file may list fewer tokens than n_vocab, but not more.
    checkRange(vocabCount, 0, hp.nVocab, "vocabolario");
    model.vocab.reserve(static_cast<std::size_t>(vocabCount));
    for (std::int32_t i = 0; i < vocabCount; ++i) {
        const std::int32_t length = r.i32("vocabolario");
        checkRange(length, 0, kMaxTokenBytes, "lunghezza di un token");
        std::string token(static_cast<std::size_t>(length), '\0');
        r.bytes(token.data(), static_cast<std::uint64_t>(length), "vocabolario");
        model.vocab.push_back(std::move(token));
    }

    std::set<std::string> seen;
    // The file stores no tensor count: records run to its end, so leftover bytes are parsed as
    // another record and fail if it is cut short.
    while (r.remaining() > 0) {
        Tensor t;
        t.dims = r.i32("tensore");
        const std::int32_t nameLength = r.i32("tensore");
        const std::int32_t typeCode = r.i32("tensore");
        checkRange(t.dims, 1, 4, "dimensioni di un tensore");
        checkRange(nameLength, 1, kMaxNameBytes, "nome di un tensore");
        const auto type = tensorTypeFromCode(typeCode);
        if (!type)
            throw ModelError("Modello non valido: tipo di tensore sconosciuto (" + std::to_string(typeCode) + ")");
        t.type = *type;
        std::uint64_t elements = 1;
        for (int d = 0; d < t.dims; ++d) {
            const std::int32_t n = r.i32("tensore");
            checkRange(n, 1, std::numeric_limits<std::int32_t>::max(), "dimensione di un tensore");
            t.ne[static_cast<std::size_t>(d)] = n;
            // Even at 4 bits per element the data would not fit in what is left of the file.
            const std::uint64_t limit = r.remaining() * 2 + 64;
            // Dividing the limit avoids overflow in the product. With 96 bytes left the limit is
            // 256: after a first dimension of 16, a second of 16 passes and 17 throws, as 256 / 17
            // is 15.
            if (elements > limit / static_cast<std::uint64_t>(n))
                throw ModelError("Modello non valido: file troncato (tensore troppo grande)");
            elements *= static_cast<std::uint64_t>(n);
        }
        t.name.resize(static_cast<std::size_t>(nameLength));
        r.bytes(t.name.data(), static_cast<std::uint64_t>(nameLength), "nome di un tensore");
        // find stops at the first match, so a second tensor of the same name could never be
        // reached through it.
        if (!seen.insert(t.name).second)
            throw ModelError("Modello non valido: tensore ripetuto " + t.name);
        // A row consists of whole blocks, so this must hold before rowSize is used.
        if (t.ne[0] % typeBlockElements(t.type) != 0)
            throw ModelError("Modello non valido: righe del tensore " + t.name + " non divisibili in blocchi");
        const std::uint64_t bytes = static_cast<std::uint64_t>(t.rowSize()) * t.rows();
        if (bytes > r.remaining())
            throw ModelError("Modello non valido: file troncato (dati di " + t.name + ")");
        t.data.resize(bytes);
        r.bytes(t.data.data(), bytes, t.name.c_str());
        model.tensors.push_back(std::move(t));
    }
    return model;
}

ModelFile readModelFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ModelError("Impossibile aprire il modello: " + pathToUtf8(path));
    std::error_code ec;
    // This size becomes the Reader's budget, so it decides where the tensor loop ends.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        throw ModelError("Impossibile leggere il modello: " + pathToUtf8(path));
    return readModelFile(in, size);
}

// Counts and shapes are written as stored, so melFilters must hold melCount x melBins values and
// each tensor's data must match its type and dimensions; otherwise a reader loses its place in the
// fields that follow.
void writeModelFile(const ModelFile& model, std::ostream& out)
{
    putI32(out, static_cast<std::int32_t>(kGgmlMagic));
    const Hyperparameters& hp = model.hp;
    for (std::int32_t v : {hp.nVocab, hp.nAudioCtx, hp.nAudioState, hp.nAudioHead, hp.nAudioLayer, hp.nTextCtx,
                           hp.nTextState, hp.nTextHead, hp.nTextLayer, hp.nMels, hp.ftype})
        putI32(out, v);
    putI32(out, model.melCount);
    putI32(out, model.melBins);
    out.write(reinterpret_cast<const char*>(model.melFilters.data()),
              static_cast<std::streamsize>(model.melFilters.size() * sizeof(float)));
    putI32(out, static_cast<std::int32_t>(model.vocab.size()));
    for (const std::string& token : model.vocab) {
        putI32(out, static_cast<std::int32_t>(token.size()));
        out.write(token.data(), static_cast<std::streamsize>(token.size()));
    }
    for (const Tensor& t : model.tensors) {
        putI32(out, t.dims);
        putI32(out, static_cast<std::int32_t>(t.name.size()));
        putI32(out, static_cast<std::int32_t>(t.type));
        for (int d = 0; d < t.dims; ++d)
            putI32(out, static_cast<std::int32_t>(t.ne[static_cast<std::size_t>(d)]));
        out.write(t.name.data(), static_cast<std::streamsize>(t.name.size()));
        out.write(reinterpret_cast<const char*>(t.data.data()), static_cast<std::streamsize>(t.data.size()));
    }
    // Stream errors are sticky, so one test after the last write covers the earlier ones.
    if (!out)
        throw ModelError("Impossibile scrivere il modello");
}

void writeModelFile(const ModelFile& model, const std::filesystem::path& path)
{
    // Opening with trunc empties an existing file before anything is written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw ModelError("Impossibile scrivere il modello: " + pathToUtf8(path));
    writeModelFile(model, out);
    // Flushing forces buffered bytes out while an error can still be reported; the destructor
    // would swallow it.
    out.flush();
    if (!out)
        throw ModelError("Impossibile scrivere il modello: " + pathToUtf8(path));
}

} // namespace nomeva::whisper
