// Missing codes, number texts and formats.
#include "host/data/values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/number_text.h"
#include "host/runtime.h"
#include "host/text.h"

namespace host {

namespace {

// The codes of the special missing values are 'A' to 'Z' and '_'. The ordinary missing value '.'
// is not among them, so callers handle it apart.
bool is_special_code(char c)
{
    return (c >= 'A' && c <= 'Z') || c == '_';
}

// Gives "." for the ordinary missing value, else a point followed by the code, e.g. ".A".
std::string missing_text(double value)
{
    char code = missing_kind(value);
    return code == '.' ? std::string(".") : std::string(".") + code;
}

}  // namespace

double missing_code(char code)
{
    // Lower-case codes are folded, so 'a' and 'A' give the same value. Any character outside
    // 'A'..'Z' and '_', including '.', gives the ordinary missing value.
    if (code >= 'a' && code <= 'z')
        code = static_cast<char>(code - 'a' + 'A');
    if (!is_special_code(code))
        return missing_value();
    // The code goes into the low byte of a NaN pattern, where missing_kind reads it back. The
    // bytes are copied rather than cast, so the payload is kept bit for bit.
    uint64_t bits = 0xFFF8000000000000ull | static_cast<unsigned char>(code);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

char missing_kind(double value)
{
    // Any value that is not a NaN, infinities included, is not missing.
    if (!std::isnan(value))
        return 0;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char code = static_cast<char>(bits & 0xFF);
    // Any other NaN, whose low byte is no code, counts as the ordinary missing value '.'.
    return is_special_code(code) ? code : '.';
}

bool parse_number(std::string_view text, double *value)
{
    // Every cell of a CSV column passes here, so nothing is allocated.
    // Most cells of a count table are bare whole numbers: one pass over
    // their digits gives what the general path below would.
    if (text.size() - 1 < 15) {
        // The test above admits lengths 1 to 15 only. For an empty text, size() - 1 wraps to the
        // largest size_t, which skips this path.
        uint64_t whole = 0;
        size_t k = 0;
        for (; k < text.size(); ++k) {
            // Characters below '0' wrap to large unsigned values, so one comparison rejects both
            // sides of the digit range. A blank, sign or point ends the loop and sends the text to
            // the general path.
            unsigned digit = static_cast<unsigned char>(text[k]) - static_cast<unsigned>('0');
            if (digit > 9)
                break;
            whole = whole * 10 + digit;
        }
        if (k == text.size()) {
            *value = static_cast<double>(whole);
            return true;
        }
    }
    // Blanks are trimmed only here, so " 12" takes this general path rather than the fast one.
    std::string_view t = trim_blanks_view(text);
    if (t.empty() || t == ".") {
        *value = missing_value();
        return true;
    }
    // Two characters starting with a point, e.g. ".b", are a special missing value. ".5" fails the
    // code test and falls through to the number path.
    if (t.size() == 2 && t[0] == '.') {
        char c = t[1];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (is_special_code(c)) {
            *value = missing_code(c);
            return true;
        }
    }
    // Only digits, signs, points and exponent letters pass, so words such as "inf" or "nan" never
    // reach from_chars. The order of these characters is left to from_chars.
    for (char c : t) {
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E'))
            return false;
    }
    // from_chars does not accept a leading '+', so it is dropped here. "+-5" or "++5" would be a
    // valid number after one strip, so they are refused.
    if (t[0] == '+') {
        t.remove_prefix(1);
        if (t.empty() || t[0] == '-' || t[0] == '+')
            return false;
    }
    // Whole numbers of up to 15 digits (counts, codes) are exact in a
    // double: summing the digits gives what from_chars would, sooner.
    std::string_view digits = t[0] == '-' ? t.substr(1) : t;
    // A lone "-" leaves digits empty and goes on to from_chars, which refuses it.
    if (!digits.empty() && digits.size() <= 15) {
        uint64_t whole = 0;
        size_t k = 0;
        while (k < digits.size() && digits[k] >= '0' && digits[k] <= '9')
            whole = whole * 10 + static_cast<uint64_t>(digits[k++] - '0');
        if (k == digits.size()) {
            *value = t[0] == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
            return true;
        }
    }
    double v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // The whole text must be consumed and the value finite. "1.2.3" stops early and "1e999" is out
    // of range, so both are refused.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

int compare_numbers(double a, double b)
{
    // Ranks give the sort order: '_' 0, '.' 1, 'A'..'Z' 2 to 27, every number 28. For example .B
    // (3) sorts before .C (4), and both before any number. Two missing values of one code compare
    // equal; only two numbers reach the ordinary comparison.
    auto rank = [](double v) {
        char k = missing_kind(v);
        if (k == 0)
            return 28;
        if (k == '_')
            return 0;
        if (k == '.')
            return 1;
        return 2 + (k - 'A');
    };
    int ra = rank(a), rb = rank(b);
    if (ra != rb || ra != 28)
        return ra < rb ? -1 : ra > rb ? 1 : 0;
    return a < b ? -1 : a > b ? 1 : 0;
}

std::string format_best(double value, int width)
{
    if (width < 1)
        return std::string();
    // A missing value is right-aligned and cut to width, so the result never exceeds width
    // characters.
    if (missing_kind(value))
        return pad_left(missing_text(value), width).substr(0, static_cast<size_t>(width));
    std::string best = best_text(value, width, BestFit::MostExact);
    // An empty result from best_text means no form fits, so the field is filled with stars.
    if (best.empty())
        return std::string(static_cast<size_t>(width), '*');
    return pad_left(best, width);
}

std::string shortest_number(double value)
{
    if (missing_kind(value))
        return missing_text(value);
    // Zero, negative zero included, is written "0", so both find the same label.
    if (value == 0)
        return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

int format_width(const Format &format, bool numeric)
{
    if (format.kind != Format::Kind::None)
        return format.width;
    // Numbers default to the 12 characters of format_best. A text without a format has no fixed
    // width, and format_text then takes its width from the caller.
    return numeric ? 12 : 0;
}

std::string format_number(const Format &format, double value)
{
    switch (format.kind) {
    case Format::Kind::Number: {
        if (missing_kind(value))
            return format_best(value, format.width);
        // The buffer holds any double in fixed notation: up to 309 integer digits, plus sign,
        // point and the at most 31 decimals that parse_format allows.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.*f", format.decimals, value);
        // When the result is too wide for the format, the default form at the format's width is
        // used. For example, 123456.789 in 5.1 gives "123456.8", which is 8 characters.
        if (static_cast<int>(std::strlen(buf)) > format.width)
            return format_best(value, format.width);
        return pad_left(buf, format.width);
    }
    case Format::Kind::Labels: {
        // Labels are looked up by the canonical text, so 1 and 1.0 find the same label. An
        // unlabelled value shows its default form, trimmed, then cut or padded to the label width.
        auto it = format.labels.find(shortest_number(value));
        std::string text = it != format.labels.end() ? it->second : trim(format_best(value, 12), " \t");
        return cut_or_pad_right(text, static_cast<size_t>(format.width));
    }
    case Format::Kind::Text:
    case Format::Kind::None:
        break;
    }
    // Text and unformatted variables fall back to the default 12-character form.
    return format_best(value, 12);
}

std::string format_text(const Format &format, std::string_view value, int width)
{
    if (format.kind == Format::Kind::Labels) {
        // Trailing blanks of the stored value are ignored in the lookup, so a fixed-length "M   "
        // finds the label of "M".
        auto it = format.labels.find(trim_right(value));
        if (it != format.labels.end())
            return cut_or_pad_right(it->second, static_cast<size_t>(width));
    }
    return cut_or_pad_right(value, static_cast<size_t>(width));
}

bool parse_format(const std::string &text, bool numeric, Format *format)
{
    size_t dot = text.find('.');
    // Splits at the first point: "8.2" gives 8 and 2, while "8." and "8" give decimals 0. A second
    // point lands in d and fails the digit test.
    std::string w = text.substr(0, dot), d = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    auto digits = [](const std::string &s) {
        // At most five digits keeps atoi within int before the range checks.
        return !s.empty() && s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(w) || (!d.empty() && !digits(d)))
        return false;
    int width = std::atoi(w.c_str()), decimals = d.empty() ? 0 : std::atoi(d.c_str());
    if (width < 1 || width > 32767)
        return false;
    Format f;
    if (numeric) {
        // Decimals must be fewer than the width, so "3.3" is refused and "4.3" is accepted.
        if (decimals > 31 || decimals >= width)
            return false;
        f.kind = Format::Kind::Number;
        f.decimals = decimals;
    } else {
        // A text format takes no decimals: "8." passes, "8.2" fails.
        if (decimals != 0)
            return false;
        f.kind = Format::Kind::Text;
    }
    f.width = width;
    *format = f;
    return true;
}

}  // namespace host
