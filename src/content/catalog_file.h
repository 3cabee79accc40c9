#pragma once

#include "common/json.h"

#include <string_view>

namespace nomeva::detail {

// Parses an authored catalogue file shipped under data/. A missing or broken file gives
// `empty` instead, so a lookup never fails; the catalogue tests guard the real files.
Json loadCatalogFile(std::string_view path, Json empty);

} // namespace nomeva::detail
