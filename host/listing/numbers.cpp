// The host's number formatter and text splitter for the listing.
//
// Format codes (module/host_abi.h): 0..32 fixed decimals, -1..-32
// scientific decimals, 99 the best fit, 98 integers plainly, -99
// scientific with as many decimals as fit. A value is always right-aligned
// in its field; when no form fits the field is stars, never a cut number.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "host/listing/listing.h"
#include "host/log.h"
#include "host/text.h"
#include "module/host_abi.h"

namespace host {

namespace {

// s right-aligned in width, or "" when it is longer.
std::string fit(const std::string &s, int width)
{
    if (static_cast<int>(s.size()) > width)
        return "";
    return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

std::string fixed(double v, int decimals)
{
    // to_chars with a precision gives printf's digits exactly, without
    // printf's cost on the thousands of cells of a large table
    char digits[400];
    std::to_chars_result r{};
    if (std::isfinite(v))
        r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, decimals);
    std::string s = std::isfinite(v) && r.ec == std::errc() ? std::string(digits, r.ptr)
                                                          : format("%.*f", decimals, v);
    if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("0.", 1) == std::string::npos))
        s.erase(0, 1);   // a negative value that rounds to zero prints as zero
    return s;
}

// Scientific with the most decimals (up to `most`) that fit; "" when none.
std::string scientific(double v, int most, int width)
{
    for (int d = std::min(most, 16); d >= 0; --d) {
        std::string s = fit(format("%.*E", d, v), width);
        if (!s.empty())
            return s;
    }
    return "";
}

std::string best(double v, int width)
{
    double a = std::fabs(v);
    if (v == 0.0)
        return fit("0", width);
    if (a < 1e15 && v == std::floor(v)) {
        std::string s = fit(format("%.0f", v), width);
        if (!s.empty())
            return s;
    }
    int intd = a >= 1.0 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
    int decimals = width - intd - 1 - (v < 0 ? 1 : 0);
    // fixed only while it keeps at least three significant digits
    if (decimals >= 1 && a >= std::pow(10.0, 2 - std::min(decimals, 15))) {
        std::string s = fit(strip_trailing_zeros(fixed(v, std::min(decimals, 15))), width);
        if (!s.empty())
            return s;
    }
    if (a >= 1.0) {
        std::string s = fit(fixed(v, 0), width);
        if (!s.empty() && intd <= 15)
            return s;
    }
    return scientific(v, width - 6, width);
}

}  // namespace

std::string format_code(double value, int code, int width)
{
    if (width <= 0)
        return "";
    std::string s;
    if (std::isnan(value)) {
        s = fit(".", width);
    } else if (std::isinf(value)) {
        s = fit(value > 0 ? "Inf" : "-Inf", width);
    } else if (code == HOST_FMT_SCI) {
        s = scientific(value, width - 6, width);
    } else if (code == HOST_FMT_INTEGER) {
        s = value == std::floor(value) && std::fabs(value) < 1e15 ? fit(format("%.0f", value), width) : "";
        if (s.empty())
            s = best(value, width);
    } else if (code >= 0 && code <= 32) {
        s = fit(fixed(value, code), width);
        if (s.empty())
            s = best(value, width);
    } else if (code < 0 && code >= -32) {
        s = scientific(value, -code, width);
    } else {
        s = best(value, width);
    }
    return s.empty() ? std::string(static_cast<size_t>(width), '*') : s;
}

int choose_code(double largest, int width)
{
    if (!std::isfinite(largest))
        return HOST_FMT_BEST;
    if (largest <= 0.0)
        return 0;
    int intd = largest >= 1.0 ? static_cast<int>(std::floor(std::log10(largest))) + 1 : 1;
    int decimals = width - intd - 2;   // a sign and the point
    if (decimals < 0)
        return HOST_FMT_BEST;
    return std::min(decimals, 8);
}

std::vector<TextPiece> split_text(const std::string &text, int width, int most)
{
    std::vector<TextPiece> out;
    int n = static_cast<int>(text.size());
    int at = 0;
    if (width < 1)
        width = 1;
    while (static_cast<int>(out.size()) < most) {
        while (at < n && text[at] == ' ')
            ++at;
        if (at >= n)
            break;
        int end = std::min(n, at + width);
        if (end < n && text[end] != ' ' && static_cast<int>(out.size()) + 1 < most) {
            int brk = end;
            while (brk > at && text[brk - 1] != ' ')
                --brk;
            if (brk > at)
                end = brk;   // break at the last blank; a longer word is cut
        }
        int len = end - at;
        while (len > 0 && text[at + len - 1] == ' ')
            --len;
        out.push_back(TextPiece{at, len});
        at = end;
    }
    return out;
}

}  // namespace host
