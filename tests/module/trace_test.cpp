// The debug traces of one whole run at each level of the "dualmap" debug
// word: nothing at 0, every routine's name on entry from 1, its name with
// " return" or " rc=%d." on exit from 2 (all in the log), the matrices it
// made from 3 (printed into the listing, not the log).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/module_harness.h"

namespace {

// Every table and both output data sets, so that each step of the analysis
// and of the output runs.
const char kStep[] = "dualmap data=smoking dimens=2 all outc=oc outf=of; "
                     "var none light medium heavy; id staff; weight weight;";

// Routines of the analysis and output steps, each with its exit trace.
struct Routine {
    const char *name;
    const char *exit;
};
const Routine kRoutines[] = {
    {"dmapout", "dmapout return"},   {"dmapo1", "dmapo1 return"},     {"dmapo2", "dmapo2 rc=0."},
    {"dmapo3", "dmapo3 return"},     {"dmapo4", "dmapo4 rc=0."},      {"dmapo5", "dmapo5 return"},
    {"dmapo6", "dmapo6 return"},     {"dmapo7", "dmapo7 return"},     {"dmapo8a", "dmapo8a return"},
    {"dmapo8b", "dmapo8b return"},   {"dmapo9", "dmapo9 return"},     {"dmapo10", "dmapo10 return"},
    {"dmapo11", "dmapo11 return"},   {"dmapo12", "dmapo12 return"},   {"dmapo13", "dmapo13 return"},
    {"dmapo14", "dmapo14 return"},   {"dmappm", "dmappm rc=0."},      {"dmappm2", "dmappm2 rc=0."},
    {"dmappmd", "dmappmd rc=0."},    {"dmappmq", "dmappmq rc=0."},    {"dmappmb", "dmappmb rc=0."},
    {"dmappml", "dmappml return"},
    {"dmapot", "dmapot return"},     {"dmapoc", "dmapoc return"},     {"dmapfr", "dmapfr return"},
};

// Matrix titles printed at level 3, one or more per step that makes them.
const char *const kMatrixTitles[] = {
    "CHITAB1 in dmapo2",  "CHITAB2 in dmapo2",  "PROFILE in dmapo3",  "VALUES in dmapo4",
    "VECLEFT in dmapo4",  "VECRIGHT in dmapo4", "VALUES in dmapo5",   "NROWCOOR in dmapo7",
    "NCOLCOOR in dmapo7", "MASSES in dmapo8a",  "NROWCOOR in dmapo8a", "NCOLCOOR in dmapo8b",
    "SUMMARYS in dmapo9", "PARTIAL in dmapo9",  "PATTERN in dmapo12", "BEST in dmapo12",
};

// The log's lines, each without surrounding blanks.
std::vector<std::string> lines_of(const std::string &log)
{
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t a = line.find_first_not_of(' '), b = line.find_last_not_of(' ');
        out.push_back(a == std::string::npos ? "" : line.substr(a, b - a + 1));
    }
    return out;
}

bool has_line(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &l : lines)
        if (l == text)
            return true;
    return false;
}

struct RunOutput {
    std::string log;
    std::string listing;
};

RunOutput run_at(const std::string &debug_words)
{
    host::Settings settings = dmtest::test_settings();
    settings.debug_words = debug_words;
    dmtest::HostFixture fx(settings);
    fx.write_work_file("smoking.csv", dmtest::kSmoking);
    EXPECT_EQ(fx.run_driver(kStep), 0) << fx.log();
    return {fx.log(), fx.listing()};
}

TEST(DebugTrace, EachLevelAddsItsOwnLines)
{
    struct Level {
        const char *words;
        bool entries, exits, matrices;
    };
    const Level levels[] = {
        {"", false, false, false},
        {"dualmap=1", true, false, false},
        {"dualmap=2", true, true, false},
        {"dualmap=3", true, true, true},
    };
    for (const Level &level : levels) {
        SCOPED_TRACE(level.words);
        const RunOutput run = run_at(level.words);
        const std::string &log = run.log;
        const std::vector<std::string> lines = lines_of(log);
        for (const Routine &r : kRoutines) {
            EXPECT_EQ(has_line(lines, r.name), level.entries) << r.name << "\n" << log;
            EXPECT_EQ(has_line(lines, r.exit), level.exits) << r.exit << "\n" << log;
        }
        for (const char *title : kMatrixTitles) {
            EXPECT_EQ(run.listing.find(title) != std::string::npos, level.matrices) << title;
            EXPECT_EQ(log.find(title), std::string::npos) << title;
        }
    }
}

TEST(DebugTrace, EveryEntryHasItsExitAtLevel2)
{
    const std::vector<std::string> lines = lines_of(run_at("dualmap=2").log);
    // Entries and exits of one routine pair up in order: an exit never comes
    // before its entry, and the run ends with as many of each.
    for (const Routine &r : kRoutines) {
        int open = 0, entries = 0;
        for (const std::string &l : lines) {
            if (l == r.name) {
                ++open;
                ++entries;
            } else if (l == r.exit) {
                ASSERT_GT(open, 0) << r.exit << " before " << r.name;
                --open;
            }
        }
        EXPECT_GT(entries, 0) << r.name;
        EXPECT_EQ(open, 0) << r.name;
    }
}

}  // namespace
