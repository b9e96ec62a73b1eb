// The host's BY list: what the BY slot of a parse result points to.
//
// The module only passes it on to the data layer, which groups the input by
// these variables. It belongs to the step's parse result and lives until the
// step ends.
#ifndef DUALMAP_HOST_PARSER_BY_LIST_H
#define DUALMAP_HOST_PARSER_BY_LIST_H

#include <vector>

namespace host::parser {

struct ByVariable {
    int number = 0;          // 1-based variable number in the input data set
    bool descending = false; // DESCENDING stood before it
    bool notsorted = false;  // NOTSORTED stood before it
};

struct ByList {
    std::vector<ByVariable> vars;  // in the order written
    bool notsorted = false;        // NOTSORTED anywhere in the statement
};

}  // namespace host::parser

#endif
