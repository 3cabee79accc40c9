/*
 * Converts paths to and from UTF-8 and works out the program's per-user folders. The build picks
 * one UserFolders class under the alias PlatformFolders; it supplies a base folder, and appFolder
 * adds kAppIdentifier or falls back on a temporary place. The program's own folder is only named
 * here, not created.
 */
#include "common/paths.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace nomeva {

std::filesystem::path pathFromUtf8(std::string_view text)
{
    // The char8_t string tells the library that the bytes are UTF-8, whatever the code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string pathToUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

#ifdef _WIN32
std::optional<std::filesystem::path> knownFolder(const KNOWNFOLDERID& id)
{
    PWSTR wide = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &wide);
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(result) && wide && *wide)
        folder = std::filesystem::path(wide);
    // The buffer must be released even when the call failed, and a null pointer is accepted.
    // folder holds its own copy by now.
    CoTaskMemFree(wide);
    return folder;
}

class KnownFolders final : public UserFolders {
public:
    std::optional<std::filesystem::path> dataHome() const override { return knownFolder(FOLDERID_LocalAppData); }
    std::optional<std::filesystem::path> configHome() const override { return knownFolder(FOLDERID_RoamingAppData); }
};
using PlatformFolders = KnownFolders;
#else
std::optional<std::filesystem::path> xdgFolder(const char* variable, const char* underHome)
{
    // A variable that is set but empty counts as unset. With HOME=/home/u alone, the data folder's
    // base is /home/u/.local/share.
    if (const char* value = std::getenv(variable); value && *value)
        return pathFromUtf8(value);
    if (const char* home = std::getenv("HOME"); home && *home)
        return pathFromUtf8(home) / underHome;
    return std::nullopt;
}

class XdgFolders final : public UserFolders {
public:
    std::optional<std::filesystem::path> dataHome() const override { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
    std::optional<std::filesystem::path> configHome() const override { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
};
using PlatformFolders = XdgFolders;
#endif

std::filesystem::path appFolder(const std::optional<std::filesystem::path>& base, const char* fallback)
{
    if (base)
        return *base / kAppIdentifier;
    std::error_code ec;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    // The fallback part keeps data and configuration apart under the shared temporary folder. If
    // even that folder cannot be found, the path starts at the current directory.
    return (ec ? std::filesystem::path(".") : temporary) / fallback / kAppIdentifier;
}

} // namespace

const UserFolders& platformUserFolders()
{
    static const PlatformFolders folders;
    return folders;
}

std::filesystem::path defaultDataDir(const UserFolders& folders)
{
    return appFolder(folders.dataHome(), ".local/share");
}

std::filesystem::path defaultConfigDir(const UserFolders& folders)
{
    return appFolder(folders.configHome(), ".config");
}

} // namespace nomeva
