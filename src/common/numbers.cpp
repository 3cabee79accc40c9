#include "common/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nomeva {

double roundHalfUp(double x)
{
    return std::floor(x + 0.5);
}

double roundTo(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // The tiny nudge keeps 1.005-style binary representations from rounding down.
    return std::floor(x * scale + 0.5 + 1e-9) / scale;
}

std::string formatNumber(double x)
{
    if (std::isnan(x) || std::isinf(x))
        return "null";
    if (x == std::floor(x) && std::fabs(x) < 9.007199254740992e15)
        return std::to_string(static_cast<long long>(x));
    char buf[40];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, x);
        if (std::strtod(buf, nullptr) == x)
            break;
    }
    return buf;
}

} // namespace nomeva
