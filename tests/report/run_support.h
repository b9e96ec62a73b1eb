// Test support: running the dualmap command on the bundled fruit survey in
// a fresh directory, and what the survey holds, counted from its CSV file
// (independently of the program) to check the reports against.
#ifndef DUALMAP_TESTS_REPORT_RUN_SUPPORT_H
#define DUALMAP_TESTS_REPORT_RUN_SUPPORT_H

#include <map>
#include <set>
#include <string>
#include <vector>

namespace rtest {

struct Run {
    int status = -1;
    std::string out;    // standard output and error
    std::string log;
};

// A fresh directory holding fruit.csv and fruit.dm from examples/.
std::string fruit_dir();

// Runs `cd dir && sh_command` through the shell; output and status.
Run shell(const std::string &dir, const std::string &sh_command);

// Runs dualmap with args (already shell-quoted) in dir, its log to dir/run.log.
Run dualmap(const std::string &dir, const std::string &args);

bool exists(const std::string &path);

// The survey's crossing of region (rows) by fruit (columns).
struct Crossing {
    std::map<std::string, std::map<std::string, double>> counts;
    std::set<std::string> regions, fruits;
    double total = 0;
    double chi_square() const;
};
Crossing fruit_crossing();

}  // namespace rtest

#endif
