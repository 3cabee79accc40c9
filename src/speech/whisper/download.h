#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <stdexcept>
#include <string>

namespace nomeva::whisper {

// A download that failed; the message is Italian and says why.
class DownloadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which addresses may be fetched. The application accepts https only; tests that serve files
// from a loopback server relax this on purpose.
struct DownloadPolicy {
    bool allowPlainHttp = false;
};

struct DownloadRequest {
    std::string url;
    std::filesystem::path destination;
    std::uint64_t maxBytes = 0;  // refused beyond this size
    std::string sha1;            // expected SHA-1 of the whole file, hexadecimal
    // Bytes received so far and the announced total (0 when unknown).
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
    DownloadPolicy policy;
    long connectTimeoutSeconds = 30;
    long stallSeconds = 60; // give up when nothing arrives for this long
    std::stop_token stop;   // a stop request ends the transfer within about a second
};

// Fetches the file into a temporary file beside the destination, checks size and checksum, and
// only then renames it into place; on any failure nothing is left at the destination.
void downloadFile(const DownloadRequest& request);

// Hexadecimal SHA-1 of a file's contents.
std::string fileSha1(const std::filesystem::path& path);

// Whether the address is acceptable under the policy (scheme check only).
bool addressAllowed(const std::string& url, const DownloadPolicy& policy);

} // namespace nomeva::whisper
