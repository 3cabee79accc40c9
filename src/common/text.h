#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nomeva {

// Empty or white space only.
bool isBlank(std::string_view text);
std::string trim(std::string_view text);
std::string toLowerAscii(std::string_view text);
bool listContains(const std::vector<std::string>& list, std::string_view value);
// A count as people read it, the noun agreeing with the number: "1 giorno", "3 giorni".
std::string countNoun(long long n, std::string_view one, std::string_view many);

} // namespace nomeva
