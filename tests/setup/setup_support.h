// Test support for setup and the per-group reset: runs option processing,
// setup and dmapre for every BY group of a small data set inside one host
// step, and keeps copies of what they left (records, COM fields, RAWDAT
// rows as raw bytes, reads per group), since dmapfr returns the blocks.
#ifndef DUALMAP_TESTS_SETUP_SUPPORT_H
#define DUALMAP_TESTS_SETUP_SUPPORT_H

#include <map>
#include <string>
#include <vector>

#include "setup/setup.h"

namespace setuptest {

struct Group {
    int code = 0;                  // dmapre's code
    int nrawrows = 0;
    std::vector<std::string> rows; // RAWDAT rows, nrawcols * 8 bytes each (none when not stored)
    char residence = '.';          // 'm' in memory, 'd' only on the utility data set, '.' not stored
    long tallied = -1;             // rows in the pair or Burt table counted while storing; -1 for none
    int reads = 0;                 // observations host_read_next or host_read_block delivered or host_read_count counted in the group
    int positions = 0;             // host_data_position calls in the group
};

struct Outcome {
    int step_code = 0;             // -1 when the step body returned normally
    int setup_code = -1;           // dmapset's code; -1 when it did not run
    std::vector<DMAPVAR> records;
    int nvars = 0, nvarstrs = 0, varstr = -1;  // varstr: index of COM.varstr in the records
    int nrawcols = 0, lengthrow = 0, lengthcol = 0, lengthmax = 0;
    long bufflen = 0;
    int weight = 0, idvar = 0, nexpr1 = 0, nexpr2 = 0;
    int zmaflag = 0;
    double tolerance = 0;
    std::vector<std::string> names; // store names of matrices 0..44
    std::vector<Group> groups;
    long xexitrc = 0;
    std::string log;
    std::string listing;           // the lines printed into the listing
};

// Writes files (name -> content) into the WORK directory of a fresh host
// session (debug_words added to the session's list) and runs statements.
Outcome run(const std::string &statements, const std::map<std::string, std::string> &files,
        const std::string &debug_words = "");

// A value as the 8 raw bytes of a double.
std::string num(double x);
// text blank-padded to units * 8 bytes.
std::string text(const std::string &t, int units);
// text right-aligned in width characters, then blank-padded to units * 8.
std::string right(const std::string &t, int width, int units);

}  // namespace setuptest

#endif
