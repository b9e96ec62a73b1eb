// FREQOUT: the table from one record per cell, in the data's order, and the
// records that do not form a complete row-major rectangle (message 10).
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/table/table_support.h"

namespace {

using tabletest::count;
using tabletest::Outcome;
using tabletest::pad;
using tabletest::Table;

// Row levels B A C, column levels z y x w, in that (unsorted) order; one
// cell holds a zero count, which FREQOUT keeps without message 9.
std::string records(int drop_last = 0, bool swap = false)
{
    const char *rows[] = {"B", "A", "C"};
    const char *cols[] = {"z", "y", "x", "w"};
    std::string csv = "r,c,n\n";
    int k = 0, total = 12 - drop_last;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j, ++k) {
            if (k >= total)
                break;
            int jj = (swap && i == 2 && j < 2) ? 1 - j : j;  // last block: y before z
            csv += std::string(rows[i]) + "," + cols[jj] + "," + std::to_string(k == 5 ? 0 : k + 1) + "\n";
        }
    return csv;
}

// From CSV and from SQLite, in memory and spilled.
class Freqout : public ::testing::TestWithParam<std::tuple<const char *, bool>> {};

TEST_P(Freqout, TableKeepsTheDataOrder)
{
    Outcome r = tabletest::run("dualmap data=d freqout; tables r, c; weight n;", {{"d.csv", records()}},
                               std::get<0>(GetParam()), std::get<1>(GetParam()));
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.contingency, (Table{{1, 2, 3, 4}, {5, 0, 7, 8}, {9, 10, 11, 12}}));
    EXPECT_EQ(g.rowlab, (tabletest::Labels{pad("B"), pad("A"), pad("C")}));
    EXPECT_EQ(g.collab, (tabletest::Labels{pad("z"), pad("y"), pad("x"), pad("w")}));
    EXPECT_EQ(count(r.log, "weight is zero"), 0) << r.log;
}

TEST_P(Freqout, IncompleteOrReorderedRecords)
{
    struct Case {
        const char *name;
        std::string csv;
    } cases[] = {{"11 records", records(1)}, {"column order differs", records(0, true)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = tabletest::run("dualmap data=d freqout; tables r, c; weight n;", {{"d.csv", c.csv}},
                                   std::get<0>(GetParam()), std::get<1>(GetParam()));
        ASSERT_EQ(r.groups.size(), 1u) << r.log;
        EXPECT_EQ(r.groups[0].code, 108) << r.log;
        EXPECT_EQ(count(r.log, "do not form a complete table"), 1) << r.log;
    }
}

INSTANTIATE_TEST_SUITE_P(Store, Freqout,
                         ::testing::Combine(::testing::Values("", "zmalimit=2"), ::testing::Bool()));

}  // namespace
