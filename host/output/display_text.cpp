// Display width and visible control characters of listing texts.
#include "host/output/display_text.h"

#include <cstdio>

namespace host::output {

namespace {

// One decoded character: its code point and byte length; a malformed byte
// decodes as itself with length 1 and valid false.
struct Decoded {
    char32_t code = 0;
    size_t length = 1;
    bool valid = false;
};

// Reads one character at byte offset at. An ASCII byte is itself; a lead byte C2–DF, E0–EF or
// F0–F4 starts a 2-, 3- or 4-byte sequence. Any other byte, or a sequence cut short by the end of
// s, comes back as a malformed single byte.
Decoded decode(std::string_view s, size_t at)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(at);
    Decoded d;
    d.code = c;
    if (c < 0x80) {
        d.valid = true;
        return d;
    }
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || at + n > s.size())
        return d;
    // The mask keeps the lead byte's payload bits. For "é" (C3 A9), n=2 and the mask is 0x1F, so
    // code starts as 0x03 and becomes (0x03<<6)|0x29 = 0xE9.
    char32_t code = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        // A byte that is not of the form 10xxxxxx rejects the sequence. Only the lead byte is
        // consumed, so the following byte is decoded afresh on the next call.
        if ((byte(at + k) & 0xC0) != 0x80)
            return d;
        code = (code << 6) | (byte(at + k) & 0x3F);
    }
    d.code = code;
    d.length = n;
    d.valid = true;
    return d;
}

struct Range {
    char32_t first, last;
};

// A linear scan over ranges whose bounds are both inclusive.
bool in(const Range *ranges, size_t n, char32_t c)
{
    for (size_t k = 0; k < n; ++k) {
        if (c >= ranges[k].first && c <= ranges[k].last)
            return true;
    }
    return false;
}

bool zero_width(char32_t c)
{
    static const Range kZero[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
                                  {0x064B, 0x065F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
                                  {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
    return in(kZero, sizeof kZero / sizeof kZero[0], c);
}

bool wide(char32_t c)
{
    static const Range kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                  {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                  {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                                  {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                                  {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
    return in(kWide, sizeof kWide / sizeof kWide[0], c);
}

}  // namespace

size_t display_width(std::string_view text)
{
    size_t width = 0;
    for (size_t at = 0; at < text.size();) {
        // ASCII is one column each and fills nearly every cell of a table
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++width;
            ++at;
            continue;
        }
        // A malformed byte counts as one column, a combining mark adds none, and a wide character
        // adds two. For "aé中" that is 1+1+2 = 4.
        const Decoded d = decode(text, at);
        at += d.length;
        if (!d.valid)
            width += 1;
        else if (!zero_width(d.code))
            width += wide(d.code) ? 2 : 1;
    }
    return width;
}

std::string visible_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    char buf[8];
    for (size_t at = 0; at < text.size();) {
        const Decoded d = decode(text, at);
        // C0 controls and DEL become escapes, so that a cell cannot break or shift the listing's
        // lines; for example, byte 0x1B becomes \x1B.
        if (d.valid && (d.code < 0x20 || d.code == 0x7F)) {
            if (d.code == '\n')
                out += "\\n";
            else if (d.code == '\r')
                out += "\\r";
            else if (d.code == '\t')
                out += "\\t";
            else {
                std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(d.code));
                out += buf;
            }
        } else if (d.valid && d.code >= 0x80 && d.code <= 0x9F) {
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(d.code));
            out += buf;
        } else {
            // Everything else is copied byte for byte, including malformed bytes.
            out.append(text, at, d.length);
        }
        at += d.length;
    }
    return out;
}

}  // namespace host::output
