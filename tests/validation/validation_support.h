// Validation support: reference values computed once by independent
// correspondence analysis packages (tests/validation/make_references.R), and
// the comparison of a delivered table with them. Axes of a correspondence
// analysis have no intrinsic direction, so coordinates are compared up to
// one sign per dimension, the same sign for every point set of an analysis.
#ifndef DUALMAP_TESTS_VALIDATION_SUPPORT_H
#define DUALMAP_TESTS_VALIDATION_SUPPORT_H

#include <map>
#include <string>
#include <vector>

#include "host/output/table_model.h"

namespace valid {

// One reference quantity: labels (in the package's order, one per point;
// empty for per-dimension values) and values[point][dimension].
struct Quantity {
    std::vector<std::string> labels;
    std::vector<std::vector<double>> values;
    size_t dims() const { return values.empty() ? 0 : values[0].size(); }
};

// The quantities of one reference file, by key.
using Reference = std::map<std::string, Quantity>;

// Reads tests/validation/reference/NAME. Fails the calling test (ADD_FAILURE)
// and returns an empty reference when the file is missing or malformed.
Reference load_reference(const std::string &name);

// The text of tests/validation/data/NAME ("" with a test failure when missing).
std::string data_file(const std::string &name);

// How a package's point label reads in dualmap's tables.
enum class LabelStyle {
    Same,    // "SM" stays "SM"
    Level,   // "A:1" is "1"; a combination "1*2" is "1 * 2"
    Joined,  // "A:1" is "A1"
    RowsNamed, // stacked rows against one column variable: "A:1" stays in
               // the row tables, a column is its level alone ("sex:1" is "1")
};

// The label text of `label` in the given style.
std::string dualmap_label(const std::string &label, LabelStyle style);

// One sign per dimension (+1 or -1) that turns the table's coordinates into
// the reference's orientation, chosen at the reference's largest-magnitude
// point of each dimension. Points are matched as by compare_coords.
// OUT signs. Returns false (with a test failure naming the table) when the
// table does not have the reference's points or dimensions.
bool axis_signs(const host::output::Table &t, const Quantity &want, LabelStyle style,
                std::vector<double> *signs);

// Compares the coordinate table t (label columns, then Dim1..Dimm) with
// want, after multiplying dimension k by signs[k]. Points are matched by
// label when the table's labels are unique, otherwise by position (the
// labels must then agree position by position). The table must have
// exactly want's points and dimensions. Each mismatch is a test failure
// that names the table, the point and the dimension.
void compare_coords(const host::output::Table &t, const Quantity &want, LabelStyle style,
                    const std::vector<double> &signs);

// Compares, point by point (matched as by compare_coords), the cells of
// column `column` of t with want's single-dimension values.
void compare_point_column(const host::output::Table &t, const std::string &column,
                          const Quantity &want, LabelStyle style);

// Compares the per-dimension rows of column `column` of t (the rows that are
// not the total row) with want's values; the counts must agree.
void compare_dimension_values(const host::output::Table &t, const std::string &column,
                              const Quantity &want);

// Compares the total row's cell in column `column` of t with want's single value.
void compare_total(const host::output::Table &t, const std::string &column, const Quantity &want);

// Whether got agrees with want: within 1e-8 relative to want, or 1e-11
// absolutely for values near 0.
bool close(double got, double want);

}  // namespace valid

#endif
