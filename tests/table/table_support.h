// Test support for table construction: runs option processing, setup, the
// per-group reset and the construction driver for every BY group of a small
// data set inside one host step, and copies out the tables and labels each
// group ended with (the store is reset by the next group).
#ifndef DUALMAP_TESTS_TABLE_SUPPORT_H
#define DUALMAP_TESTS_TABLE_SUPPORT_H

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace tabletest {

using Table = std::vector<std::vector<double>>;
using Labels = std::vector<std::string>;  // one label per row, trailing blanks kept

struct Group {
    int reset_code = 0;      // dmapre's code
    int code = -1;           // dmapcon's code; -1 when it did not run
    int nrows = 0, ncols = 0, nsuprows = 0, nsupcols = 0;
    double burtn = 0;
    int fuzzy = 0;
    Table contingency, srows, scols, supcosns;
    Labels rowlab, collab, srowlab, scollab, nrowlab, ncollab, nsrowlab, nscollab;
    bool weight_released = false, rawdat_released = false;
};

struct Outcome {
    std::vector<Group> groups;
    long xexitrc = 0;
    std::string log;
    std::string listing;     // the lines printed into the listing
};

// Writes files (name -> content) into the WORK directory of a fresh host
// session (debug_words added to the session's list; DUALMAP_DEBUG_WORDS is
// honoured by the session as well) and runs statements. With from_sqlite
// every NAME.csv becomes the table NAME of a SQLite library SQ instead, and
// each DATA=NAME of the statements reads SQ.NAME.
Outcome run(const std::string &statements, const std::map<std::string, std::string> &files,
        const std::string &debug_words = "", bool from_sqlite = false);

// A label as the label matrices hold it: blank-padded to words * 8 bytes.
inline std::string pad(const std::string &t, int words = 1)
{
    std::string s = t;
    s.resize(static_cast<size_t>(words) * 8, ' ');
    return s;
}

inline Labels pads(std::initializer_list<const char *> ts, int words = 1)
{
    Labels l;
    for (const char *t : ts)
        l.push_back(pad(t, words));
    return l;
}

// Occurrences of text in the log.
int count(const std::string &log, const std::string &text);

}  // namespace tabletest

#endif
