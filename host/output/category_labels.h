// Category labels as every table, map and data file of the report shows
// them. A level whose text could belong to several variables of one side
// (a multiple analysis, a stacked side, supplementary variables) is shown
// as "variable:level"; the module says which labels have a variable, either
// as a column beside a row-built table's labels or as a block of names
// beside a matrix table's label texts, and both are turned into labels here
// so that the two kinds of table never spell a category differently.
#ifndef DUALMAP_HOST_OUTPUT_CATEGORY_LABELS_H
#define DUALMAP_HOST_OUTPUT_CATEGORY_LABELS_H

#include <string>
#include <string_view>

#include "host/output/table_model.h"

namespace host::output {

// Label texts end at their blanks or at the NUL padding some hosts leave.
inline constexpr std::string_view kLabelPad(" \0", 2);

// "variable:level" when variable (padding dropped) is not empty, level
// alone otherwise.
std::string variable_label(std::string_view variable, std::string level);

// The fixed-width label texts of one side of a matrix table (bytes each),
// with the names of their variables (variable_bytes each) for the first
// variable_count of them; the texts belong to the module and are read at
// once.
struct LabelBlock {
    const char *text = nullptr;
    int bytes = 0;
    const char *variables = nullptr;
    int variable_bytes = 0;
    int variable_count = 0;

    bool present() const { return text && bytes > 0; }
    // Label k (0-based, below the side's count), its padding dropped on the
    // right (and on the left too when trim_both), named by its variable
    // when it has one.
    std::string label(int k, bool trim_both) const;
};

// Folds the text column HOST_LABEL_VARIABLE_COLUMN of t into its "Label"
// column (variable_label of each row) and drops it; t is unchanged when it
// lacks either column.
void fold_label_variables(Table &t);

}  // namespace host::output

#endif
