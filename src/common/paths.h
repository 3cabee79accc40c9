#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nomeva {

inline constexpr const char* kAppIdentifier = "it.nomeva.app";

// Paths meet text (arguments, messages, JSON, SQLite) only through these two: on Windows a
// path made from a std::string reads it in the ANSI code page, and native paths are wide.
std::filesystem::path pathFromUtf8(std::string_view text);
std::string pathToUtf8(const std::filesystem::path& path);

// Where the platform keeps per-user files: XDG on Linux, the known folders on Windows.
// Nothing when the platform cannot tell.
class UserFolders {
public:
    virtual ~UserFolders() = default;
    virtual std::optional<std::filesystem::path> dataHome() const = 0;
    virtual std::optional<std::filesystem::path> configHome() const = 0;
};

const UserFolders& platformUserFolders();

// The per-user data folder (on Linux $XDG_DATA_HOME or ~/.local/share, on Windows the local
// application data folder), then "it.nomeva.app"; the temporary folder when there is none.
std::filesystem::path defaultDataDir(const UserFolders& folders = platformUserFolders());
// The per-user configuration folder (on Linux $XDG_CONFIG_HOME or ~/.config, on Windows the
// roaming application data folder), then "it.nomeva.app".
std::filesystem::path defaultConfigDir(const UserFolders& folders = platformUserFolders());

} // namespace nomeva
