/*
 * Changes the case of UTF-8 text one code point at a time, with one shared walk that takes the
 * utf8proc mapping as a parameter. One code point maps to exactly one, so no letter expands into
 * several.
 */
#include "content/text_case.h"

#include "content/utf8.h"

#include <utf8proc.h>

namespace nomeva {

namespace {

template <typename Map>
std::string mapCodePoints(std::string_view text, Map map, bool firstOnly)
{
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](const Utf8Step& step) {
        if (step.valid)
            appendUtf8(out, static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(step.value))));
        else
            out.push_back(static_cast<char>(step.value));
        // Returning false ends the walk after one step, so "èa" gives "È".
        return !firstOnly;
    });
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
