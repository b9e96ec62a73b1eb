// The host's number formatter (see host/number_text.h).
#include "host/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/text.h"

namespace host {

namespace {

// The plain form with as many decimals as fit in width, trailing zeros
// dropped, or "" when even the integer part does not fit.
std::string plain_most_decimals(double value, int width)
{
    // The integer digits as %.0f rounds them give the length the integer part takes before any
    // decimals are tried.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    int intlen = static_cast<int>(std::strlen(buf));
    // Below 1 in magnitude the integer part is written "0" or "-0", so that is what it takes (1 or
    // 2 characters), whatever %.0f rounded to.
    if (std::fabs(value) < 1)
        intlen = value < 0 ? 2 : 1;
    if (intlen > width)
        return std::string();
    // The most decimals that could fit (width minus the integer part and the point) are tried
    // first, then fewer, because rounding can lengthen the text. Example: 3.14159 in width 5
    // starts at 3 decimals, and "3.142" fits.
    for (int d = width - intlen - 1; d >= 1; --d) {
        std::snprintf(buf, sizeof buf, "%.*f", d, value);
        if (static_cast<int>(std::strlen(buf)) <= width)
            return strip_trailing_zeros(buf);
    }
    // When no decimal fits, the rounded whole number is the last plain form, measured again.
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return static_cast<int>(std::strlen(buf)) <= width ? std::string(buf) : std::string();
}

// Parses a candidate text back to a double so its error against the value can be measured.
double read_back(const std::string &text)
{
    return std::strtod(text.c_str(), nullptr);
}

// Both forms are built, and the one with the smaller read-back error wins. Example: 1234.5678 in
// width 6 gives plain "1234.6" (error 0.03) and exponent "1.23E3" (error 4.57), so the plain form
// wins.
std::string most_exact(double value, int width)
{
    std::string plain = plain_most_decimals(value, width);
    std::string expo = exponent_text(value, 16, width, ExponentStyle::Compact);
    std::string best;
    if (!plain.empty() &&
        (expo.empty() || std::fabs(read_back(plain) - value) <= std::fabs(read_back(expo) - value)))
        best = plain;
    else
        best = expo;
    // a plain zero says nothing of a value that is not zero
    if (best.empty() || best == "0" || best == "-0")
        best = expo;
    // Still "" when neither form fits.
    return best;
}

std::string three_digits(double value, int width)
{
    double a = std::fabs(value);
    // The integer digit count: 1 for values below 1, else floor(log10)+1, so 999.5 gives 3.
    int intd = a >= 1.0 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
    // The decimals left after the integer digits, the point and any minus sign.
    int decimals = width - intd - 1 - (value < 0 ? 1 : 0);
    // Fixed form only while it keeps three significant digits. With 4 decimals the value must be
    // at least 0.01, so 0.0123 shows as "0.0123". Decimals are capped at 15.
    if (decimals >= 1 && a >= std::pow(10.0, 2 - std::min(decimals, 15))) {
        std::string s = strip_trailing_zeros(fixed_text(value, std::min(decimals, 15)));
        if (static_cast<int>(s.size()) <= width)
            return s;
    }
    // A whole-number form is used only for magnitudes of 1 or more, with at most 15 integer
    // digits.
    if (a >= 1.0) {
        std::string s = fixed_text(value, 0);
        if (static_cast<int>(s.size()) <= width && intd <= 15)
            return s;
    }
    // Six characters go to the leading digit, the point, the "E", the sign and two exponent
    // digits. Width 8 thus asks for 2 decimals: "1.50E-07".
    return exponent_text(value, width - 6, width, ExponentStyle::Printf);
}

}  // namespace

std::string fixed_text(double value, int decimals)
{
    // to_chars with a precision gives printf's digits exactly, without
    // printf's cost on the thousands of cells of a large table
    char buf[400];
    std::to_chars_result r{};
    // to_chars is used only for finite values; infinities and NaN take snprintf's spelling.
    if (std::isfinite(value))
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    else
        std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = std::isfinite(value) && r.ec == std::errc() ? std::string(buf, r.ptr) : std::string(buf);
    // A negative value that rounds to all zeros loses its sign. "-0.00" becomes "0.00", and "-0"
    // becomes "0".
    if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("0.", 1) == std::string::npos))
        s.erase(0, 1);
    return s;
}

std::string exponent_text(double value, int most, int width, ExponentStyle style)
{
    if (!std::isfinite(value))
        return std::string();
    // Decimals fall from min(most, 16) to 0, and the first text that fits wins. A negative most
    // gives "".
    for (int d = std::min(most, 16); d >= 0; --d) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*E", d, value);
        std::string text = buf;
        if (style == ExponentStyle::Compact) {
            size_t e = text.find('E');
            // Compact keeps the mantissa without trailing zeros and the exponent as atoi reads it,
            // dropping "+" and leading zeros: "1.5000E-07" becomes "1.5E-7".
            text = strip_trailing_zeros(text.substr(0, e)) + "E" + std::to_string(std::atoi(buf + e + 1));
        }
        if (static_cast<int>(text.size()) <= width)
            return text;
    }
    return std::string();
}

std::string best_text(double value, int width, BestFit rule)
{
    if (width < 1)
        return std::string();
    // Both zeros compare equal to 0, so -0 also gives "0".
    if (value == 0)
        return "0";
    // Whole numbers below 1E15 in magnitude are exact as a long long. If their digits are too
    // wide, the rule decides instead: 123456 in width 4 goes on to the rule.
    if (std::fabs(value) < 1e15 && value == std::floor(value)) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        if (r.ptr - buf <= width)
            return std::string(buf, r.ptr);
    }
    return rule == BestFit::MostExact ? most_exact(value, width) : three_digits(value, width);
}

}  // namespace host
