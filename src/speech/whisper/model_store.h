#pragma once

#include "speech/whisper/download.h"
#include "speech/whisper/quantizer.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace nomeva::whisper {

// Where the model comes from. Defaults: the public hub's multilingual tiny model in the ggml
// format (f16), which the application quantises once and keeps.
struct ModelSource {
    std::string url = "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-tiny.bin";
    std::string fileName = "ggml-tiny.bin";
    std::string sha1 = "bd577a113a864445d4c299885e0cb97d4ba92b5f";
    std::uint64_t maxBytes = 100ull << 20; // the file is 75 MiB
    DownloadPolicy policy;
};

// A progress report: the file being fetched and its percentage (0-100).
using ModelProgress = std::function<void(const std::string& file, double percent)>;

// The cached model in the data folder, fetched and quantised on first use.
class ModelStore {
public:
    explicit ModelStore(std::filesystem::path dataDir, ModelSource source = {},
                        QuantizeOptions quantization = applicationQuantization());

    // The file the application loads.
    std::filesystem::path modelPath() const;
    bool cached() const;

    // The path of a usable model: the cached file, or a fresh download quantised into the cache.
    // Processes sharing the folder prepare one at a time; the later ones find the cache filled.
    // A stop request cancels the wait or the download. Throws DownloadError or ModelError;
    // never leaves a partial file where it would be loaded.
    std::filesystem::path prepare(const ModelProgress& progress = {}, std::stop_token stop = {});

private:
    std::filesystem::path folder_;
    ModelSource source_;
    QuantizeOptions quantization_;
};

} // namespace nomeva::whisper
