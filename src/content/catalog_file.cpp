/*
 * Loads an asset and parses it as JSON; the type of `empty` doubles as the top-level type it
 * requires.
 */
#include "content/catalog_file.h"

#include "common/assets.h"

namespace nomeva::detail {

Json loadCatalogFile(std::string_view path, Json empty)
{
    const auto asset = loadAsset(path);
    if (!asset)
        return empty;
    auto parsed = parseJson(asset->bytes);
    if (!parsed || parsed->type() != empty.type())
        return empty;
    return std::move(*parsed);
}

} // namespace nomeva::detail
