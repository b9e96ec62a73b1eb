// The configuration plot as an SVG document: one map of the points of a
// Graph on two dimensions, drawn to one scale on both axes so distances on
// the page are distances between profiles.
//
// The axes fit the points with a small margin; the document scales to the
// width of the page it is shown in (its viewBox keeps the proportions).
// Labels are placed by place_labels (label_placement.h): never over another
// label or marker, never nearer another point than their own; a label that
// cannot be placed so is left off and a note under the map says how many.
// Every marker carries a tooltip (<title>) with its label, class and
// coordinates. A label's box is estimated from the advance widths of the
// sans-serif face the document asks for (label_text_width), so the output
// depends on nothing but the Graph and is the same on every run.
#ifndef DUALMAP_HOST_OUTPUT_SVG_PLOT_H
#define DUALMAP_HOST_OUTPUT_SVG_PLOT_H

#include <cstddef>
#include <string>

#include "host/output/table_model.h"

namespace host::output {

// Text metrics the placement assumes: a label drawn at kLabelFontSize
// takes label_text_width(label) by kLineHeight * kLabelFontSize pixels
// around the point (x, y) of its <text> element, which is anchored at its
// start and centred vertically. kCharWidth (ems per character) sizes the
// headings and the legend.
constexpr double kLabelFontSize = 11;
constexpr double kCharWidth = 0.62;
constexpr double kLineHeight = 1.3;
// Half the side of the square a point marker takes.
constexpr double kMarkerRadius = 3.5;

// What a map shows beyond its graph.
struct MapOptions {
    double width = 880;         // the plot area's largest width, pixels
    double height = 660;        // and height
    size_t max_labels = 500;    // labels tried at most (most important first)
};

// The SVG document (an <svg> element with its namespace, no XML prolog) of
// graph: frame, ticks on a common step, origin lines, axis titles from
// graph.axis_titles (dimension x on the horizontal axis), the title (or the
// head when the title is empty) and the BY line, one marker (class
// "marker mK", shape and colour by class number K, 1..4, with a <title>
// tooltip) per point with finite coordinates and one <text class="label">
// per label placed, a <text class="note"> when labels were left off, and
// the legend (class "legend") when graph.legend or the map shows more than
// one class. A graph without drawable points gives the frame around the
// origin alone. A graph with one dimension on both axes (x == y) is a
// one-dimensional map: the points on the horizontal origin line, labelled
// around it, with no vertical ticks or title.
std::string render_svg(const Graph &graph, const MapOptions &options = MapOptions());

// The width in pixels of label drawn at kLabelFontSize in the document's
// sans-serif face (Arial's advance widths, which Liberation Sans and
// Helvetica share; wide East Asian characters one em, other characters
// generously 0.75 em), plus a pixel of slack.
double label_text_width(const std::string &label);

// text with the five XML special characters as entities, fit for element
// content and attribute values; bytes that are not well-formed UTF-8 and
// control characters other than tab and line ends become U+FFFD.
std::string xml_escape(const std::string &text);

// The number of characters (UTF-8 code points) of text, the count the
// label width is estimated from.
size_t text_length(const std::string &text);

}  // namespace host::output

#endif
