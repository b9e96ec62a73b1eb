// The listing: the lines of the procedure's printed diagnostics (memory
// maps, matrix listings) with the page geometry the matrix printer plans
// by, and the host's number formatter.
//
// Listing lines go into the procedure's listing, in order with the tables
// of its output manager (Objects::listing_line). A page holds PAGESIZE
// lines (system option, 60 by default); the printer asks how many are left
// on the current page (counted by the output manager's listing, tables
// included, while one is open) and starts a new page with a form-feed
// line. Lines are built in pieces (put_*) and start at the listing's
// indentation column.
#ifndef DUALMAP_HOST_LISTING_H
#define DUALMAP_HOST_LISTING_H

#include <string>
#include <vector>

namespace host {

class Session;

// What the listing of one session holds.
struct ListingState {
    std::string pending;     // the line being built
    int page_size = 60;      // lines per page
    int line_on_page = 0;    // lines written on the current page
    int indent = 1;          // column where lines start (1-based)
    int pages = 1;           // pages begun
};

// The listing state of the running session (created on first use).
ListingState &listing_state();

// The host's number formatter: value by format code (module/host_abi.h,
// HOST_FMT_*) right-aligned in width characters; stars when it does not fit.
std::string format_code(double value, int code, int width);

// The fixed format code for values up to largest in width positions, or
// HOST_FMT_BEST when none fits.
int choose_code(double largest, int width);

// One line of a split text: its offset in the text and its length.
struct TextPiece {
    int start = 0;
    int length = 0;
};

// Splits text at blanks into lines of at most width characters (a longer
// word is cut); at most `most` lines, the last one cut to width. Leading
// blanks of each line are skipped; an empty or blank text gives no line.
std::vector<TextPiece> split_text(const std::string &text, int width, int most);

// Registers the listing entries: the listing lines of family 42 and the
// printer services of family 43.
void register_listing_entries(Session &s);

}  // namespace host

#endif
