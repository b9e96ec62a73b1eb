// Rendering of module trace formats.
#include <gtest/gtest.h>

#include <cstdarg>

#include "host/log.h"

namespace {

// The variadic wrapper lets each test pass printf-style arguments; format_trace takes the va_list
// and the line width, and va_end must run before returning.
std::string render(int width, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = host::format_trace(format, args, width);
    va_end(args);
    return s;
}

TEST(TraceFormat, PrintfConversions)
{
    EXPECT_EQ(render(100, "bufflen    = %ld.", 42L), "bufflen    = 42.");
    EXPECT_EQ(render(100, "fuzz       = %g.", 1e-8), "fuzz       = 1e-08.");
    EXPECT_EQ(render(100, "%10d|%-4d|%x", 7, 3, 255), "         7|3   |ff");
    EXPECT_EQ(render(100, "%10g.", 2.5), "       2.5.");
    EXPECT_EQ(render(100, "Matrix %i %s is %s.", 3, "ROW", "allocated"), "Matrix 3 ROW is allocated.");
    EXPECT_EQ(render(100, "100%% %c", 'x'), "100% x");
    // A null %p renders as "(null)", not as an address.
    EXPECT_EQ(render(100, "p=%p.", static_cast<void *>(nullptr)), "p=(null).");
}

TEST(TraceFormat, AddressForms)
{
    // The arrays have no terminating NUL: "%8s" and "%9c" take exactly that many bytes, trailing
    // blanks included.
    const char code[8] = {'D', 'A', 'D', ' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(render(100, "rowcoor    = %8s.", code), "rowcoor    = DAD     .");
    const char nine[9] = {'S', 'U', 'P', 'O', 'B', 'S', ' ', ' ', ' '};
    EXPECT_EQ(render(100, "type       = %9c", nine), "type       = SUPOBS   ");
    const char zeros[9] = {0};
    // A field of nine NUL bytes prints nothing, so the text ends right after the label.
    EXPECT_EQ(render(100, "type       = %9c", zeros), "type       = ");
    // A NUL-terminated text shorter than the field is padded, not overrun.
    EXPECT_EQ(render(100, "[%8s]", "AB"), "[AB      ]");
}

TEST(TraceFormat, Directives)
{
    // %1z, %2z and %3z put ERROR:, WARNING: and NOTE: in front; %n gives a newline, and %a with no
    // argument adds no text.
    EXPECT_EQ(render(100, "%1zzmachek: ZMAPROC.base=%d is invalid.", 2),
              "ERROR: zmachek: ZMAPROC.base=2 is invalid.");
    EXPECT_EQ(render(100, "%2zlow memory"), "WARNING: low memory");
    EXPECT_EQ(render(100, "%3zspilled %d matrices", 4), "NOTE: spilled 4 matrices");
    EXPECT_EQ(render(100, "zmaerr : deliberate abend.%n"), "zmaerr : deliberate abend.\n");
    EXPECT_EQ(render(100, "%a(noarg) -- %s", "T"), "(noarg) -- T");
    // %m adds no text itself, and at width 40 the long message is broken into lines.
    std::string p = render(40, "zmanum : %mUnless you really %s %s %s",
                           "cannot know in advance how many matrix",
                           "structures you will need, you should make",
                           "every effort to avoid having this happen.");
    EXPECT_EQ(p.rfind("zmanum : Unless you really cannot", 0), 0u) << p;
    // Every line is checked, the last one too, which has no newline after it, so end falls back to
    // the size of the text.
    for (size_t start = 0, end; start < p.size(); start = end + 1) {
        end = p.find('\n', start);
        if (end == std::string::npos)
            end = p.size();
        EXPECT_LE(end - start, 40u) << p;
    }
    // Wrapping loses nothing: the final word still appears.
    EXPECT_NE(p.find("happen."), std::string::npos);
}

}  // namespace
