// The optional schema beside a CSV file (NAME.schema.json): what the file
// alone cannot say about its variables (labels, formats, value labels,
// declared types and lengths) and about the data set (label and type).
//
//   {"label": "Survey 2024", "type": "DATA",
//    "variables": {"q1": {"type": "numeric", "label": "Question 1",
//                         "format": {"1": "Agree strongly", "2": "Agree"}},
//                  "income": {"format": "10.2"},
//                  "city": {"type": "character", "length": 20, "format": 12}}}
//
// "variables" may also be an array of objects with a "name". A format is
// "w.d" (or "w", "w.") for a number, a width for a text, or an object of
// value labels; a numeric variable's label keys are numbers ("1", "2.5",
// "." or ".A" for missing values).
#ifndef DUALMAP_HOST_DATA_SCHEMA_H
#define DUALMAP_HOST_DATA_SCHEMA_H

#include <string>
#include <vector>

#include "host/data/libraries.h"

namespace host {

// PATH/NAME.csv -> PATH/NAME.schema.json.
std::string schema_path_for(const std::string &csv_path);

// Applies the schema at path to ds, whose vars hold the header's names.
// fixed[k] becomes true for each variable whose type (and, for a text, its
// length) the schema declares, so the records need not be scanned for it.
// False with *error naming what is wrong (unknown variable, bad format).
// The text is read from source when given (a pinned copy of the file),
// else from path; messages name path.
bool apply_schema(const std::string &path, DataSet *ds, std::vector<bool> *fixed, std::string *error,
                  const std::string &source = "");

// Settles the formats once the variables' types and lengths are known: a
// width format on a variable that turned out to be text is a text width;
// value labels are as wide as the longest label, and at least 12 for a
// number (the width of its unlabelled values) or the variable's length for
// a text.
void settle_formats(DataSet *ds);

}  // namespace host

#endif
