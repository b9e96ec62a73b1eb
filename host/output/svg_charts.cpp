// The scree plot as an SVG bar chart.
#include "host/output/svg_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/output/svg_plot.h"

namespace host::output {

namespace {

constexpr double kBarWidth = 34;
constexpr double kBarGap = 12;
constexpr double kPlotHeight = 180;
constexpr double kLeft = 56, kTop = 34, kBottom = 40, kRight = 16;

// The value is printed with two decimals. Anything under 0.005 in magnitude prints as 0.00, so a
// tiny negative never shows as "-0.00".
std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
    return buf;
}

// This returns the first numeric column (neither label nor text) with that exact name, or -1 when
// there is none.
int column_named(const Table &t, const char *name)
{
    for (size_t c = 0; c < t.columns.size(); ++c) {
        if (t.columns[c].name == name && !t.columns[c].is_label && !t.columns[c].is_text)
            return static_cast<int>(c);
    }
    return -1;
}

// The finite number in row at column c, or NaN.
double cell_number(const std::vector<Cell> &row, int c)
{
    // An out-of-range index (including -1), a text cell or a missing cell gives NaN, so callers
    // can filter with isfinite. A stored non-finite number passes through unchanged.
    if (c < 0 || static_cast<size_t>(c) >= row.size() || row[static_cast<size_t>(c)].is_text ||
        row[static_cast<size_t>(c)].missing)
        return std::nan("");
    return row[static_cast<size_t>(c)].number;
}

// Whether the row is the table's total: its control column is marked.
bool is_total(const Table &t, const std::vector<Cell> &row)
{
    for (size_t c = 0; c < t.columns.size() && c < row.size(); ++c) {
        // Any non-blank text in a control-flagged column marks the row as a total. A column past
        // the row's end is not looked at.
        if (t.columns[c].is_control && row[c].text.find_first_not_of(' ') != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

bool has_scree(const Table &t)
{
    static const char *const kTables[] = {"Inertias", "AdjInGreenacre", "AdjInBenzecri"};
    // The table's name must match exactly and it must also have a numeric "Percent" column; either
    // test failing gives false.
    return std::find_if(std::begin(kTables), std::end(kTables), [&](const char *n) { return t.name == n; }) !=
               std::end(kTables) &&
           column_named(t, "Percent") >= 0;
}

std::string render_scree_svg(const Table &t)
{
    const int percent = column_named(t, "Percent");
    // AdjInertia is preferred, then Inertia. If neither exists, inertia stays -1, cell_number
    // gives NaN, and the tooltips leave the inertia out.
    int inertia = column_named(t, "AdjInertia");
    if (inertia < 0)
        inertia = column_named(t, "Inertia");
    struct Bar {
        double percent, inertia;
    };
    std::vector<Bar> bars;
    for (const auto &row : t.rows) {
        const double p = cell_number(row, percent);
        // Totals and rows whose percent is not finite get no bar, so the numbers under the bars
        // count only the drawn rows.
        if (!is_total(t, row) && std::isfinite(p))
            bars.push_back({p, cell_number(row, inertia)});
    }
    if (bars.empty())
        return "";
    double top = 0;
    for (const Bar &b : bars)
        top = std::max(top, b.percent);
    // a scale in steps of 5, 10 or 20 percent just above the tallest bar
    const double step = top <= 25 ? 5 : top <= 50 ? 10 : 20;
    const double scale_top = std::max(step, std::ceil(top / step) * step);
    // k is pixels per percent: 180 / 40 = 4.5 for the example above.
    const double k = kPlotHeight / scale_top;
    const std::string title = "Share of inertia by dimension" + (t.title.empty() ? "" : ": " + t.title);
    // Each bar takes its width plus a gap before it, with one more gap after the last. Three bars
    // end at 56 + 3*46 + 12 = 206.
    const double bars_right = kLeft + static_cast<double>(bars.size()) * (kBarWidth + kBarGap) + kBarGap;
    // The chart is widened when the title, estimated at 13 px per character, would run past the
    // bars.
    const double width = std::max(bars_right + kRight,
                                  kLeft + static_cast<double>(text_length(title)) * kCharWidth * 13 + kRight);
    const double height = kTop + kPlotHeight + kBottom;
    const double base = kTop + kPlotHeight;

    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"scree\" width=\"" + num(width) +
                      "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
                      "\" font-family=\"Arial, Liberation Sans, Helvetica, sans-serif\">\n";
    out += "<title>" + xml_escape(title) + "</title>\n";
    out += "<text class=\"title\" x=\"" + num(kLeft) + "\" y=\"18\" font-size=\"13\" font-weight=\"bold\">" +
           xml_escape(title) + "</text>\n";
    // The small epsilon keeps the top gridline at scale_top despite rounding in the repeated
    // additions. Steps are whole numbers, so the int cast loses nothing.
    for (double v = 0; v <= scale_top + 1e-9; v += step) {
        const double y = base - v * k;
        out += "<line class=\"grid\" x1=\"" + num(kLeft) + "\" y1=\"" + num(y) + "\" x2=\"" + num(bars_right) +
               "\" y2=\"" + num(y) + "\" stroke=\"#dddddd\"/>\n";
        out += "<text class=\"ytick-label\" x=\"" + num(kLeft - 6) + "\" y=\"" + num(y) +
               "\" text-anchor=\"end\" dominant-baseline=\"central\" font-size=\"10\">" +
               std::to_string(static_cast<int>(v)) + "%</text>\n";
    }
    for (size_t d = 0; d < bars.size(); ++d) {
        const double x = kLeft + kBarGap + static_cast<double>(d) * (kBarWidth + kBarGap);
        // A negative percent is drawn with zero height; its tooltip and value label still show the
        // real number.
        const double h = std::max(0.0, bars[d].percent) * k;
        char tip[128];
        // snprintf truncates the tooltip to fit the 128-byte buffer.
        if (std::isfinite(bars[d].inertia))
            std::snprintf(tip, sizeof tip, "Dimension %zu: %.2f%% (inertia %.4f)", d + 1, bars[d].percent,
                          bars[d].inertia);
        else
            std::snprintf(tip, sizeof tip, "Dimension %zu: %.2f%%", d + 1, bars[d].percent);
        out += "<rect class=\"bar\" x=\"" + num(x) + "\" y=\"" + num(base - h) + "\" width=\"" + num(kBarWidth) +
               "\" height=\"" + num(h) + "\" fill=\"#1f4e9c\"><title>" + tip + "</title></rect>\n";
        char value[32];
        // The value is shown with one decimal, 4 px above the bar top (above the baseline for a
        // zero bar).
        std::snprintf(value, sizeof value, "%.1f", bars[d].percent);
        out += "<text class=\"bar-value\" x=\"" + num(x + kBarWidth / 2) + "\" y=\"" + num(base - h - 4) +
               "\" text-anchor=\"middle\" font-size=\"10\">" + value + "</text>\n";
        out += "<text class=\"xtick-label\" x=\"" + num(x + kBarWidth / 2) + "\" y=\"" + num(base + 14) +
               "\" text-anchor=\"middle\" font-size=\"10\">" + std::to_string(d + 1) + "</text>\n";
    }
    out += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" y1=\"" + num(base) + "\" x2=\"" + num(bars_right) +
           "\" y2=\"" + num(base) + "\" stroke=\"#444444\"/>\n";
    out += "<text class=\"axis-title\" x=\"" + num((kLeft + bars_right) / 2) + "\" y=\"" + num(base + 32) +
           "\" text-anchor=\"middle\" font-size=\"11\">Dimension</text>\n";
    return out + "</svg>\n";
}

bool has_contributions(const Table &t)
{
    if (t.name != "RowContr" && t.name != "ColContr")
        return false;
    bool label = false, dim = false;
    for (const Column &c : t.columns) {
        // Dim1 is matched by name only. The label column must be both flagged as a label and named
        // "Label".
        label = label || (c.is_label && c.name == "Label");
        dim = dim || c.name == "Dim1";
    }
    return label && dim;
}

std::string render_contributions_svg(const Table &t, int dim, size_t max_points)
{
    int label = -1;
    // The loop does not stop, so if several columns qualify the last one wins.
    for (size_t c = 0; c < t.columns.size(); ++c) {
        if (t.columns[c].is_label && t.columns[c].name == "Label")
            label = static_cast<int>(c);
    }
    const int column = column_named(t, ("Dim" + std::to_string(dim)).c_str());
    if (label < 0 || column < 0)
        return "";
    struct Bar {
        std::string label;
        double value;
    };
    std::vector<Bar> bars;
    for (const auto &row : t.rows) {
        const double v = cell_number(row, column);
        // Only rows with a finite value and a cell at the label's index get a bar.
        if (std::isfinite(v) && static_cast<size_t>(label) < row.size())
            bars.push_back({row[static_cast<size_t>(label)].text, v});
    }
    if (bars.empty())
        return "";
    const size_t total = bars.size();
    // The average is taken over every row with a finite value, before the cut to max_points. The
    // dashed line therefore stays 1/n of all points even when fewer are drawn.
    const double average = 1.0 / static_cast<double>(total);
    // The sort is stable, so equal contributions keep the table's order.
    std::stable_sort(bars.begin(), bars.end(), [](const Bar &a, const Bar &b) { return a.value > b.value; });
    if (bars.size() > max_points)
        bars.resize(max_points);
    // top starts at the average so the dashed line always lies inside the chart. For 4 points all
    // at 0.1, top is 0.25.
    double names = 0, top = average;
    for (const Bar &b : bars) {
        names = std::max(names, label_text_width(b.label));
        top = std::max(top, b.value);
    }
    const double row_height = 16, chart = 320, left = names + 16, head = 28;
    const double k = chart / top;
    // The extra 16 px of height hold the "not shown" note, added only when bars were cut.
    const double left_out_line = bars.size() < total ? 16 : 0;
    const std::string title = "Contributions to dimension " + std::to_string(dim) + (t.title.empty() ? "" : ": " + t.title);
    const double width =
        std::max(left + chart + 60, 8 + static_cast<double>(text_length(title)) * kCharWidth * 13 + 16);
    const double height = head + static_cast<double>(bars.size()) * row_height + 24 + left_out_line;
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"contributions\" width=\"" + num(width) +
                      "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
                      "\" font-family=\"Arial, Liberation Sans, Helvetica, sans-serif\">\n";
    out += "<title>" + xml_escape(title) + "</title>\n";
    out += "<text class=\"title\" x=\"8\" y=\"18\" font-size=\"13\" font-weight=\"bold\">" + xml_escape(title) +
           "</text>\n";
    for (size_t r = 0; r < bars.size(); ++r) {
        const double y = head + static_cast<double>(r) * row_height;
        char tip[64];
        // The value part of the tooltip follows the escaped label inside the rect's title.
        std::snprintf(tip, sizeof tip, ": %.4f", bars[r].value);
        out += "<text class=\"bar-label\" x=\"" + num(left - 6) + "\" y=\"" + num(y + row_height / 2) +
               "\" text-anchor=\"end\" dominant-baseline=\"central\" font-size=\"11\">" +
               xml_escape(bars[r].label) + "</text>\n";
        out += "<rect class=\"bar\" x=\"" + num(left) + "\" y=\"" + num(y + 2) + "\" width=\"" +
               num(std::max(0.0, bars[r].value) * k) + "\" height=\"" + num(row_height - 4) +
               "\" fill=\"#1f4e9c\"><title>" + xml_escape(bars[r].label) + tip + "</title></rect>\n";
    }
    const double bottom = head + static_cast<double>(bars.size()) * row_height;
    // std::to_string prints six decimals and substr keeps six characters: 1/4 gives "0.250000" and
    // becomes "0.2500"; 1/3 becomes "0.3333".
    out += "<line class=\"average\" x1=\"" + num(left + average * k) + "\" y1=\"" + num(head) + "\" x2=\"" +
           num(left + average * k) + "\" y2=\"" + num(bottom) +
           "\" stroke=\"#c0392b\" stroke-dasharray=\"4 3\"><title>average contribution " +
           std::to_string(average).substr(0, 6) + "</title></line>\n";
    out += "<text class=\"axis-title\" x=\"" + num(left) + "\" y=\"" + num(bottom + 16) +
           "\" font-size=\"10\">dashed: the average contribution, 1/" + std::to_string(total) + "</text>\n";
    // The note counts bars cut by max_points. Rows without a finite value are not included.
    if (left_out_line > 0)
        out += "<text class=\"note\" x=\"" + num(left) + "\" y=\"" + num(bottom + 32) + "\" font-size=\"10\">" +
               std::to_string(total - bars.size()) + " smaller contributions not shown</text>\n";
    return out + "</svg>\n";
}

}  // namespace host::output
