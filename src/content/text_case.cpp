#include "content/text_case.h"

#include <utf8proc.h>

namespace nomeva {

namespace {

template <typename Map>
std::string mapCodePoints(std::string_view text, Map map, bool firstOnly)
{
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t pos = 0;
    while (pos < size) {
        utf8proc_int32_t c = 0;
        const auto n = utf8proc_iterate(bytes + pos, size - pos, &c);
        if (n <= 0) {
            out.push_back(text[static_cast<std::size_t>(pos)]);
            ++pos;
        } else {
            utf8proc_uint8_t buffer[4];
            const auto len = utf8proc_encode_char(map(c), buffer);
            out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(len));
            pos += n;
        }
        if (firstOnly)
            break;
    }
    return out;
}

} // namespace

std::string toUpperText(std::string_view text)
{
    return mapCodePoints(text, utf8proc_toupper, false);
}

std::string toLowerText(std::string_view text)
{
    return mapCodePoints(text, utf8proc_tolower, false);
}

std::string firstCharacterUpper(std::string_view text)
{
    return mapCodePoints(text, utf8proc_toupper, true);
}

} // namespace nomeva
