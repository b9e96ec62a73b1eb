// Text listing of one table: every cell is formatted first, so each column
// takes the width of its widest text (its heading included), and panels are
// cut from those widths.
#include "host/output/text_listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/listing/listing.h"
#include "module/host_abi.h"

namespace host::output {

namespace {

constexpr int kGap = 2;   // blanks between columns

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string pad_left(const std::string &s, size_t width)
{
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string pad_right(const std::string &s, size_t width)
{
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// A laid-out column: its texts, one per row, and its width.
struct Laid {
    std::vector<std::string> texts;
    size_t width = 0;
    bool left = false;
};

// The fixed code a column of format f uses when it states no decimals.
int column_code(const Table &t, size_t c, const NumberFormat &f)
{
    if (f.kind != NumberFormat::Kind::Fixed || f.decimals >= 0)
        return HOST_FMT_BEST;
    double largest = 0;
    for (const auto &row : t.rows) {
        if (c < row.size() && !row[c].is_text && std::isfinite(row[c].number))
            largest = std::max(largest, std::fabs(row[c].number));
    }
    return choose_code(largest, f.width);
}

Laid lay_out(const Table &t, size_t c)
{
    const Column &col = t.columns[c];
    Laid l;
    l.left = col.is_label;
    int code = column_code(t, c, col.format);
    for (const auto &row : t.rows) {
        std::string s;
        if (c < row.size()) {
            const Cell &cell = row[c];
            if (cell.is_text)
                s = rtrim(cell.text);
            else if (col.is_integer)
                s = std::isfinite(cell.number) ? format_code(cell.number, HOST_FMT_INTEGER, 12) : ".";
            else
                s = format_cell(cell.number, col.format, code);
        }
        if (!l.left)
            s = trim(s);
        l.width = std::max(l.width, s.size());
        l.texts.push_back(std::move(s));
    }
    l.width = std::max({l.width, col.header.size(), size_t{1}});
    return l;
}

}  // namespace

std::string format_cell(double value, const NumberFormat &f, int fixed_code)
{
    if (std::isnan(value))
        return ".";
    switch (f.kind) {
    case NumberFormat::Kind::Integer: {
        std::string s = format_code(value, HOST_FMT_INTEGER, std::max(f.width, 20));
        return pad_left(trim(s), static_cast<size_t>(f.width));
    }
    case NumberFormat::Kind::Fixed: {
        int code = f.decimals >= 0 ? f.decimals : fixed_code;
        return format_code(value, code, f.width);
    }
    default:
        return format_code(value, HOST_FMT_BEST, f.width);
    }
}

std::string render_text(const Table &t, int linesize)
{
    linesize = std::max(linesize, 20);
    std::string out;
    if (!t.title.empty())
        out += t.title + "\n";
    if (!t.by.empty())
        out += t.by + "\n";
    out += "\n";

    std::vector<Laid> laid;
    std::vector<size_t> labels, values;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        laid.push_back(lay_out(t, c));
        (t.columns[c].is_label ? labels : values).push_back(c);
    }
    size_t label_width = 0;
    for (size_t c : labels)
        label_width += laid[c].width + (label_width ? kGap : 0);

    // Panels: the label columns and as many value columns as fit.
    size_t next = 0;
    do {
        std::vector<size_t> panel = labels;
        size_t used = label_width;
        while (next < values.size()) {
            size_t w = laid[values[next]].width + (used ? kGap : 0);
            if (panel.size() > labels.size() && used + w > static_cast<size_t>(linesize))
                break;
            panel.push_back(values[next++]);
            used += w;
        }
        std::string line;
        for (size_t k = 0; k < panel.size(); ++k) {
            const Laid &l = laid[panel[k]];
            const std::string &h = t.columns[panel[k]].header;
            if (k)
                line += std::string(kGap, ' ');
            line += l.left ? pad_right(h, l.width) : pad_left(h, l.width);
        }
        out += rtrim(line) + "\n";
        for (size_t r = 0; r < t.rows.size(); ++r) {
            line.clear();
            for (size_t k = 0; k < panel.size(); ++k) {
                const Laid &l = laid[panel[k]];
                if (k)
                    line += std::string(kGap, ' ');
                line += l.left ? pad_right(l.texts[r], l.width) : pad_left(l.texts[r], l.width);
            }
            out += rtrim(line) + "\n";
        }
        out += "\n";
    } while (next < values.size());
    return out;
}

}  // namespace host::output
