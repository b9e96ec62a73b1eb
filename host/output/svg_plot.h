// The configuration plot as an SVG document: one map of the points of a
// Graph on two dimensions, drawn to one scale on both axes so distances on
// the page are distances between profiles.
//
// Labels are placed so that none overlaps another label or a point where
// the plot leaves room: each label tries eight positions around its point
// on rings of growing radius and takes the first free one; a label that
// lands far from its point gets a leader line. The text box of a label is
// estimated from its character count (kCharWidth, kLineHeight), so the
// output depends on nothing but the Graph and is the same on every run.
#ifndef DUALMAP_HOST_OUTPUT_SVG_PLOT_H
#define DUALMAP_HOST_OUTPUT_SVG_PLOT_H

#include <string>

#include "host/output/table_model.h"

namespace host::output {

// Text metrics the placement assumes: a label of n characters drawn at
// kLabelFontSize takes n * kCharWidth * kLabelFontSize by kLineHeight *
// kLabelFontSize pixels around the point (x, y) of its <text> element,
// which is anchored at its start and centred vertically.
constexpr double kLabelFontSize = 11;
constexpr double kCharWidth = 0.62;
constexpr double kLineHeight = 1.3;
// Half the side of the square a point marker takes.
constexpr double kMarkerRadius = 3.5;

// The SVG document (an <svg> element with its namespace, no XML prolog) of
// graph: frame, ticks on a common step, origin lines, axis titles from
// graph.axis_titles (dimension x on the horizontal axis), the title (or the
// head when the title is empty) and the BY line, one marker (class
// "marker mK", shape and colour by class number K, 1..4) and one <text
// class="label"> per point with finite coordinates, and the legend (class
// "legend") only when graph.legend. A graph without drawable points gives
// the frame around the origin alone. A graph with one dimension on both
// axes (x == y) is a one-dimensional map: the points on the horizontal
// origin line, labelled around it, with no vertical ticks or title.
std::string render_svg(const Graph &graph);

// text with the five XML special characters as entities, fit for element
// content and attribute values; bytes that are not well-formed UTF-8 and
// control characters other than tab and line ends become U+FFFD.
std::string xml_escape(const std::string &text);

// The number of characters (UTF-8 code points) of text, the count the
// label width is estimated from.
size_t text_length(const std::string &text);

}  // namespace host::output

#endif
