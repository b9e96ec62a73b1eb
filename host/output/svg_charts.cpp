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

std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
    return buf;
}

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
    if (c < 0 || static_cast<size_t>(c) >= row.size() || row[static_cast<size_t>(c)].is_text ||
        row[static_cast<size_t>(c)].missing)
        return std::nan("");
    return row[static_cast<size_t>(c)].number;
}

// Whether the row is the table's total: its control column is marked.
bool is_total(const Table &t, const std::vector<Cell> &row)
{
    for (size_t c = 0; c < t.columns.size() && c < row.size(); ++c) {
        if (t.columns[c].is_control && row[c].text.find_first_not_of(' ') != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

bool has_scree(const Table &t)
{
    static const char *const kTables[] = {"Inertias", "AdjInGreenacre", "AdjInBenzecri"};
    return std::find_if(std::begin(kTables), std::end(kTables), [&](const char *n) { return t.name == n; }) !=
               std::end(kTables) &&
           column_named(t, "Percent") >= 0;
}

std::string render_scree_svg(const Table &t)
{
    const int percent = column_named(t, "Percent");
    int inertia = column_named(t, "AdjInertia");
    if (inertia < 0)
        inertia = column_named(t, "Inertia");
    struct Bar {
        double percent, inertia;
    };
    std::vector<Bar> bars;
    for (const auto &row : t.rows) {
        const double p = cell_number(row, percent);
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
    const double k = kPlotHeight / scale_top;
    const std::string title = "Share of inertia by dimension" + (t.title.empty() ? "" : ": " + t.title);
    const double bars_right = kLeft + static_cast<double>(bars.size()) * (kBarWidth + kBarGap) + kBarGap;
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
        const double h = std::max(0.0, bars[d].percent) * k;
        char tip[128];
        if (std::isfinite(bars[d].inertia))
            std::snprintf(tip, sizeof tip, "Dimension %zu: %.2f%% (inertia %.4f)", d + 1, bars[d].percent,
                          bars[d].inertia);
        else
            std::snprintf(tip, sizeof tip, "Dimension %zu: %.2f%%", d + 1, bars[d].percent);
        out += "<rect class=\"bar\" x=\"" + num(x) + "\" y=\"" + num(base - h) + "\" width=\"" + num(kBarWidth) +
               "\" height=\"" + num(h) + "\" fill=\"#1f4e9c\"><title>" + tip + "</title></rect>\n";
        char value[32];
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

}  // namespace host::output
