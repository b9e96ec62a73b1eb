// SVG rendering of a configuration plot. The frame is laid out first (one
// tick step and one pixel scale for both axes), then every point gets its
// marker, and the labels are placed greedily against an occupancy grid
// that holds the markers and the labels already placed.
#include "host/output/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/text.h"

namespace host::output {

namespace {

constexpr double kMaxPlotWidth = 560;
constexpr double kMaxPlotHeight = 480;
constexpr double kMinPlotSide = 300;    // a thin cloud still gets a readable map
constexpr double kLeft = 78;            // room for tick labels and the y title
constexpr double kRight = 24;
constexpr double kBottom = 56;          // tick labels and the x title
constexpr double kLegendHeight = 28;
constexpr double kTitleLine = 20;
constexpr double kMinWidth = 360;
constexpr int kRings = 12;              // radii tried around a point
constexpr int kFarRing = 2;             // from this ring on, a leader line
constexpr double kGridCell = 24;

const char *const kColours[] = {"#1f4e9c", "#c0392b", "#2e8b57", "#8e44ad"};

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

double overlap_area(const Box &a, const Box &b)
{
    double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return w > 0 && h > 0 ? w * h : 0;
}

bool inside(const Box &b, const Box &area)
{
    return b.x0 >= area.x0 && b.x1 <= area.x1 && b.y0 >= area.y0 && b.y1 <= area.y1;
}

// A pixel coordinate as text: two decimals, never "-0.00".
std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v) < 0.005 ? 0.0 : v);
    return buf;
}

// Boxes on a grid of square cells over the plot area, so a query looks only
// at the boxes near it.
class Occupancy {
public:
    explicit Occupancy(const Box &area)
        : area_(area),
          cols_(std::max(1, static_cast<int>(std::ceil((area.x1 - area.x0) / kGridCell)))),
          rows_(std::max(1, static_cast<int>(std::ceil((area.y1 - area.y0) / kGridCell)))),
          cells_(static_cast<size_t>(cols_) * static_cast<size_t>(rows_))
    {
    }

    void add(const Box &b)
    {
        size_t id = boxes_.size();
        boxes_.push_back(b);
        seen_.push_back(0);
        for_cells(b, [&](std::vector<size_t> &cell) { cell.push_back(id); });
    }

    // Total area by which b overlaps the boxes held, counted over the first
    // kMaxExamined boxes near it: where more crowd a place, the place is
    // taken anyway, and counting them all made a plot of many thousand
    // points cost the square of their number.
    double overlap(const Box &b)
    {
        ++stamp_;
        double total = 0;
        size_t examined = 0;
        for_cells(b, [&](std::vector<size_t> &cell) {
            for (size_t id : cell) {
                if (examined == kMaxExamined)
                    return;
                if (seen_[id] == stamp_)
                    continue;
                seen_[id] = stamp_;
                ++examined;
                total += overlap_area(b, boxes_[id]);
            }
        });
        return total;
    }

    static constexpr size_t kMaxExamined = 256;

private:
    template <typename F>
    void for_cells(const Box &b, F f)
    {
        auto cell = [](double v, double origin, int n) {
            int k = static_cast<int>(std::floor((v - origin) / kGridCell));
            return std::clamp(k, 0, n - 1);
        };
        int c0 = cell(b.x0, area_.x0, cols_), c1 = cell(b.x1, area_.x0, cols_);
        int r0 = cell(b.y0, area_.y0, rows_), r1 = cell(b.y1, area_.y0, rows_);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                f(cells_[static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c)]);
    }

    Box area_;
    int cols_, rows_;
    std::vector<std::vector<size_t>> cells_;
    std::vector<Box> boxes_;
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
};

// The axes: tick k of an axis sits at value k * step; each axis runs from
// tick lo to tick hi. One scale (pixels per unit) serves both.
struct Frame {
    double step = 1;
    int decimals = 0;
    long xlo = -1, xhi = 1, ylo = -1, yhi = 1;
    double scale = 1;
    double left = kLeft, top = 0, width = 0, height = 0;

    double px(double x) const { return left + (x - static_cast<double>(xlo) * step) * scale; }
    double py(double y) const { return top + (static_cast<double>(yhi) * step - y) * scale; }
    Box area() const { return {left, top, left + width, top + height}; }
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
    int index = 1;           // class 1..4
    std::string label;
    std::string group;
};

Frame lay_out(const std::vector<double> &xs, const std::vector<double> &ys)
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
    const double pad = 0.06 * span;
    Frame f;
    f.step = nice_step(span + 2 * pad, &f.decimals);
    f.xlo = static_cast<long>(std::floor((xmin - pad) / f.step));
    f.xhi = static_cast<long>(std::ceil((xmax + pad) / f.step));
    f.ylo = static_cast<long>(std::floor((ymin - pad) / f.step));
    f.yhi = static_cast<long>(std::ceil((ymax + pad) / f.step));
    f.scale = std::min(kMaxPlotWidth / (static_cast<double>(f.xhi - f.xlo) * f.step),
                       kMaxPlotHeight / (static_cast<double>(f.yhi - f.ylo) * f.step));
    // Widen a thin side by whole steps, alternately on each end.
    for (bool high = true; static_cast<double>(f.xhi - f.xlo) * f.step * f.scale < kMinPlotSide; high = !high)
        (high ? f.xhi : f.xlo) += high ? 1 : -1;
    for (bool high = true; static_cast<double>(f.yhi - f.ylo) * f.step * f.scale < kMinPlotSide; high = !high)
        (high ? f.yhi : f.ylo) += high ? 1 : -1;
    f.width = static_cast<double>(f.xhi - f.xlo) * f.step * f.scale;
    f.height = static_cast<double>(f.yhi - f.ylo) * f.step * f.scale;
    return f;
}

std::string tick_text(long k, const Frame &f)
{
    char buf[48];
    double v = static_cast<double>(k) * f.step;
    std::snprintf(buf, sizeof buf, "%.*f", f.decimals, k == 0 ? 0.0 : v);
    return buf;
}

std::string marker(int index, double cx, double cy, const std::string &cls)
{
    const double r = kMarkerRadius;
    const std::string fill = std::string(" fill=\"") + kColours[index - 1] + "\"";
    const std::string c = " class=\"" + cls + " m" + std::to_string(index) + "\"";
    switch (index) {
    case 2:
        return "<rect" + c + " x=\"" + num(cx - r) + "\" y=\"" + num(cy - r) + "\" width=\"" + num(2 * r) +
               "\" height=\"" + num(2 * r) + "\"" + fill + "/>\n";
    case 3:
        return "<path" + c + " d=\"M" + num(cx) + " " + num(cy - r) + " L" + num(cx + r) + " " + num(cy + r) +
               " L" + num(cx - r) + " " + num(cy + r) + " Z\"" + fill + "/>\n";
    case 4:
        return "<path" + c + " d=\"M" + num(cx) + " " + num(cy - r) + " L" + num(cx + r) + " " + num(cy) + " L" +
               num(cx) + " " + num(cy + r) + " L" + num(cx - r) + " " + num(cy) + " Z\"" + fill + "/>\n";
    default:
        return "<circle" + c + " cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(r) + "\"" + fill +
               "/>\n";
    }
}

// The box of a label w x h in direction (dx, dy) from (cx, cy) at radius.
Box candidate(double cx, double cy, int dx, int dy, double radius, double w, double h)
{
    const double diagonal = 0.7071;
    double ax = cx + dx * radius * (dy ? diagonal : 1.0);
    double ay = cy + dy * radius * (dx ? diagonal : 1.0);
    Box b;
    b.x0 = dx > 0 ? ax : dx < 0 ? ax - w : ax - w / 2;
    b.y0 = dy > 0 ? ay : dy < 0 ? ay - h : ay - h / 2;
    b.x1 = b.x0 + w;
    b.y1 = b.y0 + h;
    return b;
}

// The labels, placed in point order; a leader line joins a far label to its point.
std::string place_labels(const std::vector<Drawn> &points, const Frame &f)
{
    // Right, then left, then above and below: the reading order of a map.
    static const int kDirections[8][2] = {{1, 0}, {1, -1}, {1, 1}, {-1, 0}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}};
    const Box area = f.area();
    const double h = kLineHeight * kLabelFontSize;
    Occupancy taken(area);
    for (const Drawn &p : points)
        taken.add({p.x - kMarkerRadius, p.y - kMarkerRadius, p.x + kMarkerRadius, p.y + kMarkerRadius});

    std::string out;
    for (const Drawn &p : points) {
        const double w = static_cast<double>(text_length(p.label)) * kCharWidth * kLabelFontSize;
        Box best = candidate(p.x, p.y, 1, 0, kMarkerRadius + 2, w, h);
        int best_ring = 0;
        double best_overlap = -1;
        for (int ring = 0; ring < kRings && best_overlap != 0; ++ring) {
            double radius = kMarkerRadius + 2 + ring * h;
            for (const auto &d : kDirections) {
                Box b = candidate(p.x, p.y, d[0], d[1], radius, w, h);
                if (!inside(b, area))
                    continue;
                double o = taken.overlap(b);
                if (best_overlap < 0 || o < best_overlap) {
                    best = b;
                    best_ring = ring;
                    best_overlap = o;
                    if (o == 0)
                        break;
                }
            }
        }
        if (best_overlap < 0) {
            // Wider than the plot: start it at the frame's left edge.
            best.x0 = area.x0;
            best.x1 = area.x0 + w;
        }
        taken.add(best);
        if (best_ring >= kFarRing) {
            double qx = std::clamp(p.x, best.x0, best.x1), qy = std::clamp(p.y, best.y0, best.y1);
            double len = std::hypot(qx - p.x, qy - p.y);
            double sx = p.x + (qx - p.x) * kMarkerRadius / len, sy = p.y + (qy - p.y) * kMarkerRadius / len;
            out += "<line class=\"leader\" x1=\"" + num(sx) + "\" y1=\"" + num(sy) + "\" x2=\"" + num(qx) +
                   "\" y2=\"" + num(qy) + "\" stroke=\"#999999\" stroke-width=\"0.7\"/>\n";
        }
        out += "<text class=\"label\" x=\"" + num(best.x0) + "\" y=\"" + num((best.y0 + best.y1) / 2) +
               "\" text-anchor=\"start\" dominant-baseline=\"central\" font-size=\"" + num(kLabelFontSize) +
               "\" fill=\"" + kColours[p.index - 1] + "\">" + xml_escape(p.label) + "</text>\n";
    }
    return out;
}

// The frame, origin lines, ticks and axis titles; a one-dimensional map
// (line) has no vertical scale, so it gets neither ticks nor title there.
std::string axes(const Frame &f, const std::string &x_title, const std::string &y_title, bool line)
{
    const Box a = f.area();
    std::string out = "<rect class=\"frame\" x=\"" + num(a.x0) + "\" y=\"" + num(a.y0) + "\" width=\"" +
                      num(f.width) + "\" height=\"" + num(f.height) + "\" fill=\"none\" stroke=\"#444444\"/>\n";
    out += "<line class=\"origin\" x1=\"" + num(f.px(0)) + "\" y1=\"" + num(a.y0) + "\" x2=\"" + num(f.px(0)) +
           "\" y2=\"" + num(a.y1) + "\" stroke=\"#aaaaaa\" stroke-dasharray=\"4 3\"/>\n";
    out += "<line class=\"origin\" x1=\"" + num(a.x0) + "\" y1=\"" + num(f.py(0)) + "\" x2=\"" + num(a.x1) +
           "\" y2=\"" + num(f.py(0)) + "\" stroke=\"#aaaaaa\" stroke-dasharray=\"4 3\"/>\n";
    for (long k = f.xlo; k <= f.xhi; ++k) {
        double x = f.px(static_cast<double>(k) * f.step);
        out += "<line class=\"tick\" x1=\"" + num(x) + "\" y1=\"" + num(a.y1) + "\" x2=\"" + num(x) + "\" y2=\"" +
               num(a.y1 + 5) + "\" stroke=\"#444444\"/>\n";
        out += "<text class=\"xtick-label\" x=\"" + num(x) + "\" y=\"" + num(a.y1 + 17) +
               "\" text-anchor=\"middle\" font-size=\"10\">" + tick_text(k, f) + "</text>\n";
    }
    for (long k = f.ylo; !line && k <= f.yhi; ++k) {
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

// The legend's entries: one per class present, in class order, named by the
// group text of its first point.
std::vector<std::pair<int, std::string>> legend_entries(const std::vector<Drawn> &points)
{
    std::vector<std::pair<int, std::string>> out;
    for (int index = 1; index <= 4; ++index) {
        auto first = std::find_if(points.begin(), points.end(), [&](const Drawn &p) { return p.index == index; });
        if (first != points.end())
            out.emplace_back(index, first->group.empty() ? "Class " + std::to_string(index) : first->group);
    }
    return out;
}

double legend_entry_width(const std::string &name)
{
    return 2 * kMarkerRadius + 5 + static_cast<double>(text_length(name)) * kCharWidth * 11 + 18;
}

std::string legend(const std::vector<std::pair<int, std::string>> &entries, const Frame &f)
{
    std::string out = "<g class=\"legend\">\n";
    double x = f.left;
    const double y = f.top + f.height + kBottom + kLegendHeight / 2 - 4;
    for (const auto &[index, name] : entries) {
        out += marker(index, x + kMarkerRadius, y, "legend-marker");
        out += "<text class=\"legend-text\" x=\"" + num(x + 2 * kMarkerRadius + 5) + "\" y=\"" + num(y) +
               "\" dominant-baseline=\"central\" font-size=\"11\">" + xml_escape(name) + "</text>\n";
        x += legend_entry_width(name);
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

std::string render_svg(const Graph &g)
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
    Frame f = lay_out(xs, ys);

    std::vector<std::string> head;
    std::string title = !g.title.empty() ? g.title : !g.head.empty() ? g.head : g.subtitle;
    if (!title.empty())
        head.push_back(title);
    if (!g.by.empty())
        head.push_back(g.by);
    f.top = 14 + static_cast<double>(head.size()) * kTitleLine + 8;
    std::vector<Drawn> points;
    for (size_t k = 0; k < shown.size(); ++k)
        points.push_back({f.px(xs[k]), f.py(ys[k]), std::clamp(shown[k]->index, 1, 4),
                          clean_utf8(trim(shown[k]->label)), trim(shown[k]->group)});
    const auto entries = legend_entries(points);

    // Wide enough for the plot, the heading lines and the legend.
    double width = std::max(kLeft + f.width + kRight, kMinWidth);
    for (const std::string &line : head)
        width = std::max(width, static_cast<double>(text_length(line)) * kCharWidth * 14 + 24);
    if (g.legend) {
        double legend_width = 0;
        for (const auto &e : entries)
            legend_width += legend_entry_width(e.second);
        width = std::max(width, kLeft + legend_width + kRight);
    }
    const double height = f.top + f.height + kBottom + (g.legend ? kLegendHeight : 0);

    auto axis_title = [&](int d) {
        size_t i = static_cast<size_t>(std::max(d, 1) - 1);
        return i < g.axis_titles.size() && !g.axis_titles[i].empty() ? g.axis_titles[i]
                                                                    : "Dimension " + std::to_string(d);
    };

    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"configplot\" width=\"" + num(width) +
                      "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
                      "\" font-family=\"Helvetica, Arial, sans-serif\">\n";
    out += "<title>" + xml_escape(title.empty() ? g.name : title) + "</title>\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + num(width) + "\" height=\"" + num(height) + "\" fill=\"#ffffff\"/>\n";
    for (size_t k = 0; k < head.size(); ++k) {
        out += "<text class=\"" + std::string(k == 0 && !title.empty() ? "title" : "byline") + "\" x=\"" +
               num(width / 2) + "\" y=\"" + num(14 + (static_cast<double>(k) + 0.7) * kTitleLine) +
               "\" text-anchor=\"middle\" font-size=\"" + (k == 0 && !title.empty() ? "14" : "12") + "\"" +
               (k == 0 && !title.empty() ? " font-weight=\"bold\"" : "") + ">" + xml_escape(head[k]) + "</text>\n";
    }
    out += axes(f, axis_title(g.x), axis_title(g.y), line);
    for (const Drawn &p : points)
        out += marker(p.index, p.x, p.y, "marker");
    out += place_labels(points, f);
    if (g.legend)
        out += legend(entries, f);
    return out + "</svg>\n";
}

}  // namespace host::output
