// Helpers of the output data set tests: running a step on a small fixture
// and reading the CSV data sets it wrote, cell by cell.
#ifndef DUALMAP_TESTS_OUTSETS_SUPPORT_H
#define DUALMAP_TESTS_OUTSETS_SUPPORT_H

#include <map>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/module_harness.h"

namespace ostest {

using dmtest::kSmoking;

// A CSV data set as written: the header and the records as texts. The
// writer never quotes these fixtures' values, so a plain split is exact.
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool ok = false;

    // The column of variable name; -1 when there is none.
    int column(const std::string &name) const;
    // The text of variable name in record r ("" when absent).
    std::string text(size_t r, const std::string &name) const;
    // The number in record r; NaN for an empty (missing) cell.
    double num(size_t r, const std::string &name) const;
    bool missing(size_t r, const std::string &name) const { return text(r, name).empty(); }
    // The _TYPE_ of every record, in order.
    std::vector<std::string> types() const;
};

// Reads PATH; ok is false when the file cannot be opened.
Csv read_csv(const std::string &path);

// The header line joined back with commas.
std::string joined(const std::vector<std::string> &fields);

// Every file name in dir, sorted.
std::vector<std::string> files_in(const std::string &dir);

// Whole file as text ("" when it cannot be read).
std::string slurp(const std::string &path);

// Records of a SQLite query, each cell as text and NULL as "NULL", or
// "(message)" on an error.
std::vector<std::vector<std::string>> sqlite_rows(const std::string &db, const std::string &sql);

}  // namespace ostest

#endif
