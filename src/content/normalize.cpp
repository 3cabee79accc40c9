#include "content/normalize.h"

#include "content/utf8.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace nomeva {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

bool isAsciiWordChar(utf8proc_int32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

std::string normalizeAnswer(std::string_view text)
{
    // Lower case first, then decompose: the marks of the decomposition are dropped below.
    std::string lowered;
    lowered.reserve(text.size());
    forEachCodePoint(text, [&](const Utf8Step& step) {
        // An invalid byte cannot be a letter, so it becomes a blank.
        if (step.valid)
            appendUtf8(lowered, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(step.value))));
        else
            lowered.push_back(' ');
        return true;
    });

    utf8proc_uint8_t* decomposed = nullptr;
    const auto dlen = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(lowered.c_str()), 0, &decomposed,
                                   static_cast<utf8proc_option_t>(UTF8PROC_NULLTERM | UTF8PROC_DECOMPOSE));
    std::unique_ptr<utf8proc_uint8_t, FreeDeleter> holder(decomposed);
    if (dlen < 0)
        return {};

    std::string result;
    result.reserve(static_cast<std::size_t>(dlen));
    bool pendingBlank = false;
    utf8proc_ssize_t i = 0;
    while (i < dlen) {
        utf8proc_int32_t c = 0;
        const auto n = utf8proc_iterate(decomposed + i, dlen - i, &c);
        if (n <= 0)
            break;
        i += n;
        if (c >= 0x300 && c <= 0x36f)
            continue;
        if (isAsciiWordChar(c)) {
            if (pendingBlank && !result.empty())
                result.push_back(' ');
            pendingBlank = false;
            result.push_back(static_cast<char>(c));
        } else {
            // Punctuation and white space alike become one separating blank.
            pendingBlank = true;
        }
    }
    return result;
}

} // namespace nomeva
