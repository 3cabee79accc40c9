// Packs the application's content into one blob that is linked into the programs.
// Layout (little-endian): "NMVPACK1", u32 count, then per entry:
// u32 path length, path bytes, u8 compressed, u32 stored size, u32 raw size, stored bytes.
#include <brotli/encode.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path)
{
    // Binary mode keeps line endings and other bytes exactly as they are on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 is written as 04
// 03 02 01.
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

bool endsWith(const std::string& s, const std::string& suffix)
{
    // The length test must come first, because the unsigned subtraction would wrap around for a
    // string shorter than the suffix.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Pictures are already compressed; only text is worth Brotli.
bool worthCompressing(const std::string& path)
{
    return !(endsWith(path, ".jpg") || endsWith(path, ".png") || endsWith(path, ".jpeg"));
}

std::string compress(const std::string& raw)
{
    std::string out(BrotliEncoderMaxCompressedSize(raw.size()), '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
    // resize below uses to cut off the unused tail.
    size_t size = out.size();
    if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                               reinterpret_cast<const uint8_t*>(raw.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli failed");
    out.resize(size);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Wrong usage exits with 2, a failure while packing with 1, so a build script can tell them
    // apart.
    if (argc != 4) {
        std::cerr << "usage: nomeva-pack ROOT LIST OUT\n";
        return 2;
    }
    try {
        const std::string root = argv[1];
        std::ifstream list(argv[2]);
        std::vector<std::string> paths;
        for (std::string line; std::getline(list, line);)
            if (!line.empty())
                paths.push_back(line);
        // The blob is assembled in memory and the output opened only afterwards, so an unreadable
        // input or a Brotli failure leaves an existing output file untouched.
        std::string out = "NMVPACK1";
        putU32(out, static_cast<std::uint32_t>(paths.size()));
        for (const auto& path : paths) {
            // Root is used only for reading; the entry keeps the path as it was listed.
            const std::string raw = readFile(root + "/" + path);
            const bool packed = worthCompressing(path);
            // For pictures the stored bytes are the raw ones, so the flag is 0 and both sizes are
            // equal.
            const std::string stored = packed ? compress(raw) : raw;
            putU32(out, static_cast<std::uint32_t>(path.size()));
            out += path;
            out.push_back(packed ? 1 : 0);
            // A reader must advance by this size, not the raw one, to find the next entry.
            putU32(out, static_cast<std::uint32_t>(stored.size()));
            putU32(out, static_cast<std::uint32_t>(raw.size()));
            out += stored;
        }
        std::ofstream o(argv[3], std::ios::binary | std::ios::trunc);
        o.write(out.data(), static_cast<std::streamsize>(out.size()));
        // A failed open also leaves the stream in a failed state, so this check covers it as well.
        if (!o)
            throw std::runtime_error("cannot write output");
    } catch (const std::exception& e) {
        std::cerr << "nomeva-pack: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
