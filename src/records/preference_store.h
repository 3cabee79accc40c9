#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nomeva {

// The tiny text store read before the first screen is drawn (the colour theme lives here).
// Entries keep their insertion order; each change rewrites the file atomically.
class PreferenceStore {
public:
    // An empty path keeps the entries in memory only.
    explicit PreferenceStore(std::filesystem::path file = {});

    std::optional<std::string> get(std::string_view key) const;
    void set(std::string_view key, std::string_view value);
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    void save() const;

    std::filesystem::path file_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

inline constexpr const char* kPreferencesFileName = "preferences.json";

} // namespace nomeva
