// Reading a data set BY group by BY group through the host services, as
// the procedure does: count the group, go back to its start, read it
// again through a read list.
#ifndef DUALMAP_TESTS_DATASETS_GROUPS_SUPPORT_H
#define DUALMAP_TESTS_DATASETS_GROUPS_SUPPORT_H

#include <string>
#include <vector>

#include "host/data/libraries.h"
#include "host/parser/by_list.h"
#include "tests/support/module_harness.h"

namespace dstest {

struct Outcome {
    int code = 0;          // the step's end code (-1: the body returned)
    std::string groups;    // "sex=F:1,2|sex=M:3,4,5": BY line, then the values of `value`
};

// Opens `name` in a step, sets the BY list, and reads every group twice;
// the second pass fetches variable `value` (numeric raw, or character
// formatted when it is a text) into a buffer. The step ends with 0.
Outcome read_groups(dmtest::HostFixture &fx, const std::string &name, const host::parser::ByList *by,
                    const std::string &value);

// A BY list of variables of the data set `name` (opened to find them):
// each entry is a name, preceded by "-" for DESCENDING.
host::parser::ByList by_list(dmtest::HostFixture &fx, const std::string &name,
                             const std::vector<std::string> &vars, bool notsorted = false);

}  // namespace dstest

#endif
