// Missing codes, number parsing, default number texts and formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "host/data/values.h"
#include "host/runtime.h"

namespace {

// Copies the double's eight bytes into an integer, so tests can compare NaN payloads and the sign
// of zero, which == on doubles cannot tell apart.
uint64_t bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

TEST(Values, DefaultNumberTexts)
{
    // Worked by hand: 12 characters, right-aligned, the form that shows the
    // value most exactly, no trailing zeros.
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {1, "1"},
        {2.5, "2.5"},
        {500.000000000001, "500"},
        {1e15, "1E15"},
        {0, "0"},
        {-0.0, "0"},
        {-1, "-1"},
        {123456789012.0, "123456789012"},
        {1234567890123.0, "1.2345679E12"},
        {1e11, "100000000000"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333"},
        {-1.0 / 3, "-0.333333333"},
        {12345.678901234, "12345.678901"},
        {1.5e-10, "1.5E-10"},
        {1e-20, "1E-20"},
        {-1.5e-7, "-0.00000015"},
        {1e102, "1E102"},
        {123.456, "123.456"},
    };
    for (const Case &c : cases) {
        // Left-pads each expected text to 12 characters; "2.5" gets 9 spaces. Each text must be at
        // most 12 characters for this subtraction to hold.
        std::string expect = std::string(12 - std::strlen(c.text), ' ') + c.text;
        EXPECT_EQ(host::format_best(c.value, 12), expect) << c.value;
    }
    // A standard missing value prints as a lone dot, right-aligned like a number.
    EXPECT_EQ(host::format_best(host::missing_value(), 12), "           .");
    // A coded missing value prints as the dot followed by its letter.
    EXPECT_EQ(host::format_best(host::missing_code('A'), 12), "          .A");
    // At width 5, 123456 (six digits) does not fit whole, so it takes exponent form cut to exactly
    // 5 characters.
    EXPECT_EQ(host::format_best(123456, 5), "1.2E5");
    // -1e100 needs at least "-1E100", six characters, so at width 4 only stars fill the field.
    EXPECT_EQ(host::format_best(-1e100, 4), "****");
}

TEST(Values, ParsingCells)
{
    struct Good {
        const char *text;
        double value;
    } good[] = {{"1", 1}, {" 2.5 ", 2.5}, {"-3e2", -300}, {"+0.5", 0.5}, {".5", 0.5}, {"5.", 5}, {"1E102", 1e102},
                // whole numbers, up to and past the 15 digits read without from_chars
                {"007", 7}, {"-42", -42}, {"+17", 17}, {"999999999999999", 999999999999999.0},
                {"-123456789012345", -123456789012345.0}, {"9007199254740993", 9007199254740992.0},
                {"-0", 0}};
    for (const Good &g : good) {
        double v = 0;
        // ASSERT stops this case on a failed parse, so v is never compared when it was not set.
        ASSERT_TRUE(host::parse_number(g.text, &v)) << g.text;
        EXPECT_EQ(v, g.value) << g.text;
    }
    // EXPECT_EQ cannot tell -0 from 0 because -0.0 == 0.0, so the sign of the parsed "-0" is
    // checked here with signbit.
    double negative_zero = 0;
    ASSERT_TRUE(host::parse_number("-0", &negative_zero));
    EXPECT_TRUE(std::signbit(negative_zero));
    // Blank, all-space and a lone dot all give the standard code '.'. A letter or underscore after
    // the dot gives that code, with lower case read as upper case, so ".z" gives 'Z'. Surrounding
    // blanks are ignored.
    struct Missing {
        const char *text;
        char code;
    } missing[] = {{"", '.'}, {"  ", '.'}, {".", '.'}, {".A", 'A'}, {".z", 'Z'}, {"._", '_'}, {" .B ", 'B'}};
    for (const Missing &m : missing) {
        double v = 0;
        ASSERT_TRUE(host::parse_number(m.text, &v)) << m.text;
        EXPECT_EQ(host::missing_kind(v), m.code) << m.text;
    }
    // Refused: letters, NaN and infinity words, hex, a decimal comma, doubled signs, two-letter
    // codes, a value past the double range (1e400), a bare exponent or sign, and a dot code after
    // digits.
    for (const char *bad : {"a", "1a", "nan", "inf", "0x10", "1,5", "--1", "+-1", ".AB", "1e400", "e5", ".1A", "-", "+", "1-2"}) {
        double v = 0;
        EXPECT_FALSE(host::parse_number(bad, &v)) << bad;
    }
}

TEST(Values, MissingCodesStayDistinct)
{
    // Code '.' has the same bits as the standard missing value.
    EXPECT_EQ(bits(host::missing_code('.')), bits(host::missing_value()));
    // Different letters must give different bit patterns. All of them are NaN, so == could not
    // check this.
    EXPECT_NE(bits(host::missing_code('A')), bits(host::missing_code('B')));
    EXPECT_NE(bits(host::missing_code('_')), bits(host::missing_value()));
    for (char c : {'A', 'Z', '_'}) {
        double v = host::missing_code(c);
        EXPECT_TRUE(std::isnan(v));
        // Bits 52 to 62 hold the exponent field, which every NaN has set to all ones.
        EXPECT_EQ((bits(v) >> 52) & 0x7FF, 0x7FFu);  // exponent bits all ones
        EXPECT_EQ(host::missing_kind(v), c);
    }
    // An ordinary number reports kind 0.
    EXPECT_EQ(host::missing_kind(1.0), 0);
    // A NaN not made by missing_code still reads as the standard '.' kind.
    EXPECT_EQ(host::missing_kind(std::nan("")), '.');
}

TEST(Values, SortOrderOfMissingValues)
{
    // Listed in ascending order: '_' below '.', '.' below the letters, and every missing code
    // below any number, even -1e300.
    double order[] = {host::missing_code('_'), host::missing_value(), host::missing_code('A'),
                      host::missing_code('Z'), -1e300, 0, 1};
    for (size_t i = 0; i < 7; ++i) {
        for (size_t j = 0; j < 7; ++j) {
            // The expected result is the sign of i - j, checked for every ordered pair. That
            // includes i == j, where a NaN must still compare equal to itself.
            int expect = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(host::compare_numbers(order[i], order[j]), expect) << i << " " << j;
        }
    }
}

TEST(Values, ShortestTextReadsBack)
{
    EXPECT_EQ(host::shortest_number(0.1), "0.1");
    EXPECT_EQ(host::shortest_number(100), "100");
    // Unlike format_best's "1E102", the shortest text uses a lower-case exponent with a sign.
    EXPECT_EQ(host::shortest_number(1e102), "1e+102");
    EXPECT_EQ(host::shortest_number(host::missing_value()), ".");
    EXPECT_EQ(host::shortest_number(host::missing_code('C')), ".C");
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> mant(-1, 1);
    std::uniform_int_distribution<int> expo(-300, 300);
    for (int i = 0; i < 2000; ++i) {
        // ldexp(m, e) is m times 2^e, so the values span about 1e-90 to 1e90 in magnitude, with
        // both signs.
        double x = std::ldexp(mant(gen), expo(gen));
        double back = 0;
        ASSERT_TRUE(host::parse_number(host::shortest_number(x), &back)) << x;
        // A zero of either sign is expected back as positive zero.
        EXPECT_EQ(bits(back), bits(x == 0 ? 0.0 : x));
    }
}

TEST(Values, Formats)
{
    host::Format f;
    ASSERT_TRUE(host::parse_format("8.2", true, &f));
    EXPECT_EQ(host::format_number(f, 3.14159), "    3.14");
    EXPECT_EQ(host::format_number(f, -2), "   -2.00");
    // With two decimals, 1234567.891 needs 10 characters, more than the width of 8. The decimals
    // are dropped and the value rounds to 1234568.
    EXPECT_EQ(host::format_number(f, 1234567.891), " 1234568");  // does not fit with decimals
    EXPECT_EQ(host::format_number(f, host::missing_value()), "       .");
    EXPECT_EQ(host::format_width(f, true), 8);
    ASSERT_TRUE(host::parse_format("3", true, &f));
    // Width 3 with no decimals rounds 1.6 to 2.
    EXPECT_EQ(host::format_number(f, 1.6), "  2");
    ASSERT_TRUE(host::parse_format("5.", true, &f));
    EXPECT_EQ(f.width, 5);
    // Refused: zero width, decimals that leave no room (8.8), non-numeric text, two dots, empty
    // text, a missing width, and a width of 99999.
    for (const char *bad : {"0.0", "8.8", "x", "8.2.1", "", ".2", "99999"})
        EXPECT_FALSE(host::parse_format(bad, true, &f)) << bad;
    // With false, the format is for character values: text is cut to the width or padded on the
    // right.
    ASSERT_TRUE(host::parse_format("4", false, &f));
    EXPECT_EQ(host::format_text(f, "abcdef", 4), "abcd");
    EXPECT_EQ(host::format_text(f, "ab", 4), "ab  ");
    // A character format takes no decimals.
    EXPECT_FALSE(host::parse_format("12.2", false, &f));

    host::Format none;
    // A default Format gives numbers width 12, the same width format_best was tested with, and
    // gives text width 0.
    EXPECT_EQ(host::format_width(none, true), 12);
    EXPECT_EQ(host::format_width(none, false), 0);
    EXPECT_EQ(host::format_number(none, 7), "           7");

    host::Format labels;
    labels.kind = host::Format::Kind::Labels;
    labels.width = 14;
    // Labels match the value's text. Output is left-aligned and padded to 14. A value without a
    // label shows its own text.
    labels.labels = {{"1", "Agree strongly"}, {"2", "Agree"}, {".", "No answer"}};
    EXPECT_EQ(host::format_number(labels, 1), "Agree strongly");
    EXPECT_EQ(host::format_number(labels, 2.0), "Agree         ");
    EXPECT_EQ(host::format_number(labels, 3), "3             ");
    EXPECT_EQ(host::format_number(labels, host::missing_value()), "No answer     ");
    // Only '.' has a label, so code A falls back to ".A".
    EXPECT_EQ(host::format_number(labels, host::missing_code('A')), ".A            ");
    host::Format text_labels;
    text_labels.kind = host::Format::Kind::Labels;
    text_labels.labels = {{"F", "Female"}};
    // "F  " still matches the label "F", so trailing blanks are ignored in the match.
    EXPECT_EQ(host::format_text(text_labels, "F  ", 6), "Female");
    EXPECT_EQ(host::format_text(text_labels, "M", 6), "M     ");
}

}  // namespace
