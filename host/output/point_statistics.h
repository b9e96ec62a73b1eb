// Each point of a map with the statistics its tables hold: the step's
// contribution, squared cosine and quality tables are matched to the
// plot's points by class and label, so the tooltips can show them and the
// label placement can rank the points by them.
#ifndef DUALMAP_HOST_OUTPUT_POINT_STATISTICS_H
#define DUALMAP_HOST_OUTPUT_POINT_STATISTICS_H

#include <cstddef>
#include <vector>

#include "host/output/table_model.h"

namespace host::output {

// Sets the contributions, squared cosines and quality of g's points from
// the latest complete tables "<Class>Contr", "<Class>SqCos" and
// "<Class>QualMassIn" (supplementary: "<Class>Quality") delivered before
// tables[plot] in its BY group, Class being Row, Col, SupRow or SupCol by
// the point's group. A point no table names keeps empty values (NaN).
void add_point_statistics(Graph &g, const std::vector<Table> &tables, size_t plot);

}  // namespace host::output

#endif
