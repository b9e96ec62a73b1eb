// The shared text helpers: trimming, padding and fixed-width fields, with
// the edge cases the data and listing code rely on (all blanks, empty
// texts, a text exactly as wide as its field).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/text.h"

namespace {

struct TrimCase {
    const char *text;
    const char *drop;
    const char *both;   // trim / trim_view
    const char *right;  // trim_right / trim_right_view
};

TEST(TextHelpers, TrimDropsOnlyTheListedCharacters)
{
    const TrimCase cases[] = {
        {"  a b  ", " ", "a b", "  a b"},
        {"", " ", "", ""},
        {"    ", " ", "", ""},
        {"\t a \t", " \t", "a", "\t a"},
        {"\t a \t", " ", "\t a \t", "\t a \t"},
        {"abc", " ", "abc", "abc"},
        {"xxaxx", "x", "a", "xxa"},
    };
    for (const TrimCase &c : cases) {
        EXPECT_EQ(host::trim(c.text, c.drop), c.both) << '"' << c.text << '"';
        EXPECT_EQ(host::trim_view(c.text, c.drop), c.both) << '"' << c.text << '"';
        EXPECT_EQ(host::trim_right(c.text, c.drop), c.right) << '"' << c.text << '"';
        EXPECT_EQ(host::trim_right_view(c.text, c.drop), c.right) << '"' << c.text << '"';
    }
}

TEST(TextHelpers, TrimViewPointsIntoItsArgument)
{
    const std::string text = "  abc  ";
    std::string_view v = host::trim_view(text);
    EXPECT_EQ(v.data(), text.data() + 2);
    EXPECT_EQ(host::trim_right_view(text).data(), text.data());
}

struct PadCase {
    const char *text;
    size_t width;
    const char *left;      // pad_left
    const char *right;     // pad_right
    const char *fixed;     // cut_or_pad_right
};

TEST(TextHelpers, PaddingAndFixedWidthFields)
{
    const PadCase cases[] = {
        {"ab", 5, "   ab", "ab   ", "ab   "},
        {"abc", 3, "abc", "abc", "abc"},
        {"abcdef", 3, "abcdef", "abcdef", "abc"},
        {"", 2, "  ", "  ", "  "},
        {"ab", 0, "ab", "ab", ""},
    };
    for (const PadCase &c : cases) {
        EXPECT_EQ(host::pad_left(c.text, c.width), c.left) << c.text << '/' << c.width;
        EXPECT_EQ(host::pad_right(c.text, c.width), c.right) << c.text << '/' << c.width;
        EXPECT_EQ(host::cut_or_pad_right(c.text, c.width), c.fixed) << c.text << '/' << c.width;
    }
}

TEST(TextHelpers, CopyShortMovesExactlyTheBytesAsked)
{
    // Every count the helper takes, since each range of counts has its own
    // pair of overlapping moves: the bytes asked arrive, no byte past them
    // is written.
    const char source[] = "abcdefghijklmnopq";
    for (size_t n = 0; n <= 16; ++n) {
        char dest[20];
        std::memset(dest, '#', sizeof dest);
        host::copy_short(dest, source, n);
        EXPECT_EQ(std::string(dest, n), std::string(source, n)) << n << " bytes";
        EXPECT_EQ(std::string(dest + n, sizeof dest - n), std::string(sizeof dest - n, '#')) << n << " bytes";
    }
}

TEST(TextHelpers, PutPaddedShortBlankPadsExactlyToTheLength)
{
    // Every length with every shorter text: the text, then blanks up to the
    // length, nothing written past it. The source is a heap block of exactly
    // the text's bytes, so that the sanitizer build catches a read past it.
    const std::string text = "0123456789ABCDEF";
    for (size_t len = 0; len <= 16; ++len) {
        for (size_t n = 0; n <= len; ++n) {
            std::vector<char> source(text.begin(), text.begin() + static_cast<long>(n));
            char dest[20];
            std::memset(dest, '#', sizeof dest);
            host::put_padded_short(dest, len, source.data(), n);
            EXPECT_EQ(std::string(dest, len), text.substr(0, n) + std::string(len - n, ' ')) << n << " of " << len;
            EXPECT_EQ(std::string(dest + len, sizeof dest - len), std::string(sizeof dest - len, '#'))
                << n << " of " << len;
        }
    }
}

// The text, then blanks, over exactly sixteen bytes, whatever follows the
// text in its source (here bytes that are not blanks).
TEST(TextHelpers, PutPaddedWideBlankPadsToSixteenBytes)
{
    const std::string source = "0123456789ABCDEF#################";
    for (size_t n = 0; n <= 16; ++n) {
        char dest[20];
        std::memset(dest, '%', sizeof dest);
        host::put_padded_wide(dest, source.data(), n);
        EXPECT_EQ(std::string(dest, 16), source.substr(0, n) + std::string(16 - n, ' ')) << n;
        EXPECT_EQ(std::string(dest + 16, 4), "%%%%") << n;
    }
}

}  // namespace
