// TABLES mode construction through the real steps: level order, stacked and
// crossed sides, the Burt table of MCA, the indicator table of BINARY,
// weight screening, supplementary levels and a failing BY group. Every
// expected table is counted by hand from the fixture's rows (see the
// comments). Each case runs with the store in memory and with a store limit
// that keeps the matrices on the utility file, from CSV and from SQLite.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/support/module_harness.h"
#include "tests/table/table_support.h"

namespace {

using tabletest::count;
using tabletest::Labels;
using tabletest::Outcome;
using tabletest::pad;
using tabletest::pads;
using tabletest::Table;

// Each case runs from CSV and from the same rows in a SQLite table.
class Tables : public ::testing::TestWithParam<std::tuple<const char *, bool>> {
protected:
    Outcome run(const std::string &statements, const std::string &csv, const std::string &name = "d")
    {
        return tabletest::run(statements, {{name + ".csv", csv}}, std::get<0>(GetParam()),
                              std::get<1>(GetParam()));
    }
};

TEST_P(Tables, LevelsInByteOrderOfTheFormattedText)
{
    // n is numeric: formatted right-aligned in 12 characters, so 1 < 2 < 10
    // as texts; 1.0 formats like 1 and joins its level. c sorts B < a < b.
    Outcome r = run("dualmap data=d; tables n, c;", "n,c\n10,b\n2,B\n1,a\n2,a\n10,b\n1.0,a\n");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    // rows 1, 2, 10; columns B, a, b
    EXPECT_EQ(g.contingency, (Table{{0, 2, 0}, {1, 1, 0}, {0, 0, 2}}));
    EXPECT_EQ(g.rowlab, pads({" 1", " 2", "10"}));
    EXPECT_EQ(g.collab, pads({"B", "a", "b"}));
    EXPECT_EQ(g.nrows, 3);
    EXPECT_EQ(g.ncols, 3);
    EXPECT_TRUE(g.weight_released);
    EXPECT_TRUE(g.rawdat_released);
}

const char *kSides = "a,b,c\nx,p,1\nx,q,2\ny,r,3\ny,p,4\nx,r,1\ny,q,2\n";

TEST_P(Tables, StackedRowSide)
{
    Outcome r = run("dualmap data=d source; tables a b, c;", kSides);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    // rows x y (a's block), p q r (b's block); columns 1..4
    EXPECT_EQ(g.contingency, (Table{{2, 1, 0, 0}, {0, 1, 1, 1}, {1, 0, 0, 1}, {0, 2, 0, 0}, {1, 0, 1, 0}}));
    EXPECT_EQ(g.rowlab, pads({"x", "y", "p", "q", "r"}));
    EXPECT_EQ(g.collab, pads({"1", "2", "3", "4"}));
    // SOURCE: the variable each row and column comes from
    EXPECT_EQ(g.nrowlab, pads({"a", "a", "b", "b", "b"}));
    EXPECT_EQ(g.ncollab, pads({"c", "c", "c", "c"}));
}

TEST_P(Tables, CrossedRowSide)
{
    // Without the last case (y, q): five combinations occur, y * q does not.
    std::string csv = "a,b,c\nx,p,1\nx,q,2\ny,r,3\ny,p,4\nx,r,1\n";
    Outcome r = run("dualmap data=d cross=row dimens=1; tables a b, c;", csv);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.contingency, (Table{{1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}}));
    EXPECT_EQ(g.rowlab, pads({"x * p", "x * q", "x * r", "y * p", "y * r"}));
    EXPECT_EQ(g.collab, pads({"1", "2", "3", "4"}));
}

TEST_P(Tables, CrossedLabelsSqueezeBlanks)
{
    // A numeric level is right-aligned in 12 characters before squeezing.
    Outcome r = run("dualmap data=d cross=column dimens=1; tables g, a n;",
                    "g,a,n\nu,A,1\nu,B,22\nv,A,22\nv,A,1\n");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    // columns in byte order of the unsqueezed text: A*" 1" (blank first) < A*"22" < B*"22"
    EXPECT_EQ(g.collab, pads({"A * 1", "A * 22", "B * 22"}));
    EXPECT_EQ(g.contingency, (Table{{1, 0, 1}, {1, 1, 0}}));
}

const char *kMca = "a,b,c\nx,p,m\nx,q,m\ny,q,n\ny,q,m\n";

TEST_P(Tables, BurtTable)
{
    Outcome r = run("dualmap data=d mca; tables a b c;", kMca);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    // order x y p q m n; diagonal blocks hold the level counts
    EXPECT_EQ(g.contingency, (Table{{2, 0, 1, 1, 2, 0},
                                    {0, 2, 0, 2, 1, 1},
                                    {1, 0, 1, 0, 1, 0},
                                    {1, 2, 0, 3, 2, 1},
                                    {2, 1, 1, 2, 3, 0},
                                    {0, 1, 0, 1, 0, 1}}));
    EXPECT_EQ(g.burtn, 4.0);
    EXPECT_EQ(g.collab, pads({"x", "y", "p", "q", "m", "n"}));
    EXPECT_EQ(g.rowlab, g.collab);
}

TEST_P(Tables, BurtTableAddsWeights)
{
    Outcome r = run("dualmap data=d mca dimens=1; tables a b; weight w;",
                    "a,b,w\nx,p,2\ny,q,0.5\n");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.burtn, 2.5);
    EXPECT_EQ(g.contingency, (Table{{2, 0, 2, 0}, {0, 0.5, 0, 0.5}, {2, 0, 2, 0}, {0, 0.5, 0, 0.5}}));
}

TEST_P(Tables, BurtTableSupplementaryVariable)
{
    Outcome r = run("dualmap data=d mca; tables a b c; supplementary c;", kMca);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.contingency, (Table{{2, 0, 1, 1}, {0, 2, 0, 2}, {1, 0, 1, 0}, {1, 2, 0, 3}}));
    EXPECT_EQ(g.scols, (Table{{2, 0}, {1, 1}, {1, 0}, {2, 1}}));
    EXPECT_EQ(g.supcosns, (Table{{3}, {1}}));
    EXPECT_EQ(g.nsupcols, 2);
    EXPECT_EQ(g.scollab, pads({"m", "n"}));
    EXPECT_EQ(g.rowlab, pads({"x", "y", "p", "q"}));
}

TEST_P(Tables, SupplementaryLevelsOfAnUncrossedSide)
{
    // b's levels p q r become supplementary rows over the columns 1..4.
    Outcome r = run("dualmap data=d dimens=1; tables a b, c; supplementary b;", kSides);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.nsuprows, 3);
    EXPECT_EQ(g.contingency, (Table{{2, 1, 0, 0}, {0, 1, 1, 1}}));
    EXPECT_EQ(g.srows, (Table{{1, 0, 0, 1}, {0, 2, 0, 0}, {1, 0, 1, 0}}));
    EXPECT_EQ(g.srowlab, pads({"p", "q", "r"}));
    EXPECT_EQ(g.rowlab, pads({"x", "y"}));
}

// Seven observations; s (supplementary) is missing in the second and sixth.
const char kSupMissing[] = "a,s,b\nx,p,u\nx,,v\ny,p,v\ny,q,u\nx,q,u\ny,,v\nx,p,v\n";

TEST_P(Tables, MissingSupplementaryValueKeepsTheObservationActive)
{
    // active a x b over all seven: x (1,2,5,7) u 2 v 2; y (3,4,6) u 1 v 2.
    // s x b over the five with s: p (1,3,7) u 1 v 2; q (4,5) u 2 v 0.
    Outcome r = run("dualmap data=d dimens=1; tables a s, b; supplementary s;", kSupMissing);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.contingency, (Table{{2, 2}, {1, 2}}));
    EXPECT_EQ(g.srows, (Table{{1, 2}, {2, 0}}));
    EXPECT_EQ(g.srowlab, pads({"p", "q"}));
    EXPECT_EQ(count(r.log, "supplementary variable s: 2;"), 1) << r.log;
    EXPECT_EQ(count(r.log, "TABLES variable has a missing value"), 0) << r.log;

    // a missing active value still drops the observation; MISSING keeps every
    // observation and makes the blank a level of its own
    r = run("dualmap data=d dimens=1; tables s a, b; supplementary a;", kSupMissing);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    EXPECT_EQ(count(r.log, "TABLES variable has a missing value: 2."), 1) << r.log;
    EXPECT_EQ(r.groups[0].contingency, (Table{{1, 2}, {2, 0}}));
    r = run("dualmap data=d dimens=1 missing; tables a s, b; supplementary s;", kSupMissing);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    EXPECT_EQ(r.groups[0].srows, (Table{{0, 2}, {1, 2}, {2, 0}})) << r.log;
    EXPECT_EQ(count(r.log, "supplementary variable"), 0) << r.log;
}

TEST_P(Tables, MissingSupplementaryValueInTheBurtTable)
{
    // active categories x y u v over all seven observations; the supplementary
    // p q only over the five with s, so their diagonal counts are 3 and 2
    Outcome r = run("dualmap data=d mca; tables a b s; supplementary s;", kSupMissing);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.burtn, 7);
    EXPECT_EQ(g.contingency, (Table{{4, 0, 2, 2}, {0, 3, 1, 2}, {2, 1, 3, 0}, {2, 2, 0, 4}}));
    EXPECT_EQ(g.scols, (Table{{2, 1}, {1, 1}, {1, 2}, {2, 0}}));
    EXPECT_EQ(g.supcosns, (Table{{3}, {2}}));
    EXPECT_EQ(g.scollab, pads({"p", "q"}));
    EXPECT_EQ(count(r.log, "supplementary variable s: 2;"), 1) << r.log;
}

TEST_P(Tables, SupplementaryLevelOfTinyWeightsIsKeptOnce)
{
    // level r of s carries weights of 1e-12 only: no count is zero, so no row
    // is removed and no supplementary row dropped (neither once nor twice)
    std::string csv = "a,s,b,w\nx,p,u,1\nx,q,v,2\ny,p,v,1\ny,q,u,3\nx,r,u,1e-12\ny,r,v,2e-12\n";
    Outcome r = run("dualmap data=d dimens=1; tables a s, b; supplementary s; weight w;", csv);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.nsuprows, 3);
    EXPECT_EQ(g.srowlab, pads({"p", "q", "r"}));
    EXPECT_EQ(g.srows, (Table{{1, 1}, {3, 2}, {1e-12, 2e-12}}));
    EXPECT_EQ(g.contingency, (Table{{1 + 1e-12, 2}, {3, 1 + 2e-12}}));
    EXPECT_EQ(count(r.log, "Rows removed"), 0) << r.log;
    EXPECT_EQ(count(r.log, "Supplementary rows dropped"), 0) << r.log;
}

TEST_P(Tables, BinaryIndicatorTable)
{
    Outcome r = run("dualmap data=d binary; tables a b;", "a,b\nx,p\ny,q\nx,q\n");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    // one row per observation; columns x y p q
    EXPECT_EQ(g.contingency, (Table{{1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 0, 1}}));
    EXPECT_EQ(g.rowlab, pads({"1", "2", "3"}));
    EXPECT_EQ(g.collab, pads({"x", "y", "p", "q"}));
}

TEST_P(Tables, WeightScreening)
{
    // one missing, one zero and one negative weight are dropped
    std::string csv = "a,b,w\nx,p,1\nx,q,2\ny,p,.\ny,q,3\ny,p,0\nx,q,-1\ny,p,0.5\n";
    Outcome r = run("dualmap data=d dimens=1; tables a, b; weight w;", csv);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.contingency, (Table{{1, 2}, {0.5, 3}}));
    EXPECT_EQ(count(r.log, "weight is missing: 1."), 1) << r.log;
    EXPECT_EQ(count(r.log, "weight is zero: 1."), 1) << r.log;
    EXPECT_EQ(count(r.log, "weight is negative: 1."), 1) << r.log;
    EXPECT_EQ(count(r.log, "zero or negative weights: 3."), 1) << r.log;
    EXPECT_LT(r.log.find("weight is missing"), r.log.find("weight is zero"));
    EXPECT_LT(r.log.find("weight is zero"), r.log.find("weight is negative"));
    EXPECT_LT(r.log.find("weight is negative"), r.log.find("negative weights: 3."));
    EXPECT_EQ(r.xexitrc, 4);
}

TEST_P(Tables, OneKindOfBadWeightGivesNoSummary)
{
    Outcome r = run("dualmap data=d dimens=1; tables a, b; weight w;",
                    "a,b,w\nx,p,1\nx,q,2\ny,p,-4\ny,q,3\ny,p,1\n");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    EXPECT_EQ(r.groups[0].code, 0) << r.log;
    EXPECT_EQ(count(r.log, "weight is negative: 1."), 1) << r.log;
    EXPECT_EQ(count(r.log, "dropped in all"), 0) << r.log;
}

TEST_P(Tables, GroupWithOneRowLeftFailsAndTheNextRuns)
{
    std::string csv = "g,a,b,w\n"
                      "1,x,p,1\n1,y,q,0\n1,x,q,.\n"  // group 1: one row survives
                      "2,x,p,1\n2,y,q,2\n2,x,q,1\n2,y,p,1\n";
    Outcome r = run("dualmap data=d dimens=1; tables a, b; weight w; by g;", csv);
    ASSERT_EQ(r.groups.size(), 2u) << r.log;
    EXPECT_EQ(r.groups[0].code, 108) << r.log;
    EXPECT_EQ(count(r.log, "Fewer than 2 active rows"), 1) << r.log;
    EXPECT_EQ(r.groups[1].code, 0) << r.log;
    EXPECT_EQ(r.groups[1].contingency, (Table{{1, 1}, {1, 2}}));
}

// At dualmap=6 the construction ends with its report, printed into the
// listing (not the log): the active table (x: u 1 v 2; y: u 3 v 1), the
// supplementary rows (p: u 1 v 1; q: u 3 v 2), the weights, and the absent
// supplementary columns named.
TEST(ConstructionReport, PrintedAtLevel6Only)
{
    const std::string csv = "a,s,b,w\nx,p,u,1\nx,q,v,2\ny,p,v,1\ny,q,u,3\n";
    const std::string step = "dualmap data=d dimens=1 noprint; tables a s, b; supplementary s; weight w;";
    Outcome r = tabletest::run(step, {{"d.csv", csv}}, "dualmap=6");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    ASSERT_EQ(r.groups[0].code, 0) << r.log;
    const std::vector<std::string> lines = {
        "* * Results of Constructing the Contingency Table * *",
        "Contingency Table",
        "Row0                     1                 2",
        "Row1                     3                 1",
        "Supplementary Rows",
        "Row0                  1                 1",
        "Row1                  3                 2",
        "No supplementary columns.",
        "Weights",
        "ROWLAB in dmapc14",
    };
    size_t at = r.listing.find(lines[0]);
    ASSERT_NE(at, std::string::npos) << r.listing;
    for (const std::string &line : lines) {
        size_t next = r.listing.find(line, at);
        EXPECT_NE(next, std::string::npos) << line << "\n" << r.listing.substr(at);
        if (next != std::string::npos)
            at = next;
    }
    EXPECT_EQ(count(r.log, "Results of Constructing"), 0) << r.log;
    EXPECT_EQ(count(r.log, "No supplementary columns."), 0) << r.log;
    Outcome quiet = tabletest::run(step, {{"d.csv", csv}}, "dualmap=5");
    EXPECT_EQ(count(quiet.listing, "Results of Constructing"), 0) << quiet.listing;
    EXPECT_EQ(count(quiet.log, "Results of Constructing"), 0) << quiet.log;
}

// A whole step of two BY groups at dualmap=6: each group's report sits in
// the listing after the tables of the group before it and before its own.
// Group 1 counts a x b: x (u 1, v 2), y (u 3, v 1); s x b: p (1, 1), q (3, 2).
// Group 2: x (2, 1), y (1, 1); p (2, 1), q (1, 1).
TEST(ConstructionReport, InTheListingBetweenTheTablesOfTheGroups)
{
    dmtest::HostFixture fx([] {
        host::Settings s = dmtest::test_settings();
        s.debug_words = "dualmap=6";
        return s;
    }());
    fx.write_work_file("d.csv", "g,a,s,b,w\n1,x,p,u,1\n1,x,q,v,2\n1,y,p,v,1\n1,y,q,u,3\n"
                                "2,x,p,u,2\n2,x,q,v,1\n2,y,p,v,1\n2,y,q,u,1\n");
    ASSERT_EQ(fx.run_driver("dualmap data=d dimens=1; tables a s, b; supplementary s; weight w; by g;"), 0)
        << fx.log();
    const std::string listing = fx.listing(), log = fx.log();
    const std::string heading = "* * Results of Constructing the Contingency Table * *";
    const size_t report1 = listing.find(heading);
    ASSERT_NE(report1, std::string::npos) << listing;
    const size_t report2 = listing.find(heading, report1 + 1);
    ASSERT_NE(report2, std::string::npos) << listing;
    const size_t inertias1 = listing.find("Inertia and Chi-Square Decomposition\ng=1\n");
    const size_t inertias2 = listing.find("Inertia and Chi-Square Decomposition\ng=2\n");
    const size_t last_of_group1 = listing.rfind("\ng=1\n");
    ASSERT_NE(inertias1, std::string::npos) << listing;
    ASSERT_NE(inertias2, std::string::npos) << listing;
    EXPECT_LT(report1, inertias1);
    EXPECT_LT(last_of_group1, report2);
    EXPECT_LT(report2, inertias2);
    EXPECT_EQ(listing.find(heading, report2 + 1), std::string::npos);

    // each report holds its own group's table and supplementary rows
    auto holds = [&](size_t from, size_t to, const std::vector<std::string> &rows) {
        const std::string block = listing.substr(from, to - from);
        size_t at = 0;
        for (const std::string &row : rows) {
            at = block.find(row, at);
            if (at == std::string::npos)
                return testing::AssertionFailure() << "missing \"" << row << "\" in\n" << block;
        }
        return testing::AssertionSuccess();
    };
    EXPECT_TRUE(holds(report1, inertias1, {"Contingency Table", "Row0                     1                 2",
                                           "Row1                     3                 1", "Supplementary Rows",
                                           "Row0                  1                 1",
                                           "Row1                  3                 2", "No supplementary columns."}));
    EXPECT_TRUE(holds(report2, inertias2, {"Contingency Table", "Row0                     2                 1",
                                           "Row1                     1                 1", "Supplementary Rows",
                                           "Row0                  2                 1",
                                           "Row1                  1                 1", "No supplementary columns."}));
    // the log keeps the traces and notes, not the report
    EXPECT_NE(log.find("dmapc14"), std::string::npos) << log;
    EXPECT_EQ(log.find("Results of Constructing"), std::string::npos) << log;
    EXPECT_EQ(log.find("Supplementary Rows"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Store, Tables,
                         ::testing::Combine(::testing::Values("", "zmalimit=2"), ::testing::Bool()));

}  // namespace
