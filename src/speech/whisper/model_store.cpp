#include "speech/whisper/model_store.h"

#include <random>

namespace nomeva::whisper {

namespace {

constexpr const char* kPartialMarker = ".scaricamento-";

// Leftovers of transfers that a crash or a power cut interrupted; never loaded, only removed.
void removeLeftovers(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().find(kPartialMarker) != std::string::npos) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
}

} // namespace

ModelStore::ModelStore(std::filesystem::path dataDir, ModelSource source, QuantizeOptions quantization)
    : folder_(std::move(dataDir) / "models"), source_(std::move(source)), quantization_(quantization)
{
}

std::filesystem::path ModelStore::modelPath() const
{
    const std::string stem = std::filesystem::path(source_.fileName).stem().string();
    const std::string embedding = quantization_.embedding == quantization_.type
                                      ? ""
                                      : "-emb-" + std::string(tensorTypeName(quantization_.embedding));
    return folder_ / (stem + "-" + std::string(tensorTypeName(quantization_.type)) + embedding + ".bin");
}

bool ModelStore::cached() const
{
    std::error_code ec;
    return std::filesystem::is_regular_file(modelPath(), ec);
}

std::filesystem::path ModelStore::prepare(const ModelProgress& progress)
{
    const std::filesystem::path target = modelPath();
    if (cached())
        return target;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec)
        throw DownloadError("Impossibile creare la cartella dei modelli: " + folder_.string());
    removeLeftovers(folder_);

    std::random_device device;
    const std::string suffix = std::to_string(device());
    const std::filesystem::path download = folder_ / (source_.fileName + kPartialMarker + "sorgente-" + suffix);
    DownloadRequest request;
    request.url = source_.url;
    request.destination = download;
    request.maxBytes = source_.maxBytes;
    request.sha1 = source_.sha1;
    request.policy = source_.policy;
    request.progress = [&](std::uint64_t received, std::uint64_t total) {
        if (progress && total > 0)
            progress(source_.fileName, 100.0 * static_cast<double>(received) / static_cast<double>(total));
    };
    downloadFile(request);

    // Quantise into another temporary name and rename, so the cache holds a whole file or none.
    const std::filesystem::path partial = folder_ / (target.filename().string() + kPartialMarker + suffix);
    try {
        quantizeModelFile(download, partial, quantization_);
    } catch (...) {
        std::filesystem::remove(download, ec);
        std::filesystem::remove(partial, ec);
        throw;
    }
    std::filesystem::remove(download, ec);
    std::filesystem::rename(partial, target, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        throw DownloadError("Impossibile salvare il modello: " + target.string());
    }
    if (progress)
        progress(target.filename().string(), 100.0);
    return target;
}

} // namespace nomeva::whisper
