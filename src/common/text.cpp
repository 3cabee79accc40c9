/*
 * Small text helpers that look at single bytes, with white space limited to six ASCII characters,
 * so trimming never cuts into a multi-byte UTF-8 character.
 */
#include "common/text.h"

#include <algorithm>
#include <cctype>

namespace nomeva {

namespace {
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
} // namespace

bool isBlank(std::string_view text)
{
    for (const char c : text)
        if (!isSpace(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string trim(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && isSpace(static_cast<unsigned char>(text[b])))
        ++b;
    // Stopping at b makes text of white space alone come out empty.
    while (e > b && isSpace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, hence the unsigned cast.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool listContains(const std::vector<std::string>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string countNoun(long long n, std::string_view one, std::string_view many)
{
    // -1 takes the singular too, while 0 takes the plural.
    return std::to_string(n) + " " + std::string(n == 1 || n == -1 ? one : many);
}

} // namespace nomeva
