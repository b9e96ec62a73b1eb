// The listing's lines, pages and indentation, and the registration of the
// listing services (the line pieces of family 42 and family 43).
//
// The state belongs to one session; it is kept in a table keyed by the
// session and started afresh whenever a session registers its entries.
#include "host/listing/listing.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/log.h"
#include "host/objects/objects.h"
#include "host/runtime.h"

namespace host {

namespace {

// Keeps one ListingState per session in a static table and serves it through entry functions that
// the session registers for the module. The put_* entries build up the pending line, and end_line
// hands it to write_line, which indents it, passes it to the output manager and counts it on the
// page. lines_left and new_page give the printer its page geometry. Every entry is noexcept and
// swallows exceptions, since one escaping a noexcept function would terminate the program.
std::map<const Session *, ListingState> &states()
{
    static std::map<const Session *, ListingState> table;
    return table;
}

// Writes one listing line at the indentation, counting it on the page.
void write_line(const std::string &text)
{
    ListingState &st = listing_state();
    // Empty text stays empty, so a blank line carries no indentation; otherwise indent 1 adds no
    // blanks and indent 5 adds four.
    std::string line = text.empty() ? text : std::string(static_cast<size_t>(st.indent - 1), ' ') + text;
    session().objects().listing_line(line);
    ++st.line_on_page;
}

void print_line(const char *text) noexcept
{
    try {
        write_line(text ? text : "");
    } catch (...) {
    }
}

void put_format(const char *fmt, va_list args) noexcept
{
    try {
        listing_state().pending += vformat(fmt, args);
    } catch (...) {
    }
}

void put_text(const char *text) noexcept
{
    try {
        listing_state().pending += text ? text : "";
    } catch (...) {
    }
}

void put_int(long value, int width) noexcept
{
    try {
        listing_state().pending += format("%*ld", width, value);
    } catch (...) {
    }
}

void put_repeat(int character, int count) noexcept
{
    try {
        // A count of zero or less adds nothing, which also keeps a negative count from becoming a
        // huge size_t.
        if (count > 0)
            listing_state().pending.append(static_cast<size_t>(count), static_cast<char>(character));
    } catch (...) {
    }
}

void end_line() noexcept
{
    try {
        ListingState &st = listing_state();
        std::string text;
        // Swapping empties pending before the line is written, so the next line starts fresh even
        // if writing fails.
        text.swap(st.pending);
        write_line(text);
    } catch (...) {
    }
}

int line_size() noexcept
{
    try {
        return session().log().line_size;
    } catch (...) {
        return 80;
    }
}

int lines_left() noexcept
{
    try {
        ListingState &st = listing_state();
        // the output manager's page also holds the tables printed on it
        int used = session().objects().listing_lines_on_page();
        // A negative count means the output manager has no listing open, so only this state's own
        // count applies. With page_size 60 and 57 lines used, 3 are left; at 60 or more, none.
        if (used < 0)
            used = st.line_on_page;
        return used >= st.page_size ? 0 : st.page_size - used;
    } catch (...) {
        return 0;
    }
}

void new_page() noexcept
{
    try {
        ListingState &st = listing_state();
        if (!st.pending.empty())
            end_line();
        // The form feed goes straight to the output manager, bypassing write_line, so it is
        // neither indented nor counted on the new page.
        session().objects().listing_line("\f");
        st.line_on_page = 0;
        ++st.pages;
    } catch (...) {
    }
}

void skip_lines(int count) noexcept
{
    try {
        // Stops at the end of the page rather than spilling onto the next; a count of zero or less
        // writes nothing.
        for (int k = 0; k < count && lines_left() > 0; ++k)
            write_line("");
    } catch (...) {
    }
}

void format_number(double value, int code, int width, char *out) noexcept
{
    if (!out || width <= 0)
        return;
    try {
        // format_code returns exactly width characters for a positive width, so out receives width
        // bytes and no terminating NUL; on failure the field is stars.
        std::string s = format_code(value, code, width);
        std::memcpy(out, s.data(), static_cast<size_t>(width));
    } catch (...) {
        std::memset(out, '*', static_cast<size_t>(width));
    }
}

int choose_format(double largest, int width) noexcept
{
    return choose_code(largest, width);
}

int split(const char *text, int width, int most, int *starts, int *lengths) noexcept
{
    if (!text || !starts || !lengths || most <= 0)
        return 0;
    try {
        int n = 0;
        // split_text returns at most `most` pieces, so starts and lengths each need room for
        // `most` entries.
        for (const TextPiece &p : split_text(text, width, most)) {
            starts[n] = p.start;
            lengths[n] = p.length;
            ++n;
        }
        return n;
    } catch (...) {
        return 0;
    }
}

void hex_text(const void *bytes, int count, char *out) noexcept
{
    static const char digits[] = "0123456789ABCDEF";
    if (!out)
        return;
    const auto *b = static_cast<const unsigned char *>(bytes);
    for (int k = 0; k < count; ++k) {
        out[2 * k] = digits[b[k] >> 4];
        out[2 * k + 1] = digits[b[k] & 15];
    }
    out[2 * (count > 0 ? count : 0)] = '\0';
}

void error_line(const char *text) noexcept
{
    try {
        session().log().error(text ? text : "");
    } catch (...) {
    }
}

void put_number(double value, int width) noexcept
{
    try {
        listing_state().pending += format_code(value, HOST_FMT_BEST, width);
    } catch (...) {
    }
}

int listing_indent(int column) noexcept
{
    try {
        ListingState &st = listing_state();
        int before = st.indent;
        // A column below 1 leaves the indentation unchanged, so passing 0 only reports it; the
        // previous value is returned either way so a caller can restore it.
        if (column >= 1)
            st.indent = column;
        return before;
    } catch (...) {
        return 1;
    }
}

int line_position() noexcept
{
    try {
        return static_cast<int>(listing_state().pending.size());
    } catch (...) {
        return 0;
    }
}

}  // namespace

ListingState &listing_state()
{
    // operator[] creates a default state (page size 60, indent 1) for a session seen for the first
    // time.
    return states()[&session()];
}

void register_listing_entries(Session &s)
{
    ListingState fresh;
    auto size = s.settings().options.find("PAGESIZE");
    if (size != s.settings().options.end()) {
        // atoi gives 0 for a non-numeric value, which the range check rejects, leaving 60 lines
        // per page.
        int n = std::atoi(size->second.c_str());
        if (n >= 15 && n <= 32767)
            fresh.page_size = n;
    }
    // Registration always starts the session's listing afresh, dropping any earlier pending line
    // and page count.
    states()[&s] = fresh;
    s.register_entry<HOST_PRINT_LINE>(&print_line);
    s.register_entry<HOST_PUT_FORMAT>(&put_format);
    s.register_entry<HOST_PUT_TEXT>(&put_text);
    s.register_entry<HOST_PUT_INT>(&put_int);
    s.register_entry<HOST_PUT_REPEAT>(&put_repeat);
    s.register_entry<HOST_END_LINE>(&end_line);
    s.register_entry<HOST_LINE_SIZE>(&line_size);
    s.register_entry<HOST_LINES_LEFT>(&lines_left);
    s.register_entry<HOST_NEW_PAGE>(&new_page);
    s.register_entry<HOST_SKIP_LINES>(&skip_lines);
    s.register_entry<HOST_FORMAT_NUMBER>(&format_number);
    s.register_entry<HOST_CHOOSE_FORMAT>(&choose_format);
    s.register_entry<HOST_SPLIT_TEXT>(&split);
    s.register_entry<HOST_HEX_TEXT>(&hex_text);
    s.register_entry<HOST_ERROR_LINE>(&error_line);
    s.register_entry<HOST_PUT_NUMBER>(&put_number);
    s.register_entry<HOST_LISTING_INDENT>(&listing_indent);
    s.register_entry<HOST_LINE_POSITION>(&line_position);
}

}  // namespace host
