#pragma once

#include <string>
#include <string_view>

namespace nomeva {

// Unicode-aware case mapping of UTF-8 text (accented capitals included: "è" -> "È").
// Invalid bytes are kept as they are.
std::string toUpperText(std::string_view text);
std::string toLowerText(std::string_view text);

// The first code point of the text, in upper case; empty for an empty text.
std::string firstCharacterUpper(std::string_view text);

} // namespace nomeva
