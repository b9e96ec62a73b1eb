// Test support for the output tests: a host whose listing goes to a file,
// with a started store and an output manager in COM.outmgr while a test
// body runs, and small matrix fixtures.
#ifndef DUALMAP_TESTS_OUTPUT_SUPPORT_H
#define DUALMAP_TESTS_OUTPUT_SUPPORT_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/objects/objects.h"
#include "host/output/table_model.h"
#include "tests/support/module_harness.h"

namespace outtest {

struct OutputHost {
    std::unique_ptr<dmtest::HostFixture> fx;
    std::string listing;

    // options: system options such as LINESIZE and PAGESIZE.
    explicit OutputHost(const std::map<std::string, std::string> &options = {});

    // Runs body with a started store and an output manager in COM.outmgr.
    void run(const std::function<void()> &body, char perfreq = 'F');

    // The output manager of the step run last.
    host::HostObject *manager();
    const std::vector<host::output::Table> &tables();
    const std::vector<host::output::Graph> &graphs();
    // The ids of the requests the manager received, in order.
    std::vector<int64_t> request_ids();
    // The listing file's text.
    std::string text() const;
};

// Matrix m (type r) of rows x cols with the values row by row.
void make(int m, int rows, int cols, const std::vector<double> &v);
// A label matrix of width bytes (a multiple of 8), one label per row.
void labels(int m, int width, const std::vector<std::string> &texts);

// The names of the tables, in delivery order.
std::vector<std::string> names(const std::vector<host::output::Table> &tables);
// The table called name, or null.
const host::output::Table *find(const std::vector<host::output::Table> &tables, const std::string &name);
// The column headers of t.
std::vector<std::string> headers(const host::output::Table &t);

}  // namespace outtest

#endif
