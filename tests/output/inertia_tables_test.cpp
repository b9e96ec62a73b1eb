// The inertia tables as the host receives them: dmapo6 hands its values to
// the output side's receiver, which describes each table to the output
// manager; the host's model and listing are checked against values worked
// by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "output/output.h"
#include "setup/setup.h"
#include "tests/output/output_support.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

namespace {

using host::output::Cell;
using host::output::Table;
using outtest::find;
using outtest::headers;
using outtest::make;
using outtest::names;

struct Given {
    std::vector<double> sv;
    double chisq = 70.0;
    int nrows = 4, ncols = 5;
    bool printinert = true, mca = false, green = false, benze = false;
    int q = 0;  // active TABLES variables of a multiple analysis
};

// Runs dmapo6 on the singular values with the receiver installed.
void run(outtest::OutputHost &h, const Given &s, double *inertia)
{
    h.run([&] {
        COM *c = dmap_com();
        c->print = 1;
        c->fuzz = 1e-8;
        c->printinert = s.printinert;
        c->mca = s.mca;
        c->printgreen = s.green;
        c->printbenze = s.benze;
        c->nexpr1 = s.q;
        c->nrows = s.nrows;
        c->ncols = s.ncols;
        make(VALUES, static_cast<int>(s.sv.size()), 1, s.sv);
        dmap_intab_hook = dmap_inertia_table;
        dmapo6(s.chisq, inertia);
        dmap_intab_hook = nullptr;
    });
}

// Column j of every row of t.
std::vector<Cell> column(const Table &t, size_t j)
{
    std::vector<Cell> out;
    for (const auto &row : t.rows)
        out.push_back(row.at(j));
    return out;
}

// Checks the numbers of a column; NAN stands for a missing cell.
void expect_numbers(const Table &t, size_t j, const std::vector<double> &want, double tol)
{
    std::vector<Cell> got = column(t, j);
    ASSERT_EQ(got.size(), want.size()) << t.name << " column " << j;
    for (size_t i = 0; i < want.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(got[i].missing) << t.name << " column " << j << " row " << i;
        } else {
            EXPECT_FALSE(got[i].missing) << t.name << " column " << j << " row " << i;
            EXPECT_NEAR(got[i].number, want[i], tol) << t.name << " column " << j << " row " << i;
        }
    }
}

std::vector<std::string> texts(const Table &t, size_t j)
{
    std::vector<std::string> out;
    for (const Cell &c : column(t, j))
        out.push_back(c.text);
    return out;
}

std::string pair(const Table &t, const std::string &name)
{
    for (const auto &p : t.pairs)
        if (p.first == name)
            return p.second;
    return "(none)";
}

const double M = NAN;

TEST(InertiaTables, WorkedExampleThroughTheManager)
{
    // sigma = (0.5, 0.3, 0.1): I = 0.25 + 0.09 + 0.01 = 0.35; shares 5/7,
    // 9/35, 1/35; scale 14 (20 x 0.714 + 0.5 = 14.79, and 0.714 <= 0.784);
    // bars 500 x share / 14 + 0.5: 26.0, 9.7, 1.5 asterisks.
    outtest::OutputHost h;
    double inertia = 0;
    run(h, Given{{0.5, 0.3, 0.1}}, &inertia);
    EXPECT_NEAR(inertia, 0.35, 1e-15);
    EXPECT_EQ(names(h.tables()), (std::vector<std::string>{"Inertias", "DF"}));
    // 435 before anything else; the DF table framed by two 451
    EXPECT_EQ(h.request_ids(), (std::vector<int64_t>{435, 147, 422, 428, 451, 147, 422, 428, 451}));

    const Table &t = h.tables()[0];
    EXPECT_EQ(t.path, "Numa.Dualmap.Inertias");
    EXPECT_EQ(t.title, "Inertia and Chi-Square Decomposition");
    EXPECT_EQ(headers(t), (std::vector<std::string>{"Value", "Inertia", "ChiSq", "Percent", "CumPercent",
                                                    "  14%  28%  42%  56%  70%", ""}));
    EXPECT_TRUE(t.columns[5].is_text);
    EXPECT_TRUE(t.columns[6].is_control);
    EXPECT_EQ(pair(t, "DF"), "12");  // (4 - 1) x (5 - 1)
    EXPECT_EQ(pair(t, "Required"), "5");
    ASSERT_EQ(t.rows.size(), 4u);
    expect_numbers(t, 0, {0.5, 0.3, 0.1, M}, 1e-15);
    expect_numbers(t, 1, {0.25, 0.09, 0.01, 0.35}, 1e-15);
    expect_numbers(t, 2, {50, 18, 2, 70}, 1e-12);  // 70 x share
    expect_numbers(t, 3, {71.428571428571, 25.714285714286, 2.857142857143, 100}, 1e-9);
    expect_numbers(t, 4, {71.428571428571, 97.142857142857, 100, M}, 1e-9);
    EXPECT_EQ(texts(t, 5), (std::vector<std::string>{std::string(26, '*'), std::string(9, '*'), "*", ""}));
    EXPECT_EQ(texts(t, 6), (std::vector<std::string>{"", "", "", "1"}));

    const Table &df = h.tables()[1];
    EXPECT_EQ(df.path, "Numa.Dualmap.DF");
    EXPECT_EQ(df.title, "Total Inertia, Chi-Square and Degrees of Freedom");
    EXPECT_EQ(headers(df), (std::vector<std::string>{"Inertia", "ChiSq", "DF"}));
    ASSERT_EQ(df.rows.size(), 1u);
    expect_numbers(df, 0, {0.35}, 1e-15);
    expect_numbers(df, 1, {70}, 0);
    expect_numbers(df, 2, {12}, 0);
    EXPECT_EQ(df.columns[2].format.kind, host::output::NumberFormat::Kind::Integer);
}

TEST(InertiaTables, TinyValueEndsTheRowsAndFlagsSelectTables)
{
    struct Case {
        const char *what;
        Given setup;
        std::vector<std::string> tables;
        size_t inertia_rows;
    };
    const Case cases[] = {
        // 1e-10 is within the tolerance: two dimension rows and the total
        {"tiny third value", Given{{0.5, 0.3, 1e-10}}, {"Inertias", "DF"}, 3},
        // the DF table is printed without the inertia table
        {"printinert off", Given{{0.5, 0.3, 0.1}, 70.0, 4, 5, false}, {"DF"}, 0},
    };
    for (const Case &k : cases) {
        outtest::OutputHost h;
        double inertia = 0;
        run(h, k.setup, &inertia);
        EXPECT_EQ(names(h.tables()), k.tables) << k.what;
        EXPECT_EQ(h.request_ids().at(0), 435) << k.what;
        if (const Table *t = find(h.tables(), "Inertias")) {
            ASSERT_EQ(t->rows.size(), k.inertia_rows) << k.what;
            expect_numbers(*t, 1, {0.25, 0.09, 0.34 + 1e-20}, 1e-15);
            EXPECT_EQ(texts(*t, 6).back(), "1");
            EXPECT_EQ(pair(*t, "Required"), "5") << k.what;  // d + 2 with d = 3
        }
    }
}

TEST(InertiaTables, AdjustedInertiasOfAMultipleAnalysis)
{
    // Q = 3 variables, J = 7 categories, principal inertias 0.6, 0.45, 0.3,
    // 0.2; only the first two reach 1/Q:
    //   a1 = (3/2 (0.6 - 1/3))^2 = 0.4^2 = 0.16, a2 = 0.175^2 = 0.030625,
    //   T = 0.190625;
    //   Greenacre G = 3/2 (0.6925 - 4/9) = 0.3720833...: percents 43.0011,
    //   8.2307, total 51.2318; Benzecri percents 83.9344, 16.0656 (sum 100).
    //   Scale from a1 / T = 0.8393: 17; bars 500 x percent / 100 / 17 + 0.5:
    //   Greenacre 13, 2; Benzecri 25, 5.
    Given s;
    s.sv = {std::sqrt(0.6), std::sqrt(0.45), std::sqrt(0.3), std::sqrt(0.2)};
    s.chisq = 100;
    s.nrows = s.ncols = 7;
    s.mca = s.green = s.benze = true;
    s.q = 3;
    outtest::OutputHost h;
    double inertia = 0;
    run(h, s, &inertia);
    EXPECT_EQ(names(h.tables()),
              (std::vector<std::string>{"Inertias", "AdjInGreenacre", "AdjInBenzecri", "DF"}));
    const double g = 1.5 * (0.6925 - 4.0 / 9.0), t = 0.190625;
    struct Want {
        const char *name, *title;
        double denom, total_percent;
        std::vector<std::string> bars;
    };
    const Want wants[] = {
        {"AdjInGreenacre", "Adjusted Inertias after Greenacre", g, 100 * t / g,
         {std::string(13, '*'), "**", ""}},
        {"AdjInBenzecri", "Adjusted Inertias after Benzecri", t, 100, {std::string(25, '*'), "*****", ""}},
    };
    for (const Want &w : wants) {
        const Table *a = find(h.tables(), w.name);
        ASSERT_NE(a, nullptr) << w.name;
        EXPECT_EQ(a->title, w.title);
        EXPECT_EQ(a->path, std::string("Numa.Dualmap.") + w.name);
        EXPECT_EQ(headers(*a), (std::vector<std::string>{"Inertia", "AdjInertia", "Percent", "CumPercent",
                                                         "  17%  34%  51%  68%  85%", ""}));
        EXPECT_EQ(pair(*a, "Required"), "4");  // K + 2 adjusted dimensions
        EXPECT_EQ(pair(*a, "DF"), "(none)");
        ASSERT_EQ(a->rows.size(), 3u) << w.name;
        expect_numbers(*a, 0, {0.6, 0.45, M}, 1e-12);
        expect_numbers(*a, 1, {0.16, 0.030625, t}, 1e-12);
        double p1 = 16 / w.denom, p2 = 3.0625 / w.denom;
        expect_numbers(*a, 2, {p1, p2, w.total_percent}, 1e-9);
        expect_numbers(*a, 3, {p1, p1 + p2, M}, 1e-9);
        EXPECT_EQ(texts(*a, 4), w.bars) << w.name;
        EXPECT_EQ(texts(*a, 5), (std::vector<std::string>{"", "", "1"}));
    }
    EXPECT_NEAR(100 * t / g, 51.2318, 5e-5);
}

TEST(InertiaTables, NoAdjustedDimensionNoAdjustedTable)
{
    // Q = 3 and every principal inertia below 1/3
    Given s;
    s.sv = {std::sqrt(0.2), std::sqrt(0.1)};
    s.nrows = s.ncols = 6;
    s.mca = s.green = s.benze = true;
    s.q = 3;
    outtest::OutputHost h;
    double inertia = 0;
    run(h, s, &inertia);
    EXPECT_EQ(names(h.tables()), (std::vector<std::string>{"Inertias", "DF"}));
}

TEST(InertiaTables, ListingLayout)
{
    outtest::OutputHost h;
    double inertia = 0;
    run(h, Given{{0.5, 0.3, 0.1}}, &inertia);
    // Worked by hand: the control column is not shown but names the total
    // row; missing cells are blank; the bar column is left-aligned under
    // its tick heading (5 asterisks per 14 percent); values 4 decimals,
    // percents 2; two blanks between columns.
    const std::string stars26(26, '*');
    const std::string golden =
        "Inertia and Chi-Square Decomposition\n"
        "\n"
        "        Value  Inertia    ChiSq  Percent  CumPercent    14%  28%  42%  56%  70%\n"
        "       0.5000   0.2500  50.0000    71.43       71.43  " + stars26 + "\n"
        "       0.3000   0.0900  18.0000    25.71       97.14  *********\n"
        "       0.1000   0.0100   2.0000     2.86      100.00  *\n"
        "Total           0.3500  70.0000   100.00\n"
        "\n"
        "Total Inertia, Chi-Square and Degrees of Freedom\n"
        "\n"
        "Inertia    ChiSq  DF\n"
        " 0.3500  70.0000  12\n"
        "\n";
    EXPECT_EQ(h.text(), golden);
}

}  // namespace
