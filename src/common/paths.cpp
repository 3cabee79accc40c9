#include "common/paths.h"

#include <cstdlib>

namespace nomeva {

namespace {
std::filesystem::path xdgFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && *value)
        return std::filesystem::path(value) / kAppIdentifier;
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
    return base / fallback / kAppIdentifier;
}
} // namespace

std::filesystem::path defaultDataDir()
{
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path defaultConfigDir()
{
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

} // namespace nomeva
