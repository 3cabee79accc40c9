#pragma once

#include <string>

namespace nomeva {

// Rounding works on the decimal value a number stands for, not on its binary neighbour:
// 1.945 is stored as 1.94499999..., yet rounds to 1.95. The value is first read at fifteen
// significant digits, which a double always holds, so a sum that lands a few units of the
// last binary place below a half still rounds up. Halves go upwards (-2.5 -> -2). Non-finite values pass through.
double roundHalfUp(double x);
// Rounded to a number of decimals (0 to 9), halves upwards.
double roundTo(double x, int decimals);
// The share of correct answers as a whole percentage, halves upwards; 0 without answers.
// Worked in whole numbers, so that no binary fraction can make a half fall short.
long long accuracyPercent(long long correct, long long total);
// Shortest decimal text: 3 not 3.0, 2.5 not 2.50.
std::string formatNumber(double x);
// The same for people to read: Italian decimal comma ("0,3", "1,5"). Files and JSON keep
// formatNumber's point.
std::string formatNumberIt(double x);

} // namespace nomeva
