// Small text helpers shared by the host's parts.
#ifndef DUALMAP_HOST_TEXT_H
#define DUALMAP_HOST_TEXT_H

#include <cctype>
#include <string>
#include <string_view>

namespace host {

// The text in upper case (ASCII letters only: names and keywords).
inline std::string upper(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The text in lower case (ASCII letters only).
inline std::string lower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Drops trailing zeros of a number's decimals, and the point when nothing
// follows it ("2.50" -> "2.5", "3.000" -> "3"); texts without a point stay.
inline std::string strip_trailing_zeros(std::string s)
{
    if (s.find('.') == std::string::npos)
        return s;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

}  // namespace host

#endif
