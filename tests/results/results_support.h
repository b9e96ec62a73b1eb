// Test support: one whole step of the procedure run through the host, and
// the tables and graphs its delivery holds afterwards.
#ifndef DUALMAP_TESTS_RESULTS_RESULTS_SUPPORT_H
#define DUALMAP_TESTS_RESULTS_RESULTS_SUPPORT_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "host/output/delivery.h"

namespace restest {

struct Outcome {
    int code = -1;
    std::string log;
    std::vector<host::output::Table> tables;
    std::vector<host::output::Graph> graphs;

    // The delivered table called name, or nullptr.
    const host::output::Table *find(const std::string &name) const;
};

// Runs statements as one step with debug_words set, on a fresh WORK
// directory holding work_files (name to content).
Outcome run_step(const std::string &statements, const std::map<std::string, std::string> &work_files,
                 const std::string &debug_words = "");

// The column of t called name (a test failure and 0 when there is none).
size_t column(const host::output::Table &t, const std::string &name);

}  // namespace restest

#endif
