// Small text helpers shared by the host's parts.
#ifndef DUALMAP_HOST_TEXT_H
#define DUALMAP_HOST_TEXT_H

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

// Copies n bytes, at most 16, as two fixed-size moves that may overlap:
// for the few bytes of a typical cell this beats a byte loop (which the
// compiler may turn into a library call anyway) and a call to memcpy.
inline void copy_short(char *to, const char *from, size_t n)
{
    if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + n - 2, from + n - 2, 2);
    } else if (n == 1) {
        to[0] = from[0];
    }
}

// Stores the n bytes at from (n at most 16) blank-padded to len bytes (len
// at most 16, n at most len) at to. The padded bytes are put together in
// registers: writing them to memory in pieces and reading them back whole
// would stall the processor's store forwarding on every value.
inline void put_padded_short(char *to, size_t len, const char *from, size_t n)
{
    auto word = [](const char *p, size_t k) {  // k <= 8 bytes, then blanks
        uint64_t w = 0;
        if (k >= 4) {
            uint32_t a, b;
            std::memcpy(&a, p, 4);
            std::memcpy(&b, p + k - 4, 4);
            w = a | (uint64_t{b} << (8 * (k - 4)));
        } else if (k >= 2) {
            uint16_t a, b;
            std::memcpy(&a, p, 2);
            std::memcpy(&b, p + k - 2, 2);
            w = a | (uint64_t{b} << (8 * (k - 2)));
        } else if (k == 1) {
            w = static_cast<unsigned char>(p[0]);
        }
        const uint64_t blanks = 0x2020202020202020ULL;
        return k == 8 ? w : w | (blanks << (8 * k));
    };
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the words are built in little-endian order");
    uint64_t words[2];
    words[0] = word(from, n < 8 ? n : 8);
    words[1] = word(from + 8, n > 8 ? n - 8 : 0);
    copy_short(to, reinterpret_cast<const char *>(words), len);
}

// Stores the n bytes at from (n at most 16) blank-padded to 16 bytes at to.
// It reads 16 bytes at from and writes 16 at to whatever n is, so both
// need that room: a caller that wants fewer bytes writes what follows
// afterwards. Without a branch on n, whose lengths vary from cell to cell
// too irregularly to predict.
inline void put_padded_wide(char *to, const char *from, size_t n)
{
#if defined(__SSE2__)
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    const __m128i keep = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                        _mm_set1_epi8(static_cast<char>(n)));
    const __m128i out = _mm_or_si128(_mm_and_si128(keep, text), _mm_andnot_si128(keep, _mm_set1_epi8(' ')));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(to), out);
#else
    put_padded_short(to, 16, from, n);
#endif
}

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

// s without the leading and trailing characters listed in drop (blanks
// unless stated); empty when nothing else is left. The _view forms refer
// into s and allocate nothing, for loops over many cells.
inline std::string_view trim_view(std::string_view s, std::string_view drop = " ")
{
    size_t b = s.find_first_not_of(drop);
    if (b == std::string_view::npos)
        return std::string_view();
    return s.substr(b, s.find_last_not_of(drop) - b + 1);
}
inline std::string trim(std::string_view s, std::string_view drop = " ")
{
    return std::string(trim_view(s, drop));
}

// s without leading and trailing blanks and tabs, as a view of s: a
// loop rather than find_first_not_of, which searches the set per
// character, because every CSV cell passes here.
inline std::string_view trim_blanks_view(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

// s without the trailing characters listed in drop (blanks unless stated).
inline std::string_view trim_right_view(std::string_view s, std::string_view drop = " ")
{
    size_t e = s.find_last_not_of(drop);
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}
inline std::string trim_right(std::string_view s, std::string_view drop = " ")
{
    return std::string(trim_right_view(s, drop));
}

// s right-aligned (pad_left) or left-aligned (pad_right) in width
// characters with blanks; a longer s is returned whole.
inline std::string pad_left(std::string_view s, size_t width)
{
    std::string out(s);
    return out.size() >= width ? out : std::string(width - out.size(), ' ') + out;
}
inline std::string pad_right(std::string_view s, size_t width)
{
    std::string out(s);
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

// s in exactly width characters, left-aligned: blank-padded, or cut when
// longer (fixed-width fields that must not grow).
inline std::string cut_or_pad_right(std::string_view s, size_t width)
{
    std::string out(s.substr(0, width));
    out.append(width - out.size(), ' ');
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
