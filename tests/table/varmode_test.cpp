// VAR mode (the data set is the frequency table) and Burt table input,
// through the real steps, with tables worked out by hand from each
// fixture; in memory and with the matrices kept on the utility file.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/table/table_support.h"

namespace {

using tabletest::count;
using tabletest::Labels;
using tabletest::Outcome;
using tabletest::pad;
using tabletest::pads;
using tabletest::Table;

// Each case runs from CSV and from the same rows in a SQLite table, with
// the store in memory and spilled.
class VarMode : public ::testing::TestWithParam<std::tuple<const char *, bool>> {
protected:
    Outcome run(const std::string &statements, const std::string &csv)
    {
        return tabletest::run(statements, {{"d.csv", csv}}, std::get<0>(GetParam()), std::get<1>(GetParam()));
    }
};

TEST_P(VarMode, FrequencyTableWithIdWeightsAndSupplementaryColumn)
{
    // Weights 2, -1, 3, 1: rows are multiplied by |w|; r2 (negative) becomes
    // a supplementary row and first loses its entry in the supplementary
    // column c. c becomes a supplementary column.
    std::string csv = "name,a,b,c,w\nr1,1,2,3,2\nr2,4,5,6,-1\nr3,7,8,9,3\nr4,1,1,1,1\n";
    Outcome r = run("dualmap data=d dimens=1; var a b c; id name; weight w; supplementary c;", csv);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.contingency, (Table{{2, 4}, {21, 24}, {1, 1}}));
    EXPECT_EQ(g.rowlab, pads({"r1", "r3", "r4"}));
    EXPECT_EQ(g.collab, pads({"a", "b"}));
    EXPECT_EQ(g.srows, (Table{{4, 5}}));
    EXPECT_EQ(g.srowlab, pads({"r2"}));
    EXPECT_EQ(g.scols, (Table{{6}, {27}, {1}}));
    EXPECT_EQ(g.scollab, pads({"c"}));
    EXPECT_EQ(g.nsuprows, 1);
    EXPECT_EQ(g.nsupcols, 1);
    EXPECT_EQ(count(r.log, "weight is negative"), 0) << r.log;
}

TEST_P(VarMode, RowNumbersCountFromBeforeTheScreening)
{
    Outcome r = run("dualmap data=d dimens=1; var a b c; weight w;",
                    "a,b,c,w\n1,2,3,1\n4,5,6,0\n7,8,9,1\n1,3,2,1\n");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.rowlab, pads({"Row1", "Row3", "Row4"}));
    EXPECT_EQ(g.contingency, (Table{{1, 2, 3}, {7, 8, 9}, {1, 3, 2}}));
    EXPECT_EQ(count(r.log, "weight is zero: 1."), 1) << r.log;
}

TEST_P(VarMode, LabelsAndNames)
{
    // A schema label replaces the name as column label, cut to the label width.
    Outcome r = tabletest::run("dualmap data=d dimens=1; var a b c;",
        {{"d.csv", "a,b,c\n1,2,3\n4,5,7\n7,8,8\n"},
         {"d.schema.json", R"({"variables": {"b": {"label": "Bee"}}})"}},
        std::get<0>(GetParam()));   // a schema describes a CSV file
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.collab, pads({"a", "Bee", "c"}));
    EXPECT_EQ(g.rowlab, pads({"Row1", "Row2", "Row3"}));
}

TEST_P(VarMode, NegativeCountsClearTheirRowOrSupplementaryColumn)
{
    // Row 2 has a negative active count: it becomes zeros and is removed,
    // named in a note with its variable and value, and not counted among the
    // rows whose counts are all zero (message 12), which would be false. Row
    // 3 has a negative count in the supplementary column d: the whole column
    // becomes zeros and is dropped (message 5).
    std::string csv = "a,b,c,d\n1,2,3,1\n4,-1,6,2\n7,8,9,-5\n2,2,2,3\n";
    Outcome r = run("dualmap data=d dimens=1; var a b c d; supplementary d;", csv);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.contingency, (Table{{1, 2, 3}, {7, 8, 9}, {2, 2, 2}}));
    EXPECT_EQ(g.rowlab, pads({"Row1", "Row3", "Row4"}));
    EXPECT_EQ(count(r.log, "Rows removed from the table because all their counts are zero"), 0) << r.log;
    EXPECT_EQ(count(r.log, "Supplementary columns dropped because all their counts are zero: 1."), 1) << r.log;
    EXPECT_EQ(count(r.log, "The row labelled Row2 is left out of the table: its count of b is -1, below zero."), 1)
        << r.log;
    EXPECT_EQ(g.nsupcols, 0);
    EXPECT_TRUE(g.scols.empty());
    EXPECT_TRUE(g.scollab.empty());
}

TEST_P(VarMode, ClearedRowsAreNamedWithVariableAndValue)
{
    // By ID label: a missing and a negative count; the first bad cell of a
    // row names it. Twelve rows without ID: ten are named, two counted.
    Outcome r = run("dualmap data=d dimens=1; var a b c; id g;",
                    "g,a,b,c\np,1,2,3\nq,4,,6\nr,7,-2,-3\ns,2,2,2\nt,1,1,5\n");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    EXPECT_EQ(count(r.log, "The row labelled q is left out of the table: its count of b is missing."), 1) << r.log;
    EXPECT_EQ(count(r.log, "The row labelled r is left out of the table: its count of b is -2, below zero."), 1)
        << r.log;
    EXPECT_EQ(count(r.log, "is left out of the table"), 2) << r.log;

    std::string csv = "a,b,c\n1,2,3\n2,3,1\n";
    for (int k = 0; k < 12; ++k)
        csv += "1,-1,1\n";
    csv += "3,1,2\n";
    Outcome many = run("dualmap data=d dimens=1; var a b c;", csv);
    EXPECT_EQ(count(many.log, "is left out of the table: its count of b is -1, below zero."), 10) << many.log;
    EXPECT_EQ(count(many.log, "The row labelled Row3 is left out"), 1) << many.log;
    EXPECT_EQ(count(many.log, "Further rows left out of the table for a missing or negative count: 2."), 1)
        << many.log;
}

TEST_P(VarMode, TooManyDimensions)
{
    // An explicit DIMENS=2 on a 3 x 2 table fails with message 7; without
    // DIMENS= the table keeps the one dimension it has; on 3 x 3 2 pass.
    Outcome small = run("dualmap data=d dimens=2; var a b;", "a,b\n1,2\n3,1\n2,2\n");
    ASSERT_EQ(small.groups.size(), 1u) << small.log;
    EXPECT_EQ(small.groups[0].code, 108);
    EXPECT_EQ(count(small.log, "DIMENS=2 is too large for a table of 3 active rows and 2 active columns"), 1)
        << small.log;
    Outcome fallback = run("dualmap data=d; var a b;", "a,b\n1,2\n3,1\n2,2\n");
    ASSERT_EQ(fallback.groups.size(), 1u) << fallback.log;
    EXPECT_EQ(fallback.groups[0].code, 0) << fallback.log;
    EXPECT_EQ(count(fallback.log, "1 dimension is kept, as many as a table of 3 active rows and 2 active "
                                  "columns allows"), 1) << fallback.log;
    Outcome square = run("dualmap data=d; var a b c;", "a,b,c\n1,2,1\n3,1,1\n2,2,5\n");
    ASSERT_EQ(square.groups.size(), 1u) << square.log;
    EXPECT_EQ(square.groups[0].code, 0) << square.log;
}

TEST_P(VarMode, HugeCountFailsItsGroupOnly)
{
    Outcome r = run("dualmap data=d dimens=1; var a b; by g;",
                    "g,a,b\n1,1,2\n1,3,1E102\n1,2,2\n2,1,2\n2,3,1\n2,2,5\n");
    ASSERT_EQ(r.groups.size(), 2u) << r.log;
    EXPECT_EQ(r.groups[0].reset_code, 108);
    EXPECT_EQ(r.groups[1].code, 0) << r.log;
    EXPECT_EQ(r.groups[1].contingency, (Table{{1, 2}, {3, 1}, {2, 5}}));
}

// A Burt table of two variables (x y) and (p q) over the cases (x, p),
// (x, q), (y, q), (y, q).
const char *kBurt = "x,y,p,q\n2,0,1,1\n0,2,0,2\n1,0,1,0\n1,2,0,3\n";

TEST_P(VarMode, BurtTableInput)
{
    Outcome r = run("dualmap data=d mca nvars=2; var x y p q;", kBurt);
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.burtn, 4.0);
    EXPECT_EQ(g.fuzzy, 0);
    EXPECT_EQ(g.contingency, (Table{{2, 0, 1, 1}, {0, 2, 0, 2}, {1, 0, 1, 0}, {1, 2, 0, 3}}));
    EXPECT_EQ(g.collab, pads({"x", "y", "p", "q"}));
    EXPECT_EQ(g.rowlab, g.collab);
}

TEST_P(VarMode, BurtTableInputSupplementaryVariable)
{
    // The Burt table of the TABLES test's cases, with c's categories m n
    // supplementary: 4 x 4 active, 4 x 2 supplementary, totals 3 and 1.
    std::string csv = "x,y,p,q,m,n\n2,0,1,1,2,0\n0,2,0,2,1,1\n1,0,1,0,1,0\n"
                      "1,2,0,3,2,1\n2,1,1,2,3,0\n0,1,0,1,0,1\n";
    Outcome r = run("dualmap data=d mca nvars=3; var x y p q m n; supplementary m n;", csv);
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

TEST_P(VarMode, BurtTableInputChecks)
{
    struct Case {
        const char *name, *statements, *csv, *message;
    } cases[] = {
        {"not square", "dualmap data=d mca nvars=2; var x y p q;",
         "x,y,p,q\n2,0,1,1\n0,2,0,2\n1,0,1,0\n", "needs a square, symmetric table"},
        {"not symmetric", "dualmap data=d mca nvars=2; var x y p q;",
         "x,y,p,q\n2,0,1,1\n1,2,0,2\n1,0,1,0\n1,2,0,3\n", "needs a square, symmetric table"},
        {"negative", "dualmap data=d mca nvars=2; var x y p q;",
         "x,y,p,q\n2,0,1,1\n0,2,0,2\n1,0,1,0\n1,2,0,-3\n", "holds missing or negative values"},
        {"missing", "dualmap data=d mca nvars=2; var x y p q;",
         "x,y,p,q\n2,0,1,1\n0,2,0,2\n1,0,1,0\n1,2,0,.\n", "holds missing or negative values"},
        // with NVARS=3 every block must sum to 16 / 9: the first overshoots
        {"blocks", "dualmap data=d mca nvars=3; var x y p q;", kBurt,
         "the number of cases, 1.77778 (the table total divided by 9, the square of NVARS=3)"},
        {"mixed block", "dualmap data=d mca nvars=2; var x y p q; supplementary p;", kBurt,
         "partly supplementary"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = run(c.statements, c.csv);
        ASSERT_EQ(r.groups.size(), 1u) << r.log;
        EXPECT_EQ(r.groups[0].code, 108) << r.log;
        EXPECT_EQ(count(r.log, c.message), 1) << r.log;
    }
}

TEST_P(VarMode, FuzzyCoding)
{
    // x and y share a case inside their own block: the block still sums to 4.
    std::string csv = "x,y,p,q\n1,1,1,1\n1,1,0,2\n1,0,1,0\n1,2,0,3\n";
    // SHORT turns the summary and pattern tables off: no message 45 then.
    Outcome quiet = run("dualmap data=d mca nvars=2 short; var x y p q;", csv);
    ASSERT_EQ(quiet.groups.size(), 1u) << quiet.log;
    EXPECT_EQ(quiet.groups[0].code, 0) << quiet.log;
    EXPECT_EQ(quiet.groups[0].fuzzy, 1);
    EXPECT_EQ(count(quiet.log, "not coded disjunctively"), 0) << quiet.log;
    Outcome warned = run("dualmap data=d mca nvars=2 short outc=oc; var x y p q;", csv);
    ASSERT_EQ(warned.groups.size(), 1u) << warned.log;
    EXPECT_EQ(warned.groups[0].code, 0) << warned.log;
    EXPECT_EQ(count(warned.log, "not coded disjunctively"), 1) << warned.log;
    EXPECT_EQ(warned.xexitrc, 4);
}

// Cells and sides the construction removes or refuses, each with its
// message: the table left (rows x columns) or code 108.
TEST_P(VarMode, EmptySidesAndOversizedCells)
{
    struct Case {
        const char *name, *statements, *csv, *message;
        int code, nrows, ncols, nsuprows;
    } cases[] = {
        // z is all zeros: removed, the other three columns stay
        {"empty column", "dualmap data=d; var a b c z;", "a,b,c,z\n1,2,3,0\n2,1,0,0\n4,1,2,0\n",
         "Columns removed from the table because all their counts are zero: 1.", 0, 3, 3, 0},
        // s1 has the negative weight of a supplementary row and no counts
        {"empty supplementary row", "dualmap data=d; var a b c; id id; weight w;",
         "id,a,b,c,w\nr1,1,2,3,1\nr2,2,1,1,1\nr3,4,1,2,1\ns1,0,0,0,-1\ns2,1,1,0,-1\n",
         "Supplementary rows dropped because all their counts are zero: 1.", 0, 3, 3, 1},
        // two cases of weight 2E101 make a cell of 4E101
        {"cell too large", "dualmap data=d; tables a, b; weight w;",
         "a,b,w\nx,p,2e101\nx,p,2e101\ny,q,1\ny,p,1\n",
         "larger than 2.61962e+101 in absolute value", 108, 0, 0, 0},
        // one level of b: a single column
        {"one column", "dualmap data=d; tables a, b;", "a,b\nx,p\ny,p\nx,p\n",
         "Fewer than 2 active columns remain", 108, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome r = run(c.statements, c.csv);
        ASSERT_EQ(r.groups.size(), 1u) << r.log;
        const auto &g = r.groups[0];
        EXPECT_EQ(g.code, c.code) << r.log;
        EXPECT_EQ(count(r.log, c.message), 1) << r.log;
        if (c.code == 0) {
            EXPECT_GE(r.xexitrc, 4);
            EXPECT_EQ(g.nrows, c.nrows);
            EXPECT_EQ(g.ncols, c.ncols);
            EXPECT_EQ(g.nsuprows, c.nsuprows);
            EXPECT_EQ(g.contingency.size(), static_cast<size_t>(c.nrows));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Store, VarMode,
                         ::testing::Combine(::testing::Values("", "zmalimit=2"), ::testing::Bool()));

}  // namespace
