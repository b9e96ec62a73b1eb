// What the maps of a run show: which pairs of dimensions (--plot-dims) and
// which classes of points (--plot-points). The choice is applied to each
// graph as the step delivers it, before any renderer sees it, so the
// listing, the JSON file, the HTML report and the plot files always show
// the same maps with the same points.
//
// A step asks for one map per pair of the dimensions it computed, all of
// the same points; a chosen pair is drawn from the first of them (every
// point carries its coordinates on all dimensions) and the step's own
// pairs are then dropped. A pair beyond the dimensions a step computed,
// or a choice of points that leaves a map empty, leaves that map out with
// a warning of the step; a value that cannot be read is refused before
// any step runs.
#ifndef DUALMAP_HOST_OUTPUT_MAP_CHOICE_H
#define DUALMAP_HOST_OUTPUT_MAP_CHOICE_H

#include <functional>
#include <string>
#include <vector>

#include "host/output/table_model.h"

namespace host::output {

// One map: dimension x on the horizontal axis, y on the vertical one.
struct DimensionPair {
    int x = 1;
    int y = 2;
};

// The classes of points a map shows.
struct PointSelection {
    bool rows = true;           // row points (a multiple analysis has none)
    bool columns = true;        // column points, a multiple analysis's categories
    bool supplementary = true;  // supplementary points of the sides shown
};

struct MapChoice {
    std::vector<DimensionPair> dims;  // in the order asked; empty: the step's own maps
    PointSelection points;
    std::string points_text;          // --plot-points as given, for warnings
};

// Reads one --plot-dims value "X,Y": two different dimension numbers of 1
// or more, blanks allowed around them. Returns "" with *out set, or the
// message of a usage error naming the option, the value and the fix.
std::string parse_dimension_pair(const std::string &text, DimensionPair *out);

// Reads a --plot-points value: "all", or a comma list of "rows",
// "columns" and "active" (case ignored): the sides named (both when none
// is), only their active points when "active" is among them. Returns ""
// with *out set, or the message of a usage error.
std::string parse_point_selection(const std::string &text, PointSelection *out);

// Whether selection keeps point, judged by its class text ("Row", "Sup
// Row", "Column", "Sup Col", a multiple analysis's "Active" and "Sup"), or
// by its class number (1 row, 2 column, 3 supplementary row, 4
// supplementary column) when the text is none of these.
bool point_selected(const PlotPoint &point, const PointSelection &selection);

// Sinks that pass tables to inner unchanged and each graph as choice says:
// its points filtered, and with choice.dims one graph per pair in place of
// the step's own graphs of one BY group. warn receives each warning text
// (once per step for each pair out of range and once for maps left
// empty). Make one per step: the state of which maps were drawn is the
// step's.
Sinks map_choice_sinks(Sinks inner, const MapChoice &choice, std::function<void(const std::string &)> warn);

}  // namespace host::output

#endif
