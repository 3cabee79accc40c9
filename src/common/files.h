#pragma once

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

} // namespace nomeva
