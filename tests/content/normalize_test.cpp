/*
 * Fixes how normalizeAnswer turns free text into plain lower-case words parted by single blanks,
 * and that a second pass changes nothing.
 */
#include "content/normalize.h"

#include <gtest/gtest.h>

#include <string>

namespace nomeva {
namespace {

struct NormalizeCase {
    std::string input;
    std::string expected;
};

TEST(NormalizeAnswer, LowersDropsAccentsAndPunctuation)
{
    // Digits and underscores stay, other signs become blanks and runs of blanks shrink to one: in
    // "Binario 3, ore 10:45" the comma and its blank leave one, the colon another. Blanks at the
    // ends go, so "€ 5" leaves "5".
    const NormalizeCase cases[] = {
        {"L'Acqua", "l acqua"},
        {"Caffè!", "caffe"},
        {"[saltato]", "saltato"},
        {"", ""},
        {"   ", ""},
        {"  Più   piano  ", "piu piano"},
        {"PERCHÉ?", "perche"},
        {"àèéìòù", "aeeiou"},
        {"Ñandú, Çedilla", "nandu cedilla"},
        {"tab\tnuova\nriga", "tab nuova riga"},
        {"ferro_da_stiro", "ferro_da_stiro"},
        {"Binario 3, ore 10:45", "binario 3 ore 10 45"},
        {"€ 5", "5"},
        // Characters that are no ASCII letter even after decomposition turn into blanks.
        {"straße", "stra e"},
        {"«citofono»", "citofono"},
        {"l’acqua", "l acqua"},
        // A broken UTF-8 byte cannot be a letter.
        {std::string("pa\xffne"), "pa ne"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeAnswer(c.input), c.expected) << "input: " << c.input;
}

TEST(NormalizeAnswer, IsStableWhenAppliedTwice)
{
    // Text that is already normalised can be passed in again without changing the result.
    for (const char* text : {"L'Acqua", "Caffè!", "  Più   piano  ", "straße"}) {
        const auto once = normalizeAnswer(text);
        EXPECT_EQ(normalizeAnswer(once), once) << text;
    }
}

} // namespace
} // namespace nomeva
