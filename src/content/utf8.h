#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nomeva {

// One step through UTF-8 text: the code point at a position and the bytes it takes. A byte that
// starts no valid sequence is a step of its own, not valid, with the byte as its value.
struct Utf8Step {
    char32_t value = 0;
    std::size_t length = 1;
    bool valid = false;
};

Utf8Step decodeUtf8(std::string_view text, std::size_t pos);

// Calls each(step) for the steps of the text in order, until it returns false.
template <typename Each>
void forEachCodePoint(std::string_view text, Each each)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decodeUtf8(text, pos);
        if (!each(step))
            return;
        pos += step.length;
    }
}

// Appends the UTF-8 bytes of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace nomeva
