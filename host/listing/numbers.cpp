// The listing's number cells, on the host's one formatter (host/number_text.h),
// and its text splitter.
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
#include "host/number_text.h"
#include "host/text.h"
#include "module/host_abi.h"

namespace host {

namespace {

// s right-aligned in width, or "" when it is longer or empty (no form fits).
std::string fit(const std::string &s, int width)
{
    if (s.empty() || static_cast<int>(s.size()) > width)
        return "";
    return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

// Scientific with the most decimals (up to `most`) that fit; "" when none.
std::string scientific(double v, int most, int width)
{
    return fit(exponent_text(v, most, width, ExponentStyle::Printf), width);
}

// Cells line up in columns: plain while three significant digits show.
std::string best(double v, int width)
{
    return fit(best_text(v, width, BestFit::ThreeDigits), width);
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
        s = fit(fixed_text(value, code), width);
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
