// SVG rendering of a configuration plot. The frame is laid out first (one
// pixel scale for both axes, ranges that fit the points), then every point
// gets its marker and tooltip, and the labels go where place_labels puts
// them.
#include "host/output/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/output/label_placement.h"
#include "host/text.h"

namespace host::output {

namespace {

constexpr double kMinPlotSide = 300;    // a thin cloud still gets a readable map
constexpr double kLeft = 78;            // room for tick labels and the y title
constexpr double kRight = 24;
constexpr double kBottom = 56;          // tick labels and the x title
constexpr double kLegendHeight = 28;
constexpr double kNoteHeight = 18;
constexpr double kTitleLine = 20;
constexpr double kMinWidth = 360;
constexpr double kMargin = 0.05;        // of the larger span, around the points

const char *const kColours[] = {"#1f4e9c", "#c0392b", "#2e8b57", "#8e44ad"};

// A pixel coordinate as text: two decimals, never "-0.00".
std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
    return buf;
}

// The axes: each runs over the points' range with a margin (not rounded
// out to ticks, so the points fill the frame); ticks sit at multiples of
// one step inside it. One scale (pixels per unit) serves both.
struct Frame {
    double step = 1;
    int decimals = 0;
    double xlo = -1, xhi = 1, ylo = -1, yhi = 1;
    double scale = 1;
    double left = kLeft, top = 0, width = 0, height = 0;

    double px(double x) const { return left + (x - xlo) * scale; }
    double py(double y) const { return top + (yhi - y) * scale; }
    PixelBox area() const { return {left, top, left + width, top + height}; }
};

// A step of 1, 2, 2.5 or 5 times a power of ten giving about six ticks
// over span, and the decimals its tick labels need.
double nice_step(double span, int *decimals)
{
    double raw = span / 6;
    double power = std::floor(std::log10(raw));
    double magnitude = std::pow(10.0, power);
    double f = raw / magnitude;
    double nice = 10;
    int extra = 0;
    if (f <= 1)
        nice = 1;
    else if (f <= 2)
        nice = 2;
    else if (f <= 2.5) {
        nice = 2.5;
        extra = 1;
    } else if (f <= 5)
        nice = 5;
    if (nice == 10)
        power += 1;
    *decimals = std::max(0, static_cast<int>(-power) + extra);
    return nice * magnitude;
}

struct Drawn {
    double x = 0, y = 0;     // pixel position
    double vx = 0, vy = 0;   // the coordinates on the two axes
    double contribution = std::nan("");  // to the two axes' inertia, when known
    double quality = std::nan("");       // of representation, when known
    std::string statistics;  // the tooltip's second part
    int index = 1;           // class 1..4
    std::string label;
    std::string group;
};

Frame lay_out(const std::vector<double> &xs, const std::vector<double> &ys, const MapOptions &o)
{
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    for (size_t k = 0; k < xs.size(); ++k) {
        xmin = std::min(xmin, xs[k]);
        xmax = std::max(xmax, xs[k]);
        ymin = std::min(ymin, ys[k]);
        ymax = std::max(ymax, ys[k]);
    }
    double span = std::max(xmax - xmin, ymax - ymin);
    if (!(span > 0) || !std::isfinite(span)) {
        span = 2;
        xmin = ymin = -1;
        xmax = ymax = 1;
    }
    const double pad = kMargin * span;
    Frame f;
    f.xlo = xmin - pad;
    f.xhi = xmax + pad;
    f.ylo = ymin - pad;
    f.yhi = ymax + pad;
    const double width = std::max(o.width, kMinPlotSide), height = std::max(o.height, kMinPlotSide);
    f.scale = std::min(width / (f.xhi - f.xlo), height / (f.yhi - f.ylo));
    // Widen a thin side around its middle, so it stays readable.
    const double least = kMinPlotSide / f.scale;
    if (f.xhi - f.xlo < least) {
        const double mid = (f.xhi + f.xlo) / 2;
        f.xlo = mid - least / 2;
        f.xhi = mid + least / 2;
    }
    if (f.yhi - f.ylo < least) {
        const double mid = (f.yhi + f.ylo) / 2;
        f.ylo = mid - least / 2;
        f.yhi = mid + least / 2;
    }
    f.width = (f.xhi - f.xlo) * f.scale;
    f.height = (f.yhi - f.ylo) * f.scale;
    // About six ticks on the longer axis, but at least three on each
    auto ticks = [&](double lo, double hi) { return std::floor(hi / f.step) - std::ceil(lo / f.step) + 1; };
    double target = std::max(f.xhi - f.xlo, f.yhi - f.ylo);
    f.step = nice_step(target, &f.decimals);
    for (int finer = 0; finer < 4 && std::min(ticks(f.xlo, f.xhi), ticks(f.ylo, f.yhi)) < 3; ++finer) {
        target /= 2;
        f.step = nice_step(target, &f.decimals);
    }
    return f;
}

std::string tick_text(long k, const Frame &f)
{
    char buf[48];
    double v = static_cast<double>(k) * f.step;
    std::snprintf(buf, sizeof buf, "%.*f", f.decimals, k == 0 ? 0.0 : v);
    return buf;
}

// A marker of class index at (cx, cy); tooltip, when not empty, becomes
// its <title> (shown on hover, read by screen readers, no script needed).
// point >= 0 numbers the marker (data-point) so a reader can pair it with
// its label.
std::string marker(int index, double cx, double cy, const std::string &cls, const std::string &tooltip = "",
                   long point = -1)
{
    const double r = kMarkerRadius;
    const std::string fill = std::string(" fill=\"") + kColours[index - 1] + "\"";
    const std::string c = " class=\"" + cls + " m" + std::to_string(index) + "\"" +
                          (point >= 0 ? " data-point=\"" + std::to_string(point) + "\"" : "");
    const std::string end = tooltip.empty() ? "/>\n" : "><title>" + xml_escape(tooltip) + "</title>";
    auto close = [&](const char *tag) { return tooltip.empty() ? std::string() : std::string("</") + tag + ">\n"; };
    switch (index) {
    case 2:
        return "<rect" + c + " x=\"" + num(cx - r) + "\" y=\"" + num(cy - r) + "\" width=\"" + num(2 * r) +
               "\" height=\"" + num(2 * r) + "\"" + fill + end + close("rect");
    case 3:
        return "<path" + c + " d=\"M" + num(cx) + " " + num(cy - r) + " L" + num(cx + r) + " " + num(cy + r) +
               " L" + num(cx - r) + " " + num(cy + r) + " Z\"" + fill + end + close("path");
    case 4:
        return "<path" + c + " d=\"M" + num(cx) + " " + num(cy - r) + " L" + num(cx + r) + " " + num(cy) + " L" +
               num(cx) + " " + num(cy + r) + " L" + num(cx - r) + " " + num(cy) + " Z\"" + fill + end + close("path");
    default:
        return "<circle" + c + " cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\"" + fill + end +
               close("circle");
    }
}

// Importance of a label: active points before supplementary ones; among
// active points the larger contribution to the two axes, among
// supplementary ones the better quality, first. Without those statistics
// the farther from the origin of the map the earlier. Ties keep the
// points' order.
double importance(const Drawn &p, const Frame &f)
{
    const double dx = p.x - f.px(0), dy = p.y - f.py(0);
    const bool supplementary = p.index == 3 || p.index == 4;
    const double statistic = supplementary ? p.quality : p.contribution;
    const double rank = std::isfinite(statistic) ? 1e6 * (1 + statistic) : (dx * dx + dy * dy) / 1e6;
    return (supplementary ? 0 : 1e12) + rank;
}

// "contribution (Dim1, Dim2) 0.1234, 0.0012; squared cosine (Dim1, Dim2)
// 0.5, 0.1; quality 0.9" for the plotted
// dimensions xd, yd of p, as far as known.
std::string statistics_text(const PlotPoint &p, size_t xd, size_t yd)
{
    auto pair = [&](const std::vector<double> &v) {
        char buf[64];
        if (xd >= v.size() || yd >= v.size() || !std::isfinite(v[xd]) || !std::isfinite(v[yd]))
            return std::string();
        std::snprintf(buf, sizeof buf, "%.4f, %.4f", v[xd], v[yd]);
        return std::string(buf);
    };
    std::string out;
    const std::string dims = " (Dim" + std::to_string(xd + 1) + ", Dim" + std::to_string(yd + 1) + ") ";
    const std::string contribution = pair(p.contributions), cos2 = pair(p.squared_cosines);
    if (!contribution.empty())
        out += "contribution" + dims + contribution;
    if (!cos2.empty())
        out += (out.empty() ? "" : "; ") + std::string("squared cosine") + dims + cos2;
    if (std::isfinite(p.quality)) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "quality %.4f", p.quality);
        out += (out.empty() ? "" : "; ") + std::string(buf);
    }
    return out;
}

// The labels (and their leader lines) of points; *left_off counts the
// labels that could not be placed.
std::string draw_labels(const std::vector<Drawn> &points, const Frame &f, size_t max_labels, size_t *left_off)
{
    const double h = kLineHeight * kLabelFontSize;
    std::vector<LabelRequest> requests;
    for (const Drawn &p : points)
        requests.push_back({p.x, p.y, p.label.empty() ? 0.0 : label_text_width(p.label), h, importance(p, f)});
    const std::vector<LabelPlace> places = place_labels(requests, f.area(), kMarkerRadius, max_labels);
    std::string lines, texts;
    *left_off = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        const LabelPlace &at = places[k];
        if (!at.shown) {
            *left_off += !points[k].label.empty();
            continue;
        }
        if (at.leader)
            lines += "<line class=\"leader\" x1=\"" + num(at.x1) + "\" y1=\"" + num(at.y1) + "\" x2=\"" +
                     num(at.x2) + "\" y2=\"" + num(at.y2) + "\" stroke=\"" + kColours[points[k].index - 1] +
                     "\" stroke-width=\"1\" stroke-opacity=\"0.8\"/>\n";
        texts += "<text class=\"label\" data-point=\"" + std::to_string(k) + "\" x=\"" + num(at.box.x0) + "\" y=\"" + num((at.box.y0 + at.box.y1) / 2) +
                 "\" text-anchor=\"start\" dominant-baseline=\"central\" font-size=\"" + num(kLabelFontSize) +
                 "\" fill=\"" + kColours[points[k].index - 1] + "\">" + xml_escape(points[k].label) + "</text>\n";
    }
    return lines + texts;
}

// The frame, origin lines, ticks and axis titles; a one-dimensional map
// (line) has no vertical scale, so it gets neither ticks nor title there.
std::string axes(const Frame &f, const std::string &x_title, const std::string &y_title, bool line)
{
    const PixelBox a = f.area();
    std::string out = "<rect class=\"frame\" x=\"" + num(a.x0) + "\" y=\"" + num(a.y0) + "\" width=\"" +
                      num(f.width) + "\" height=\"" + num(f.height) + "\" fill=\"none\" stroke=\"#444444\"/>\n";
    if (f.xlo <= 0 && f.xhi >= 0)
        out += "<line class=\"origin\" x1=\"" + num(f.px(0)) + "\" y1=\"" + num(a.y0) + "\" x2=\"" +
               num(f.px(0)) + "\" y2=\"" + num(a.y1) + "\" stroke=\"#aaaaaa\" stroke-dasharray=\"4 3\"/>\n";
    if (f.ylo <= 0 && f.yhi >= 0)
        out += "<line class=\"origin\" x1=\"" + num(a.x0) + "\" y1=\"" + num(f.py(0)) + "\" x2=\"" + num(a.x1) +
               "\" y2=\"" + num(f.py(0)) + "\" stroke=\"#aaaaaa\" stroke-dasharray=\"4 3\"/>\n";
    for (long k = static_cast<long>(std::ceil(f.xlo / f.step)); k <= static_cast<long>(std::floor(f.xhi / f.step)); ++k) {
        double x = f.px(static_cast<double>(k) * f.step);
        out += "<line class=\"tick\" x1=\"" + num(x) + "\" y1=\"" + num(a.y1) + "\" x2=\"" + num(x) + "\" y2=\"" +
               num(a.y1 + 5) + "\" stroke=\"#444444\"/>\n";
        out += "<text class=\"xtick-label\" x=\"" + num(x) + "\" y=\"" + num(a.y1 + 17) +
               "\" text-anchor=\"middle\" font-size=\"10\">" + tick_text(k, f) + "</text>\n";
    }
    for (long k = static_cast<long>(std::ceil(f.ylo / f.step));
         !line && k <= static_cast<long>(std::floor(f.yhi / f.step)); ++k) {
        double y = f.py(static_cast<double>(k) * f.step);
        out += "<line class=\"tick\" x1=\"" + num(a.x0 - 5) + "\" y1=\"" + num(y) + "\" x2=\"" + num(a.x0) +
               "\" y2=\"" + num(y) + "\" stroke=\"#444444\"/>\n";
        out += "<text class=\"ytick-label\" x=\"" + num(a.x0 - 8) + "\" y=\"" + num(y) +
               "\" text-anchor=\"end\" dominant-baseline=\"central\" font-size=\"10\">" + tick_text(k, f) +
               "</text>\n";
    }
    const double tx = a.x0 + f.width / 2, ty = a.y1 + 38;
    out += "<text class=\"axis-title\" x=\"" + num(tx) + "\" y=\"" + num(ty) +
           "\" text-anchor=\"middle\" font-size=\"12\">" + xml_escape(x_title) + "</text>\n";
    if (line)
        return out;
    const double yx = 20, yy = a.y0 + f.height / 2;
    out += "<text class=\"axis-title\" x=\"" + num(yx) + "\" y=\"" + num(yy) + "\" transform=\"rotate(-90 " +
           num(yx) + " " + num(yy) + ")\" text-anchor=\"middle\" font-size=\"12\">" + xml_escape(y_title) +
           "</text>\n";
    return out;
}

// Legend texts longer than this many characters list fewer variables.
constexpr size_t kLegendTextMax = 48;

// One entry of the legend: the class's marker, its text, and the whole
// list of its variables as a tooltip when the text had to be shortened.
struct LegendEntry {
    int index = 1;
    std::string text;
    std::string full;   // "" when text says it all
};

// The plural heading of a class's points from its group text.
std::string class_heading(const std::string &group, bool named)
{
    static const std::pair<const char *, const char *> kHeadings[] = {
        {"Row", "Rows"}, {"Column", "Columns"}, {"Sup Row", "Supplementary rows"},
        {"Sup Col", "Supplementary columns"}, {"Active", "Active"}, {"Sup", "Supplementary"}};
    for (const auto &[from, to] : kHeadings) {
        if (group == from)
            return named ? to : group;
    }
    return group;
}

// The legend's entries: one per class present, in class order, named by the
// group text of its first point and the variables of its points ("Rows:
// Hair"); a long list of variables ends in an ellipsis and keeps the whole
// list for the tooltip.
std::vector<LegendEntry> legend_entries(const std::vector<Drawn> &points, const Graph &g)
{
    std::vector<LegendEntry> out;
    for (int index = 1; index <= 4; ++index) {
        auto first = std::find_if(points.begin(), points.end(), [&](const Drawn &p) { return p.index == index; });
        if (first == points.end())
            continue;
        const Graph::ClassVariables &vars = g.class_variables[static_cast<size_t>(index - 1)];
        LegendEntry e;
        e.index = index;
        e.text = first->group.empty() ? "Class " + std::to_string(index) : class_heading(first->group, !vars.names.empty());
        if (!vars.names.empty()) {
            const std::string separator = vars.crossed ? " \xC3\x97 " : ", ";   // crossed: multiplication sign
            std::string all;
            for (const std::string &name : vars.names)
                all += (all.empty() ? "" : separator) + name;
            std::string shown;
            size_t listed = 0;
            for (const std::string &name : vars.names) {
                const std::string next = shown + (shown.empty() ? "" : separator) + name;
                if (listed > 0 && text_length(e.text + ": " + next) > kLegendTextMax)
                    break;
                shown = next;
                ++listed;
            }
            if (listed < vars.names.size()) {
                shown += separator + "\xE2\x80\xA6";   // horizontal ellipsis
                e.full = e.text + ": " + all;
            }
            e.text += ": " + shown;
        }
        out.push_back(std::move(e));
    }
    return out;
}

double legend_entry_width(const std::string &name)
{
    return 2 * kMarkerRadius + 5 + static_cast<double>(text_length(name)) * kCharWidth * 11 + 18;
}

std::string legend(const std::vector<LegendEntry> &entries, const Frame &f, double below)
{
    std::string out = "<g class=\"legend\">\n";
    double x = f.left;
    const double y = f.top + f.height + kBottom + below + kLegendHeight / 2 - 4;
    for (const LegendEntry &e : entries) {
        out += "<g class=\"legend-entry\">";
        if (!e.full.empty())
            out += "<title>" + xml_escape(e.full) + "</title>";
        out += "\n" + marker(e.index, x + kMarkerRadius, y, "legend-marker");
        out += "<text class=\"legend-text\" x=\"" + num(x + 2 * kMarkerRadius + 5) + "\" y=\"" + num(y) +
               "\" dominant-baseline=\"central\" font-size=\"11\">" + xml_escape(e.text) + "</text>\n</g>\n";
        x += legend_entry_width(e.text);
    }
    return out + "</g>\n";
}

// text with every byte that is not part of a well-formed UTF-8 sequence,
// and every control character XML forbids, replaced by U+FFFD: a label
// read from Latin-1 data must not make the whole document unreadable.
std::string clean_utf8(const std::string &text)
{
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    size_t k = 0;
    while (k < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[k]);
        size_t n = c < 0x80                  ? 1
                   : c >= 0xC2 && c <= 0xDF ? 2
                   : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4
                                            : 0;
        bool ok = n > 0 && k + n <= text.size();
        for (size_t j = 1; ok && j < n; ++j)
            ok = (static_cast<unsigned char>(text[k + j]) & 0xC0) == 0x80;
        if (ok && n == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            ok = false;
        if (ok) {
            out.append(text, k, n);
            k += n;
        } else {
            out += kReplacement;
            ++k;
        }
    }
    return out;
}

}  // namespace

std::string xml_escape(const std::string &raw)
{
    const std::string text = clean_utf8(raw);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

size_t text_length(const std::string &text)
{
    size_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++n;
    }
    return n;
}

double label_text_width(const std::string &label)
{
    // Advance widths of ASCII 32..126 in thousandths of an em.
    static const short kAdvance[95] = {
        278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556,
        556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
        611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667,
        667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500,
        222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};
    double ems = 0;
    for (size_t k = 0; k < label.size();) {
        const unsigned char c = static_cast<unsigned char>(label[k]);
        if (c >= 32 && c < 127) {
            ems += kAdvance[c - 32] / 1000.0;
            ++k;
            continue;
        }
        // a multi-byte character: East Asian scripts (3-byte sequences from
        // U+1100 on, and 4-byte ones) take a full em; others three quarters
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        const bool wide = n == 4 || (n == 3 && !(c == 0xE2 || (c == 0xE1 && k + 1 < label.size() &&
                                                                static_cast<unsigned char>(label[k + 1]) < 0x84)));
        ems += wide ? 1.0 : 0.75;
        k += n;
    }
    return ems * kLabelFontSize + 1;
}

std::string render_svg(const Graph &g, const MapOptions &options)
{
    const size_t xd = static_cast<size_t>(std::max(g.x, 1) - 1), yd = static_cast<size_t>(std::max(g.y, 1) - 1);
    // one dimension on both axes: the points of a one-dimensional result on one line
    const bool line = g.x == g.y;
    std::vector<double> xs, ys;
    std::vector<const PlotPoint *> shown;
    for (const PlotPoint &p : g.points) {
        if (xd < p.coords.size() && yd < p.coords.size() && std::isfinite(p.coords[xd]) &&
            std::isfinite(p.coords[yd])) {
            xs.push_back(p.coords[xd]);
            ys.push_back(line ? 0.0 : p.coords[yd]);
            shown.push_back(&p);
        }
    }
    Frame f = lay_out(xs, ys, options);

    std::vector<std::string> head;
    std::string title = !g.title.empty() ? g.title : !g.head.empty() ? g.head : g.subtitle;
    if (!title.empty())
        head.push_back(title);
    if (!g.by.empty())
        head.push_back(g.by);
    f.top = 14 + static_cast<double>(head.size()) * kTitleLine + 8;
    std::vector<Drawn> points;
    for (size_t k = 0; k < shown.size(); ++k) {
        Drawn d;
        d.x = f.px(xs[k]);
        d.y = f.py(ys[k]);
        d.vx = xs[k];
        d.vy = ys[k];
        const PlotPoint &p = *shown[k];
        if (xd < p.contributions.size() && yd < p.contributions.size())
            d.contribution = p.contributions[xd] + p.contributions[yd];
        d.quality = p.quality;
        d.statistics = statistics_text(p, xd, yd);
        d.index = std::clamp(p.index, 1, 4);
        d.label = clean_utf8(trim(p.label));
        d.group = trim(p.group);
        points.push_back(std::move(d));
    }
    const auto entries = legend_entries(points, g);
    const bool with_legend = g.legend || entries.size() > 1;

    auto axis_title = [&](int d) {
        size_t i = static_cast<size_t>(std::max(d, 1) - 1);
        return i < g.axis_titles.size() && !g.axis_titles[i].empty() ? g.axis_titles[i]
                                                                    : "Dimension " + std::to_string(d);
    };
    size_t left_off = 0;
    const std::string labels = draw_labels(points, f, options.max_labels, &left_off);
    std::string note;
    if (left_off > 0)
        note = std::to_string(left_off) + " of " + std::to_string(points.size()) +
               " labels left off: they would cover another label or stand nearer another point than their own. "
               "Hover a point for its name.";

    // Wide enough for the plot, the heading lines, the note and the legend.
    double width = std::max(kLeft + f.width + kRight, kMinWidth);
    for (const std::string &line : head)
        width = std::max(width, static_cast<double>(text_length(line)) * kCharWidth * 14 + 24);
    width = std::max(width, kLeft + static_cast<double>(text_length(note)) * kCharWidth * 11 + kRight);
    if (with_legend) {
        double legend_width = 0;
        for (const auto &e : entries)
            legend_width += legend_entry_width(e.text);
        width = std::max(width, kLeft + legend_width + kRight);
    }
    const double note_height = note.empty() ? 0 : kNoteHeight;
    const double height = f.top + f.height + kBottom + note_height + (with_legend ? kLegendHeight : 0);

    // The document scales to the page's width; the viewBox keeps its shape.
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"configplot\" width=\"100%\" "
                      "viewBox=\"0 0 " + num(width) + " " + num(height) + "\" style=\"max-width:" +
                      num(2 * width) + "px\" font-family=\"Arial, Liberation Sans, Helvetica, sans-serif\">\n";
    out += "<title>" + xml_escape(title.empty() ? g.name : title) + "</title>\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + num(width) + "\" height=\"" + num(height) + "\" fill=\"#ffffff\"/>\n";
    for (size_t k = 0; k < head.size(); ++k) {
        out += "<text class=\"" + std::string(k == 0 && !title.empty() ? "title" : "byline") + "\" x=\"" +
               num(width / 2) + "\" y=\"" + num(14 + (static_cast<double>(k) + 0.7) * kTitleLine) +
               "\" text-anchor=\"middle\" font-size=\"" + (k == 0 && !title.empty() ? "14" : "12") + "\"" +
               (k == 0 && !title.empty() ? " font-weight=\"bold\"" : "") + ">" + xml_escape(head[k]) + "</text>\n";
    }
    out += axes(f, axis_title(g.x), axis_title(g.y), line);
    for (size_t k = 0; k < points.size(); ++k) {
        const Drawn &p = points[k];
        char coords[96];
        std::snprintf(coords, sizeof coords, "(%.4f, %.4f)", p.vx, p.vy);
        const std::string tip = (p.label.empty() ? std::string("(no label)") : p.label) +
                                (p.group.empty() ? "" : " [" + p.group + "]") + " " + coords +
                                (p.statistics.empty() ? "" : "\n" + p.statistics);
        out += marker(p.index, p.x, p.y, "marker", tip, static_cast<long>(k));
    }
    out += labels;
    if (!note.empty())
        out += "<text class=\"note\" x=\"" + num(f.left) + "\" y=\"" + num(f.top + f.height + kBottom + 4) +
               "\" font-size=\"11\" fill=\"#444444\">" + xml_escape(note) + "</text>\n";
    if (with_legend)
        out += legend(entries, f, note_height);
    return out + "</svg>\n";
}

}  // namespace host::output
