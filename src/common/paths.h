#pragma once

#include <filesystem>

namespace nomeva {

inline constexpr const char* kAppIdentifier = "it.nomeva.app";

// The per-user data folder ($XDG_DATA_HOME or ~/.local/share, then "it.nomeva.app").
std::filesystem::path defaultDataDir();
// The per-user configuration folder ($XDG_CONFIG_HOME or ~/.config, then "it.nomeva.app").
std::filesystem::path defaultConfigDir();

} // namespace nomeva
