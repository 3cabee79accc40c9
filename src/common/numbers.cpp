/*
 * Rounds and prints doubles by their decimal digits. roundTo prints the value in scientific form,
 * gathers the digits into an integer and rounds that with integer arithmetic; roundHalfUp is its
 * case without decimals. formatNumber looks for the shortest text that reads back as the same
 * double.
 */
#include "common/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nomeva {

namespace {

constexpr int kSignificantDigits = 15;

long long pow10(int n)
{
    long long p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

double roundTo(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    if (decimals < 0)
        decimals = 0;
    if (decimals > 9)
        decimals = 9;
    if (x == std::floor(x))
        return x;

    // x = mantissa x 10^(exponent - 14), the mantissa carrying fifteen significant digits.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*e", kSignificantDigits - 1, x);
    long long mantissa = 0;
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    for (; *p != '\0' && *p != 'e' && *p != 'E'; ++p)
        if (*p >= '0' && *p <= '9')
            mantissa = mantissa * 10 + (*p - '0');
    const int exponent = (*p == 'e' || *p == 'E') ? static_cast<int>(std::strtol(p + 1, nullptr, 10)) : 0;
    if (negative)
        mantissa = -mantissa;

    // When negative, -shift is how many mantissa digits to drop. For 1.945 at two decimals it is 0
    // - 14 + 2 = -12: q is 194, r is exactly half the unit, so scaled becomes 195 and the result
    // 1.95.
    const int shift = exponent - (kSignificantDigits - 1) + decimals;
    long long scaled = 0;
    if (shift >= 0) {
        // strtod reads the fifteen printed digits, so later ones are dropped here too.
        return std::strtod(buf, nullptr); // no digit beyond the wanted decimals
    } else if (-shift > 18) {
        scaled = 0; // far below the last kept decimal
    } else {
        const long long unit = pow10(-shift);
        long long q = mantissa / unit;
        long long r = mantissa % unit;
        if (r < 0) { // floor division, so halves of negatives also go upwards
            r += unit;
            --q;
        }
        scaled = (2 * r >= unit) ? q + 1 : q;
    }
    return static_cast<double>(scaled) / static_cast<double>(pow10(decimals));
}

double roundHalfUp(double x)
{
    return roundTo(x, 0);
}

long long accuracyPercent(long long correct, long long total)
{
    // Adding total before dividing by twice the total rounds the half up: 1 of 8 gives 208 / 16 =
    // 13, from 12.5.
    return total > 0 ? (200 * correct + total) / (2 * total) : 0;
}

std::string formatNumber(double x)
{
    if (std::isnan(x) || std::isinf(x))
        return "null";
    if (x == std::floor(x) && std::fabs(x) < 9.007199254740992e15)
        return std::to_string(static_cast<long long>(x));
    char buf[40];
    // Seventeen significant digits identify any double, so the last pass always fits; 0.1 already
    // stops at one.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, x);
        if (std::strtod(buf, nullptr) == x)
            break;
    }
    return buf;
}

std::string formatNumberIt(double x)
{
    std::string text = formatNumber(x);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

} // namespace nomeva
