// Tag scanning with regular expressions: enough for the flat, generated
// SVG and for a browser's serialisation of it, not a general XML reader.
#include "tests/report/svg_reader.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "host/output/svg_plot.h"

namespace rtest {

// Splits the class attribute on whitespace and compares whole words, so "marker" matches
// class="marker m1" but not class="markers".
bool Element::has_class(const std::string &cls) const
{
    auto it = attrs.find("class");
    if (it == attrs.end())
        return false;
    std::istringstream words(it->second);
    std::string w;
    while (words >> w) {
        if (w == cls)
            return true;
    }
    return false;
}

double Element::number(const std::string &attr) const
{
    auto it = attrs.find(attr);
    // std::stod reads the leading number and throws std::invalid_argument when the value has none,
    // so only an absent attribute gives NaN.
    return it == attrs.end() ? std::nan("") : std::stod(it->second);
}

std::string decode(const std::string &text)
{
    static const std::pair<const char *, const char *> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    std::string out;
    // A single pass that never rescans its output: "&amp;lt;" becomes "&lt;", not "<".
    for (size_t k = 0; k < text.size();) {
        bool done = false;
        for (const auto &e : entities) {
            size_t n = std::char_traits<char>::length(e.first);
            if (text.compare(k, n, e.first) == 0) {
                out += e.second;
                k += n;
                done = true;
                break;
            }
        }
        if (!done)
            out += text[k++];
    }
    return out;
}

std::vector<Element> elements(const std::string &text)
{
    // Captures the tag name, a run of double-quoted name="value" attributes, and the text up to
    // the next '<'. Closing tags do not match, because the name must start with a letter.
    static const std::regex tag(R"(<([A-Za-z][\w:-]*)((?:\s+[\w:-]+="[^"]*")*)\s*/?>([^<]*))");
    static const std::regex attr(R"(([\w:-]+)="([^"]*)\")");
    std::vector<Element> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
        Element e;
        e.name = (*it)[1];
        std::string attrs = (*it)[2];
        for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), attr); a != std::sregex_iterator(); ++a)
            e.attrs[(*a)[1]] = decode((*a)[2]);
        e.text = decode((*it)[3]);
        out.push_back(std::move(e));
    }
    return out;
}

Box marker_box(const Element &e)
{
    if (e.name == "circle") {
        double cx = e.number("cx"), cy = e.number("cy"), r = e.number("r");
        return {cx - r, cy - r, cx + r, cy + r};
    }
    if (e.name == "rect") {
        double x = e.number("x"), y = e.number("y");
        return {x, y, x + e.number("width"), y + e.number("height")};
    }
    // a path of absolute "M x y L x y ... Z" pairs
    std::string d = e.attrs.at("d");
    // Blanking the commands leaves bare numbers for the stream to read in pairs: "M1 2L3 4Z" gives
    // the box (1,2)-(3,4).
    for (char &c : d) {
        if (c == 'M' || c == 'L' || c == 'Z')
            c = ' ';
    }
    std::istringstream in(d);
    // Starts inverted so the first pair sets every edge. A path with no pairs returns this
    // inverted box.
    Box b{1e300, 1e300, -1e300, -1e300};
    double x, y;
    while (in >> x >> y) {
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
    }
    return b;
}

Box label_box(const Element &e)
{
    using namespace host::output;
    double w = label_text_width(e.text);
    // The box starts at x and is centred vertically on y, one line high.
    double h = kLineHeight * kLabelFontSize;
    double x = e.number("x"), y = e.number("y");
    return {x, y - h / 2, x + w, y + h / 2};
}

double overlap(const Box &a, const Box &b)
{
    // Example: (0,0,2,2) and (1,1,3,3) give w = h = 1, so the area is 1. Boxes that only touch
    // give w = 0, so the area is 0.
    double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return w > 0 && h > 0 ? w * h : 0;
}

size_t nearest_marker(const Box &box, const std::vector<Element> &markers)
{
    size_t best = markers.size();
    double best_distance = 1e300;
    for (size_t k = 0; k < markers.size(); ++k) {
        const Box m = marker_box(markers[k]);
        const double x = (m.x0 + m.x1) / 2, y = (m.y0 + m.y1) / 2;
        // Distance from the marker's centre to the nearest point of box, which is zero when the
        // centre lies inside it. For box x 0..10 and centre x 12, dx is 2.
        const double dx = std::max({box.x0 - x, 0.0, x - box.x1}), dy = std::max({box.y0 - y, 0.0, y - box.y1});
        const double d = std::hypot(dx, dy);
        // The strict < keeps the first of equals. With no markers the result is markers.size().
        if (d < best_distance) {
            best = k;
            best_distance = d;
        }
    }
    return best;
}

size_t marker_of(const std::string &label, const host::output::Graph &g, const std::vector<Element> &markers)
{
    // The first point with that label wins. The result is markers.size() when the label is absent
    // or its index lies beyond the markers.
    for (size_t k = 0; k < g.points.size() && k < markers.size(); ++k) {
        if (g.points[k].label == label)
            return k;
    }
    return markers.size();
}

std::vector<Element> with_class(const std::vector<Element> &all, const std::string &cls)
{
    std::vector<Element> out;
    for (const Element &e : all) {
        // Matching elements are copied in their original order.
        if (e.has_class(cls))
            out.push_back(e);
    }
    return out;
}

}  // namespace rtest
