// Placement of the labels of a map: each label beside its own point, never
// over another label, a marker or a leader line, and never nearer to
// another point than to its own, so a reader cannot pair a label with the
// wrong point. A label that cannot be placed so is left off (the caller
// says so under the map and keeps the name in the point's tooltip).
//
// Labels are placed greedily in order of importance; each tries eight
// directions on rings of growing radius around its point (a label beyond
// the second ring gets a leader line that crosses nothing). Collisions and
// nearest points are looked up on a grid of cells, so a label costs time in
// proportion to the points and labels near it, and n points cost
// O(n log n) for the ordering plus at most max_labels placements.
#ifndef DUALMAP_HOST_OUTPUT_LABEL_PLACEMENT_H
#define DUALMAP_HOST_OUTPUT_LABEL_PLACEMENT_H

#include <cstddef>
#include <vector>

namespace host::output {

// An axis-aligned box in pixels; y grows downwards.
struct PixelBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A point of the map with the size its label needs.
struct LabelRequest {
    double x = 0, y = 0;        // the point's centre
    double width = 0, height = 0; // its label's box
    double importance = 0;      // larger: placed earlier, dropped later
};

// Where a label went.
struct LabelPlace {
    bool shown = false;
    PixelBox box;               // when shown
    bool leader = false;        // a leader line joins (x1, y1) to (x2, y2)
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Margin (pixels) by which another point must be farther from a label than
// its own point, and by which labels keep apart: it absorbs the difference
// between the estimated text box and the one a browser draws.
constexpr double kNearestMargin = 4;
constexpr double kLabelPadding = 1;

// The place of every request's label (parallel to requests). area: the
// frame labels must stay in; marker_radius: half the side of a marker;
// max_labels: at most this many labels are tried, the most important
// first (ties by request order). Deterministic: the same requests give
// the same places.
std::vector<LabelPlace> place_labels(const std::vector<LabelRequest> &requests, const PixelBox &area,
                                     double marker_radius, size_t max_labels);

// Distance from (x, y) to box (0 inside it).
double distance_to_box(double x, double y, const PixelBox &box);

}  // namespace host::output

#endif
