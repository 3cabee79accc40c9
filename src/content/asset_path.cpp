/*
 * Puts a dot before a path with a leading slash: "/images/a.jpg" becomes "./images/a.jpg".
 */
#include "content/asset_path.h"

namespace nomeva {

std::string resolveAssetPath(std::string_view path)
{
    if (path.starts_with("./"))
        return std::string(path);
    if (path.starts_with("/"))
        return "." + std::string(path);
    return std::string(path);
}

} // namespace nomeva
