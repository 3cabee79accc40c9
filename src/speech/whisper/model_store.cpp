#include "speech/whisper/model_store.h"

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <chrono>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "common/files.h"
#include "common/paths.h"

namespace nomeva::whisper {

namespace {

constexpr const char* kPartialMarker = ".scaricamento-";

// Leftovers of transfers that a crash or a power cut interrupted; never loaded, only removed.
// Call only under the folder lock: another process's transfer in progress looks the same.
void removeLeftovers(const std::filesystem::path& folder)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (pathToUtf8(it->path().filename()).find(kPartialMarker) != std::string::npos) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
}

[[noreturn]] void cannotUseFolder(const std::filesystem::path& folder)
{
    throw DownloadError("Impossibile usare la cartella dei modelli: " + pathToUtf8(folder));
}

#ifdef _WIN32
// Only one process prepares the model at a time: a named mutex for the folder (Windows cannot
// lock a folder, and a lock file would be one more file in it). The system releases it if
// the owner dies; waiting gives up when a stop is requested.
class FolderLock {
public:
    FolderLock(const std::filesystem::path& folder, const std::stop_token& stop)
    {
        std::error_code ec;
        std::wstring key = std::filesystem::absolute(folder, ec).lexically_normal().wstring();
        CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a: the same name in every process
        for (const wchar_t c : key)
            hash = (hash ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
        wchar_t name[64];
        std::swprintf(name, 64, L"Local\\nomeva-modelli-%016llx", static_cast<unsigned long long>(hash));
        mutex_ = CreateMutexW(nullptr, FALSE, name);
        if (!mutex_)
            cannotUseFolder(folder);
        for (;;) {
            const DWORD result = WaitForSingleObject(mutex_, 100);
            if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
                return;
            if (result != WAIT_TIMEOUT) {
                CloseHandle(mutex_);
                cannotUseFolder(folder);
            }
            if (stop.stop_requested()) {
                CloseHandle(mutex_);
                throw DownloadError("Preparazione del modello annullata");
            }
        }
    }
    ~FolderLock()
    {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    HANDLE mutex_ = nullptr;
};
#else
// Only one process prepares the model at a time. The lock is on the folder itself, so it adds
// no file of its own; waiting gives up when a stop is requested.
class FolderLock {
public:
    FolderLock(const std::filesystem::path& folder, const std::stop_token& stop)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0)
            cannotUseFolder(folder);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                ::close(fd_);
                cannotUseFolder(folder);
            }
            if (stop.stop_requested()) {
                ::close(fd_);
                throw DownloadError("Preparazione del modello annullata");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~FolderLock() { ::close(fd_); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};
#endif

} // namespace

ModelStore::ModelStore(std::filesystem::path dataDir, ModelSource source, QuantizeOptions quantization)
    : folder_(std::move(dataDir) / "models"), source_(std::move(source)), quantization_(quantization)
{
}

std::filesystem::path ModelStore::modelPath() const
{
    const std::string stem = pathToUtf8(pathFromUtf8(source_.fileName).stem());
    const std::string embedding = quantization_.embedding == quantization_.type
                                      ? ""
                                      : "-emb-" + std::string(tensorTypeName(quantization_.embedding));
    return folder_ / pathFromUtf8(stem + "-" + std::string(tensorTypeName(quantization_.type)) + embedding + ".bin");
}

bool ModelStore::cached() const
{
    std::error_code ec;
    return std::filesystem::is_regular_file(modelPath(), ec);
}

std::filesystem::path ModelStore::prepare(const ModelProgress& progress, std::stop_token stop)
{
    const std::filesystem::path target = modelPath();
    if (cached())
        return target;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (ec)
        throw DownloadError("Impossibile creare la cartella dei modelli: " + pathToUtf8(folder_));
    const FolderLock lock(folder_, stop);
    // Another process may have filled the cache while this one waited.
    if (cached())
        return target;
    // Under the lock nobody else is transferring, so every partial file is a leftover.
    removeLeftovers(folder_);

    std::random_device device;
    const std::string suffix = std::to_string(device());
    const std::filesystem::path download = folder_ / pathFromUtf8(source_.fileName + kPartialMarker + "sorgente-" + suffix);
    DownloadRequest request;
    request.url = source_.url;
    request.destination = download;
    request.maxBytes = source_.maxBytes;
    request.sha1 = source_.sha1;
    request.policy = source_.policy;
    request.stop = stop;
    request.progress = [&](std::uint64_t received, std::uint64_t total) {
        if (progress && total > 0)
            progress(source_.fileName, 100.0 * static_cast<double>(received) / static_cast<double>(total));
    };
    downloadFile(request);

    // Quantise into another temporary name and rename, so the cache holds a whole file or none.
    const std::filesystem::path partial = folder_ / pathFromUtf8(pathToUtf8(target.filename()) + kPartialMarker + suffix);
    try {
        quantizeModelFile(download, partial, quantization_);
    } catch (...) {
        std::filesystem::remove(download, ec);
        std::filesystem::remove(partial, ec);
        throw;
    }
    std::filesystem::remove(download, ec);
    ec = commitFile(partial, target);
    if (ec) {
        std::filesystem::remove(partial, ec);
        throw DownloadError("Impossibile salvare il modello: " + pathToUtf8(target));
    }
    if (progress)
        progress(pathToUtf8(target.filename()), 100.0);
    return target;
}

} // namespace nomeva::whisper
