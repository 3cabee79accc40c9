/*
 * Serves content files from a pack linked into the program. The first lookup walks the pack and
 * builds an index by path, which later calls share. Both hasAsset and loadAsset go through
 * findEntry, which tries the accepted spellings of a path; loadAsset then copies the bytes or
 * decompresses them with Brotli into a string the caller owns.
 */
#include "common/assets.h"

#include <brotli/decode.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>

extern "C" {
extern const unsigned char nomeva_assets_pack_begin[];
extern const unsigned char nomeva_assets_pack_end[];
}

namespace nomeva {
namespace {

// storedSize counts the bytes in the pack, rawSize those after decompression.
struct Entry {
    const unsigned char* data;
    std::uint32_t storedSize;
    std::uint32_t rawSize;
    bool compressed;
};

// Little-endian, assembled byte by byte because fields after a path of arbitrary length may be
// unaligned. The bytes 01 02 00 00 give 513.
std::uint32_t readU32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Index built once; the pack is immutable and linked in, so entries point into it.
const std::map<std::string, Entry, std::less<>>& packIndex()
{
    static const auto index = [] {
        std::map<std::string, Entry, std::less<>> result;
        const unsigned char* p = nomeva_assets_pack_begin;
        const unsigned char* end = nomeva_assets_pack_end;
        // The header is eight bytes of signature and four of count. If it does not match, the
        // index stays empty and every lookup finds nothing.
        if (end - p < 12 || std::memcmp(p, "NMVPACK1", 8) != 0)
            return result;
        const std::uint32_t count = readU32(p + 8);
        p += 12;
        for (std::uint32_t i = 0; i < count && end - p >= 4; ++i) {
            const std::uint32_t pathLen = readU32(p);
            p += 4;
            if (static_cast<std::size_t>(end - p) < pathLen + 9u)
                break;
            std::string path(reinterpret_cast<const char*>(p), pathLen);
            p += pathLen;
            // Nine bytes follow the path: a compression flag, then the stored and raw sizes of
            // four bytes each.
            Entry e{nullptr, 0, 0, *p != 0};
            e.storedSize = readU32(p + 1);
            e.rawSize = readU32(p + 5);
            p += 9;
            // A cut-off entry ends the walk; the entries before it stay usable.
            if (static_cast<std::size_t>(end - p) < e.storedSize)
                break;
            e.data = p;
            p += e.storedSize;
            result.emplace(std::move(path), e);
        }
        return result;
    }();
    return index;
}

const Entry* findEntry(std::string_view path)
{
    if (path.starts_with("./"))
        path.remove_prefix(2);
    while (path.starts_with("/"))
        path.remove_prefix(1);
    const auto& index = packIndex();
    if (auto it = index.find(path); it != index.end())
        return &it->second;
    // The full path is tried first, so "data/catalog/x.json" falls back to "catalog/x.json" only
    // when the pack lacks the longer name.
    if (path.starts_with("data/")) {
        path.remove_prefix(5);
        if (auto it = index.find(path); it != index.end())
            return &it->second;
    }
    return nullptr;
}

} // namespace

std::string contentTypeForPath(std::string_view path)
{
    // The comparison is case-sensitive: "a.JPG", like a name without a dot, gets the general
    // binary type.
    const auto dot = path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    if (ext == "json")
        return "application/json";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "png")
        return "image/png";
    if (ext == "svg")
        return "image/svg+xml";
    if (ext == "txt" || ext == "md")
        return "text/plain; charset=utf-8";
    if (ext == "html")
        return "text/html; charset=utf-8";
    return "application/octet-stream";
}

bool hasAsset(std::string_view path)
{
    return findEntry(path) != nullptr;
}

std::optional<Asset> loadAsset(std::string_view path)
{
    const Entry* e = findEntry(path);
    if (!e)
        return std::nullopt;
    Asset asset;
    asset.contentType = contentTypeForPath(path);
    if (!e->compressed) {
        asset.bytes.assign(reinterpret_cast<const char*>(e->data), e->storedSize);
        return asset;
    }
    asset.bytes.resize(e->rawSize);
    // Goes in as the buffer's capacity and comes back as the number of bytes written, which must
    // equal the recorded size.
    size_t decodedSize = e->rawSize;
    const auto rc = BrotliDecoderDecompress(e->storedSize, e->data, &decodedSize,
                                            reinterpret_cast<uint8_t*>(asset.bytes.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != e->rawSize)
        return std::nullopt;
    return asset;
}

} // namespace nomeva
