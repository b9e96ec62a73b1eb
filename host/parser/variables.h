// Resolving variable list elements against a data set's dictionary.
#ifndef DUALMAP_HOST_PARSER_VARIABLES_H
#define DUALMAP_HOST_PARSER_VARIABLES_H

#include <string>
#include <unordered_map>
#include <vector>

#include "host/data/libraries.h"
#include "host/parser/scanner.h"

namespace host::parser {

// A data set's variables by upper-case name, so that long lists resolve in
// linear time.
class VariableIndex {
public:
    explicit VariableIndex(const DataSet &ds);
    const DataSet &data() const { return ds_; }
    // The variable of this name (case-insensitive), or null.
    const Variable *find(const std::string &name) const;

private:
    const DataSet &ds_;
    std::unordered_map<std::string, const Variable *> by_name_;
};

// The message for a name that is not in ds: it names the closest names
// (by edit distance, without regard to case) and, when ds has few
// variables, all of them.
std::string unknown_variable(const DataSet &ds, const std::string &name);

// Resolves one element of form `form` (HOST_ELEM_* in module/host_abi.h),
// written as `tokens` (names, "-", keywords, ":"), against the data set
// of the index. Appends the
// 1-based variable numbers in list order to *numbers. Returns false with
// *why naming the variable or range at fault: an unknown variable, a
// numbered range whose ends differ in prefix or run backwards, a
// positional range whose end stands before its start, a prefix that no
// variable has.
bool resolve_element(const VariableIndex &ds, int form, const std::vector<const Token *> &tokens,
                     std::vector<int> *numbers, std::string *why);

}  // namespace host::parser

#endif
