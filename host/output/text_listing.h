// The text listing renderer: a table of the output model as lines of at
// most LINESIZE characters. A table wider than the line is split into
// panels, each repeating the label columns with as many value columns as
// fit. A control column is not shown: it marks the rows labelled "Total".
// ListingWriter adds what a listing of many tables needs: group headings,
// notes, one-line mentions of graphs and pages of PAGESIZE lines.
#ifndef DUALMAP_HOST_OUTPUT_TEXT_LISTING_H
#define DUALMAP_HOST_OUTPUT_TEXT_LISTING_H

#include <string>

#include "host/output/table_model.h"

namespace host::output {

// The lines of table (each ended by '\n'): title, BY line, a blank line,
// then per panel the column headings and the rows, and a blank line after
// each panel; then its notes as "NOTE: " lines and a blank line. A table
// of notes alone gives only the note lines. linesize below 20 is taken as
// 20. Missing cells are blank.
std::string render_text(const Table &table, int linesize);

// The format code column c of t is shown with: for a fixed format without
// decimals and for the general format, the decimals that fit the largest
// value in the width (a general column of whole numbers only keeps them
// whole); HOST_FMT_BEST otherwise.
int column_code(const Table &t, size_t c, const NumberFormat &f);

// The text of one number cell in format f: integers at their width
// (widened when the value needs more), or fixed_code (the column's code,
// see column_code) for fixed and general formats; in a general column a
// nonzero value those decimals would show as zero is scientific instead.
std::string format_cell(double value, const NumberFormat &f, int fixed_code);

// The listing of one stream of delivered output, page by page: each call
// returns the text to append. A table that does not fit the rest of the
// page starts a new one when its title, headings and first row would be
// cut apart; a table that crosses a page boundary repeats its title, BY
// line and column headings after the form feed. A group's title heads the
// group's first item once (not for the groups that wrap a single table
// and its percent version, which carry the table's own title).
class ListingWriter {
public:
    // pagesize < 1: one endless page.
    ListingWriter(int linesize, int pagesize);

    std::string table(const Table &t);
    // One line naming the plot and where it was drawn (where: "the HTML
    // report r.html", a file name...); the drawing is the report
    // renderers' job. Nothing at all when where is empty: no graphic
    // output was asked, so the listing does not point at one.
    std::string graph(const Graph &g, const std::string &where);
    // One line the procedure printed, on the current page or on a new one
    // when the page is full; the form feed line "\f" starts a new page
    // unless the page is still empty.
    std::string line(const std::string &text);

    int lines_on_page() const { return line_; }

private:
    void emit(std::string &out, const std::string &line);
    void new_page(std::string &out);
    bool full(size_t more) const;
    // The group's title once, before its first item; spaced: a blank line
    // after it (before a table, not before a plot's single line).
    void group_heading(std::string &out, const std::string &group, const std::string &title,
                       int id, const std::string &first_name, size_t keep, bool spaced);

    int linesize_;
    int pagesize_;
    int line_ = 0;
    int group_ = 0;
};

}  // namespace host::output

#endif
