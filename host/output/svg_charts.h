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

}  // namespace host::output

#endif
