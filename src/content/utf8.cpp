/*
 * Decodes and encodes single code points with utf8proc. A decoding step is at least one byte long,
 * so forEachCodePoint reaches the end of malformed text too.
 */
#include "content/utf8.h"

#include <utf8proc.h>

namespace nomeva {

// Needs pos below text.size(), since the fallback reads text[pos].
Utf8Step decodeUtf8(std::string_view text, std::size_t pos)
{
    utf8proc_int32_t c = 0;
    const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                    static_cast<utf8proc_ssize_t>(text.size() - pos), &c);
    if (n <= 0)
        return {static_cast<unsigned char>(text[pos]), 1, false};
    return {static_cast<char32_t>(c), static_cast<std::size_t>(n), true};
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    utf8proc_uint8_t buffer[4];
    // A value above 0x10FFFF gives length 0 and appends nothing.
    const auto len = utf8proc_encode_char(static_cast<utf8proc_int32_t>(codePoint), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(len));
}

} // namespace nomeva
