#pragma once

#include <string>
#include <string_view>

namespace nomeva {

// Lower case, accents dropped, punctuation turned to blanks, blanks collapsed and trimmed:
// "L'Acqua" -> "l acqua", "Caffè!" -> "caffe".
std::string normalizeAnswer(std::string_view text);

} // namespace nomeva
