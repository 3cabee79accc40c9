#pragma once

#include <string>
#include <string_view>

namespace nomeva {

// A stored ("./images/...") or shipped ("/images/...") picture path made relative to the
// application's content; any other text is returned as it is.
std::string resolveAssetPath(std::string_view path);

} // namespace nomeva
