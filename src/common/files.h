#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace nomeva {

enum class Replace { Yes, No };

// Writes the bytes to a fresh temporary file beside path, syncs it, moves it into place and
// syncs the folder, so path holds either the whole new content or what it held before. With
// Replace::No an existing path is left alone and the result is std::errc::file_exists.
// Nothing of the temporary file is left behind on failure.
std::error_code writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, Replace replace,
                                    mode_t mode = 0600);

// The last step of the same protocol for a temporary file written by other means (a download,
// a converted model): syncs it, moves it over path (replacing what is there) and syncs the
// folder. On failure the temporary file stays for the caller to remove.
std::error_code commitFile(const std::filesystem::path& temporary, const std::filesystem::path& path);

// std::fopen for a path, wide on Windows so names outside the ANSI code page open.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

} // namespace nomeva
