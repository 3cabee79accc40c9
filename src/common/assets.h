#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nomeva {

// A file of the content shipped inside the program (everything under data/).
struct Asset {
    std::string bytes;
    std::string contentType;
};

// Looks a content file up by path. Accepts "images/x.jpg", "./images/x.jpg", "/images/x.jpg"
// and "data/catalog/x.json" alike. Returns nothing for unknown paths.
std::optional<Asset> loadAsset(std::string_view path);

// Whether a path names shipped content, without decompressing it.
bool hasAsset(std::string_view path);

std::string contentTypeForPath(std::string_view path);

} // namespace nomeva
