#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace nomeva::whisper {

// Incremental SHA-1, from OpenSSL on Linux and from the system's BCrypt on Windows. Throws
// DownloadError when the platform cannot compute it.
class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void update(const void* data, std::size_t size);
    // Lower-case hexadecimal digest of everything given so far; call once.
    std::string finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace nomeva::whisper
