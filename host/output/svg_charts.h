// Bar charts of a report as SVG: the scree plot of an inertia table (the
// share of inertia of each dimension, a bar per dimension on a labelled
// scale), which replaces the listing's asterisk column in the HTML report
// because bars of text in a proportional face do not line up with a scale.
#ifndef DUALMAP_HOST_OUTPUT_SVG_CHARTS_H
#define DUALMAP_HOST_OUTPUT_SVG_CHARTS_H

#include <string>

#include "host/output/table_model.h"

namespace host::output {

// Whether table is one of the inertia tables a scree plot is drawn for
// ("Inertias", "AdjInGreenacre", "AdjInBenzecri") and holds a "Percent"
// column.
bool has_scree(const Table &table);

// The scree plot of such a table: one bar (class "bar") per dimension row
// whose Percent is a finite number, with a <title> tooltip naming the
// dimension, its percent and (when the table has one) its inertia, a
// y axis in percent with ticks and the table's title. "" when the table
// has no such row.
std::string render_scree_svg(const Table &table);

// Whether table is a contributions table ("RowContr", "ColContr") with a
// label column and at least one dimension column.
bool has_contributions(const Table &table);

// The contributions of the points to dimension dim (1-based) of such a
// table as horizontal bars (class "bar"), largest first, at most
// max_points of them (a line under the chart says how many were left
// out), with a dashed line (class "average") at the average contribution,
// 1 / (number of points), above which a point shapes the dimension more
// than its share. "" when the table has no such dimension.
std::string render_contributions_svg(const Table &table, int dim, size_t max_points = 30);

}  // namespace host::output

#endif
