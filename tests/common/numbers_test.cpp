/*
 * Pins how numbers are rounded and then written. Halves go up, towards positive infinity, and are
 * judged on the decimal a double stands for, not on its slightly different binary value. roundTo
 * works to a given number of decimals and roundHalfUp to whole numbers; formatNumber then writes a
 * point and formatNumberIt a comma.
 */
#include "common/numbers.h"
#include "common/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nomeva {
namespace {

struct RoundCase {
    double value;
    int decimals;
    double expected;
};

TEST(Rounding, HalvesGoUpOnTheDecimalValueTheNumberStandsFor)
{
    // The last value is 2^52 + 1, where neighbouring doubles are 1 apart. Adding 0.5 and taking
    // the floor would give 4503599627370498, so large whole values need to come back untouched.
    const RoundCase cases[] = {
        {1.945, 2, 1.95},   // stored as 1.94499999999999995...
        {63.5, 0, 64},
        {2.675, 2, 2.68},   // stored as 2.67499999999999982...
        {1.005, 2, 1.01},
        {0.285, 2, 0.29},
        {8.345, 2, 8.35},
        {1.15, 1, 1.2},
        {81.5, 0, 82},
        {0.1 + 0.2, 2, 0.3},
        {0.45 + 0.55 * 1.2, 2, 1.11},
        {1.6985, 2, 1.7},
        {1.944, 2, 1.94},
        {1.0049, 2, 1.0},
        {2.4999, 0, 2},
        {-2.5, 0, -2},      // halves upwards, also below zero
        {-2.51, 0, -3},
        {-1.945, 2, -1.94},
        {0.0, 2, 0.0},
        {1234567.125, 2, 1234567.13},
        {4503599627370497.0, 0, 4503599627370497.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundTo(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
}

TEST(Rounding, WholeRoundingMatchesTwoDecimalsOfPercentages)
{
    // correct / responses x 100 for the counts an accuracy figure is built from
    EXPECT_EQ(roundHalfUp(13.0 / 15.0 * 100.0), 87);
    EXPECT_EQ(roundHalfUp(8.0 / 15.0 * 100.0), 53);
    // 12.5 and 87.5 are exact in binary, so these two are true halves.
    EXPECT_EQ(roundHalfUp(1.0 / 8.0 * 100.0), 13); // 12.5
    EXPECT_EQ(roundHalfUp(7.0 / 8.0 * 100.0), 88); // 87.5
}

TEST(Rounding, NonFiniteValuesPassThrough)
{
    EXPECT_TRUE(std::isnan(roundTo(std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_EQ(roundHalfUp(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    // This value is finite but has no decimals left to round.
    EXPECT_EQ(roundTo(1e300, 2), 1e300);
}

TEST(Rounding, RoundedValuesPrintWithoutTrailingZeros)
{
    EXPECT_EQ(formatNumber(roundTo(1.945, 2)), "1.95");
    EXPECT_EQ(formatNumber(roundTo(1.6985, 2)), "1.7");
    EXPECT_EQ(formatNumber(roundTo(63.5, 0)), "64");
}

TEST(NumbersForPeople, UseTheItalianDecimalCommaAndCountsAgree)
{
    EXPECT_EQ(formatNumberIt(0.3), "0,3");
    EXPECT_EQ(formatNumberIt(1.5), "1,5");
    EXPECT_EQ(formatNumberIt(12), "12");
    EXPECT_EQ(formatNumberIt(-2.25), "-2,25");
    // The caller passes both forms in full, since several words may change together. 1 takes the
    // singular and 0 the plural.
    EXPECT_EQ(countNoun(1, "giorno", "giorni"), "1 giorno");
    EXPECT_EQ(countNoun(0, "giorno", "giorni"), "0 giorni");
    EXPECT_EQ(countNoun(2, "rilettura accompagnata", "riletture accompagnate"), "2 riletture accompagnate");
}

} // namespace
} // namespace nomeva
