// Text listing of tables: every cell is formatted first, so each column
// takes the width of its widest text (its heading included), and panels are
// cut from those widths. The writer then places the lines on pages.
#include "host/output/text_listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/listing/listing.h"
#include "host/output/display_text.h"
#include "host/text.h"
#include "module/host_abi.h"

namespace host::output {

namespace {

constexpr int kGap = 2;   // blanks between columns

// Padding counts display columns, not bytes, so accented and wide labels
// line up with the numbers beside them.
std::string pad_display_left(const std::string &s, size_t width)
{
    const size_t w = display_width(s);
    return w >= width ? s : std::string(width - w, ' ') + s;
}

std::string pad_display_right(const std::string &s, size_t width)
{
    const size_t w = display_width(s);
    return w >= width ? s : s + std::string(width - w, ' ');
}

// A laid-out column: its heading, its texts, one per row, and its width.
struct Laid {
    std::string header;
    std::vector<std::string> texts;
    size_t width = 0;
    bool left = false;      // left-aligned
    bool repeated = false;  // a label column, repeated in every panel
};

// The lines of one table, before they are placed on pages.
struct Panel {
    std::string heading;
    std::vector<std::string> rows;
};
struct Layout {
    std::vector<std::string> head;   // title, BY line, blank
    std::vector<Panel> panels;
    std::vector<std::string> notes;  // "NOTE: " lines
};

Laid lay_out(const Table &t, size_t c)
{
    const Column &col = t.columns[c];
    Laid l;
    l.header = visible_text(col.header);
    l.left = col.is_label || col.is_text;
    l.repeated = col.is_label;
    int code = column_code(t, c, col.format);
    for (const auto &row : t.rows) {
        std::string s;
        if (c < row.size()) {
            const Cell &cell = row[c];
            if (cell.is_text)
                s = trim_right(visible_text(cell.text));
            else if (cell.missing)
                s.clear();
            else if (col.is_integer)
                s = std::isfinite(cell.number) ? format_code(cell.number, HOST_FMT_INTEGER, 12) : ".";
            else
                s = format_cell(cell.number, col.format, code);
        }
        if (!l.left)
            s = trim(s);
        l.width = std::max(l.width, display_width(s));
        l.texts.push_back(std::move(s));
    }
    l.width = std::max({l.width, display_width(l.header), size_t{1}});
    return l;
}

// The label column that names the rows a control column marks.
Laid total_labels(const Table &t, size_t control)
{
    Laid l;
    l.left = true;
    l.repeated = true;
    for (const auto &row : t.rows) {
        bool marked = control < row.size() && !trim(row[control].text).empty();
        l.texts.push_back(marked ? "Total" : "");
    }
    l.width = 5;
    return l;
}

Layout layout(const Table &t, int linesize)
{
    linesize = std::max(linesize, 20);
    Layout out;
    for (const std::string &n : t.notes)
        out.notes.push_back("NOTE: " + n);
    if (t.columns.empty())
        return out;
    if (!t.title.empty())
        out.head.push_back(t.title);
    if (!t.by.empty())
        out.head.push_back(visible_text(t.by));
    out.head.push_back("");

    std::vector<Laid> laid;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        if (t.columns[c].is_control)
            laid.insert(laid.begin(), total_labels(t, c));
    }
    for (size_t c = 0; c < t.columns.size(); ++c) {
        if (!t.columns[c].is_control)
            laid.push_back(lay_out(t, c));
    }
    std::vector<size_t> labels, values;
    for (size_t k = 0; k < laid.size(); ++k)
        (laid[k].repeated ? labels : values).push_back(k);
    size_t label_width = 0;
    for (size_t k : labels)
        label_width += laid[k].width + (label_width ? kGap : 0);

    // Panels: the label columns and as many value columns as fit.
    size_t next = 0;
    do {
        std::vector<size_t> cols = labels;
        size_t used = label_width;
        while (next < values.size()) {
            size_t w = laid[values[next]].width + (used ? kGap : 0);
            if (cols.size() > labels.size() && used + w > static_cast<size_t>(linesize))
                break;
            cols.push_back(values[next++]);
            used += w;
        }
        Panel p;
        std::string line;
        for (size_t k = 0; k < cols.size(); ++k) {
            const Laid &l = laid[cols[k]];
            if (k)
                line += std::string(kGap, ' ');
            line += l.left ? pad_display_right(l.header, l.width) : pad_display_left(l.header, l.width);
        }
        p.heading = trim_right(line);
        for (size_t r = 0; r < t.rows.size(); ++r) {
            line.clear();
            for (size_t k = 0; k < cols.size(); ++k) {
                const Laid &l = laid[cols[k]];
                if (k)
                    line += std::string(kGap, ' ');
                line += l.left ? pad_display_right(l.texts[r], l.width) : pad_display_left(l.texts[r], l.width);
            }
            p.rows.push_back(trim_right(line));
        }
        out.panels.push_back(std::move(p));
    } while (next < values.size());
    return out;
}

}  // namespace

int column_code(const Table &t, size_t c, const NumberFormat &f)
{
    if (f.kind == NumberFormat::Kind::Integer || (f.kind == NumberFormat::Kind::Fixed && f.decimals >= 0))
        return HOST_FMT_BEST;
    double largest = 0;
    bool integral = true;
    for (const auto &row : t.rows) {
        if (c < row.size() && !row[c].is_text && !row[c].missing && std::isfinite(row[c].number)) {
            const double a = std::fabs(row[c].number);
            largest = std::max(largest, a);
            integral = integral && a == std::floor(a);
        }
    }
    if (f.kind == NumberFormat::Kind::General && integral)
        return HOST_FMT_BEST;   // counts and dimension numbers stay whole
    // One number of decimals for the whole column keeps its points aligned,
    // whole numbers included; a nonzero value too small for them is shown
    // in scientific form by format_cell rather than as zero.
    return choose_code(largest, f.width);
}

std::string format_cell(double value, const NumberFormat &f, int fixed_code)
{
    if (std::isnan(value))
        return ".";
    switch (f.kind) {
    case NumberFormat::Kind::Integer: {
        std::string s = format_code(value, HOST_FMT_INTEGER, std::max(f.width, 20));
        return pad_display_left(trim(s), static_cast<size_t>(f.width));
    }
    case NumberFormat::Kind::Fixed: {
        int code = f.decimals >= 0 ? f.decimals : fixed_code;
        return format_code(value, code, f.width);
    }
    default:
        if (fixed_code >= 0 && fixed_code <= 32 && value != 0 && std::fabs(value) < 0.5 * std::pow(10.0, -fixed_code))
            return format_code(value, HOST_FMT_SCI, f.width);
        return format_code(value, fixed_code, f.width);
    }
}

std::string render_text(const Table &t, int linesize)
{
    Layout l = layout(t, linesize);
    std::string out;
    for (const std::string &s : l.head)
        out += s + "\n";
    for (const Panel &p : l.panels) {
        out += p.heading + "\n";
        for (const std::string &r : p.rows)
            out += r + "\n";
        out += "\n";
    }
    for (const std::string &n : l.notes)
        out += n + "\n";
    if (!l.notes.empty())
        out += "\n";
    return out;
}

ListingWriter::ListingWriter(int linesize, int pagesize) : linesize_(linesize), pagesize_(pagesize) {}

void ListingWriter::emit(std::string &out, const std::string &line)
{
    out += line + "\n";
    ++line_;
}

void ListingWriter::new_page(std::string &out)
{
    out += "\f\n";
    line_ = 0;
}

bool ListingWriter::full(size_t more) const
{
    return pagesize_ > 0 && line_ > 0 && static_cast<size_t>(line_) + more > static_cast<size_t>(pagesize_);
}

void ListingWriter::group_heading(std::string &out, const std::string &group, const std::string &title,
                                  int id, const std::string &first_name, size_t keep, bool spaced)
{
    if (id == 0 || id == group_)
        return;
    group_ = id;
    // a group named after its first table only wraps that table
    if (title.empty() || first_name.rfind(group, 0) == 0)
        return;
    if (full((spaced ? 2 : 1) + keep))
        new_page(out);
    emit(out, title);
    if (spaced)
        emit(out, "");
}

std::string ListingWriter::table(const Table &t)
{
    Layout l = layout(t, linesize_);
    std::string out;
    size_t first = l.panels.empty() ? 0 : 1 + std::min<size_t>(1, l.panels[0].rows.size());
    size_t keep = l.head.size() + first;
    if (l.panels.empty())
        keep = std::min<size_t>(l.notes.size(), 1);
    group_heading(out, t.group, t.group_title, t.group_id, t.name, keep, true);
    if (full(keep))
        new_page(out);
    for (const std::string &s : l.head)
        emit(out, s);
    for (const Panel &p : l.panels) {
        if (full(1 + std::min<size_t>(1, p.rows.size()))) {
            new_page(out);
            for (const std::string &s : l.head)
                emit(out, s);
        }
        emit(out, p.heading);
        for (const std::string &r : p.rows) {
            if (full(1)) {
                new_page(out);
                for (const std::string &s : l.head)
                    emit(out, s);
                emit(out, p.heading);
            }
            emit(out, r);
        }
        // a blank line at a page's end is not carried over to the next
        if (!full(1))
            emit(out, "");
    }
    for (const std::string &n : l.notes) {
        if (full(1))
            new_page(out);
        emit(out, n);
    }
    if (!l.notes.empty() && !full(1))
        emit(out, "");
    return out;
}

std::string ListingWriter::graph(const Graph &g, const std::string &where)
{
    std::string out;
    if (where.empty())
        return out;
    std::string what = !g.subtitle.empty()
                           ? g.subtitle
                           : "Dim" + std::to_string(g.y) + " versus Dim" + std::to_string(g.x);
    // the one line naming the plot sits right under its heading
    group_heading(out, g.group, g.group_title, g.group_id, g.name, 1, false);
    if (full(2))
        new_page(out);
    emit(out, "Configuration plot: " + what + ", in " + where);
    emit(out, "");
    return out;
}

std::string ListingWriter::line(const std::string &text)
{
    std::string out;
    if (text == "\f") {
        if (line_ > 0)
            new_page(out);
        return out;
    }
    if (full(1))
        new_page(out);
    emit(out, text);
    return out;
}

}  // namespace host::output
