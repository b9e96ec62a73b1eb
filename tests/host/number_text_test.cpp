// The host's one number formatter: the two exponent styles and the two
// best-fit rules on the same values, so data values and listing cells keep
// their own forms from one implementation. Expected texts follow from C's
// %f and %E by hand (each case says why where it is not plain).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "host/number_text.h"

namespace {

using host::BestFit;
using host::ExponentStyle;

TEST(NumberText, ExponentStyles)
{
    struct Case {
        double value;
        int most, width;
        ExponentStyle style;
        const char *text;
    } cases[] = {
        {1500, 3, 20, ExponentStyle::Printf, "1.500E+03"},
        {1500, 3, 20, ExponentStyle::Compact, "1.5E3"},
        {-2.5e-7, 4, 20, ExponentStyle::Printf, "-2.5000E-07"},
        {-2.5e-7, 4, 20, ExponentStyle::Compact, "-2.5E-7"},
        // fewer decimals until the text fits: "1.50E-07" is 8 wide
        {1.5e-7, 10, 8, ExponentStyle::Printf, "1.50E-07"},
        // "1E+100" is the shortest Printf form, 6 wide
        {1e100, 16, 5, ExponentStyle::Printf, ""},
        {1e100, 16, 5, ExponentStyle::Compact, "1E100"},
        {INFINITY, 16, 20, ExponentStyle::Compact, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(host::exponent_text(c.value, c.most, c.width, c.style), c.text) << c.value << " in " << c.width;
}

TEST(NumberText, BestFitRules)
{
    struct Case {
        double value;
        int width;
        const char *most_exact, *three_digits;
    } cases[] = {
        // width 8: no plain form keeps a digit of 1.5E-7 in view
        {1.5e-7, 8, "1.5E-7", "1.50E-07"},
        // width 12: both plain, "0.0000001500" with its zeros dropped
        {1.5e-7, 12, "0.00000015", "0.00000015"},
        {0, 5, "0", "0"},
        {-0.0, 5, "0", "0"},
        {123456, 6, "123456", "123456"},
        // a whole number too wide for its digits
        {123456, 5, "1.2E5", ""},
        {2.0 / 3, 6, "0.6667", "0.6667"},
        {42.5, 0, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(host::best_text(c.value, c.width, BestFit::MostExact), c.most_exact) << c.value << " in " << c.width;
        EXPECT_EQ(host::best_text(c.value, c.width, BestFit::ThreeDigits), c.three_digits)
            << c.value << " in " << c.width;
    }
}

TEST(NumberText, FixedDropsTheSignOfAZero)
{
    EXPECT_EQ(host::fixed_text(-0.004, 2), "0.00");
    EXPECT_EQ(host::fixed_text(-0.006, 2), "-0.01");
    EXPECT_EQ(host::fixed_text(-0.0, 0), "0");
    EXPECT_EQ(host::fixed_text(2.5, 3), "2.500");
}

}  // namespace
