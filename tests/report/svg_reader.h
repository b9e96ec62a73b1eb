// Test support: reading back the SVG the plot renderer writes (and the DOM
// a browser dumps of it) far enough to check geometry: every tag with its
// attributes and the text that follows it, and the boxes of markers and
// labels computed from those attributes alone.
#ifndef DUALMAP_TESTS_REPORT_SVG_READER_H
#define DUALMAP_TESTS_REPORT_SVG_READER_H

#include <map>
#include <string>
#include <vector>

#include "host/output/table_model.h"

namespace rtest {

struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;
    std::string text;   // text up to the next tag, entities decoded
    bool has_class(const std::string &cls) const;
    double number(const std::string &attr) const;   // NaN when absent
};

struct Box {
    double x0, y0, x1, y1;
};

// Every start or empty tag of text, in document order.
std::vector<Element> elements(const std::string &text);

// &amp; &lt; &gt; &quot; &#39; decoded.
std::string decode(const std::string &text);

// The bounding box of a marker element (circle, rect or path).
Box marker_box(const Element &e);

// The box a label takes by the renderer's stated text metrics.
Box label_box(const Element &e);

// The area by which a and b overlap (0 when they only touch).
double overlap(const Box &a, const Box &b);

// The index among markers of the marker whose centre is nearest to box
// (the first of equals).
size_t nearest_marker(const Box &box, const std::vector<Element> &markers);

// The index of the marker of the point labelled label in graph g (points
// and markers are in the same order).
size_t marker_of(const std::string &label, const host::output::Graph &g, const std::vector<Element> &markers);

// The elements with class cls.
std::vector<Element> with_class(const std::vector<Element> &all, const std::string &cls);

}  // namespace rtest

#endif
