// Resolving variable list elements against a data set's dictionary.
#ifndef DUALMAP_HOST_PARSER_VARIABLES_H
#define DUALMAP_HOST_PARSER_VARIABLES_H

#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "host/parser/scanner.h"

namespace host::parser {

// Resolves one element of form `form` (HOST_ELEM_* in module/host_abi.h),
// written as `tokens` (names, "-", keywords, ":"), against ds. Appends the
// 1-based variable numbers in list order to *numbers. Returns false with
// *why naming the variable or range at fault: an unknown variable, a
// numbered range whose ends differ in prefix or run backwards, a
// positional range whose end stands before its start, a prefix that no
// variable has.
bool resolve_element(const DataSet &ds, int form, const std::vector<const Token *> &tokens,
                     std::vector<int> *numbers, std::string *why);

}  // namespace host::parser

#endif
