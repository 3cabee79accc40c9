#pragma once

#include <string>

namespace nomeva {

// Nearest integer, halves upwards (-2.5 -> -2).
double roundHalfUp(double x);
// Rounded to a number of decimals, halves upwards.
double roundTo(double x, int decimals);
// Shortest decimal text: 3 not 3.0, 2.5 not 2.50.
std::string formatNumber(double x);

} // namespace nomeva
