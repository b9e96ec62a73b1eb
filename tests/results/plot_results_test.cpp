// Whole runs of the procedure: the inertia tables and the configuration
// plot as the host's output model holds them after a step, checked against
// published values, hand formulas and the step's own coordinate tables.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/output/delivery.h"
#include "tests/results/results_support.h"
#include "tests/support/fixtures.h"

namespace {

using dmtest::kSmoking;
using host::output::Graph;
using host::output::Table;
using restest::column;
using restest::Outcome;

std::string fruit_csv()
{
    std::ifstream in(std::string(DUALMAP_SOURCE_DIR) + "/examples/fruit.csv");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Outcome run(const std::string &statements, const std::string &debug_words)
{
    return restest::run_step(statements, {{"smoking.csv", kSmoking}, {"fruit.csv", fruit_csv()}}, debug_words);
}

// The points a graph must show, from the step's coordinate tables in plot
// order: label, class and coordinates.
struct Expected {
    std::string label, group;
    std::vector<double> coords;
};

void append(std::vector<Expected> &out, const Table *t, const std::string &group)
{
    ASSERT_NE(t, nullptr) << group;
    for (const auto &row : t->rows) {
        Expected e{row.at(0).text, group, {}};
        for (size_t c = 1; c < row.size(); ++c)
            e.coords.push_back(row[c].number);
        out.push_back(e);
    }
}

void expect_points(const Graph &g, const std::vector<Expected> &want)
{
    ASSERT_EQ(g.points.size(), want.size());
    for (size_t p = 0; p < want.size(); ++p) {
        EXPECT_EQ(g.points[p].label, want[p].label) << p;
        EXPECT_EQ(g.points[p].group, want[p].group) << p;
        EXPECT_EQ(g.points[p].coords, want[p].coords) << p;
    }
}

class Store : public ::testing::TestWithParam<const char *> {};

TEST_P(Store, SmokingInertiasAndPlot)
{
    Outcome r = run("dualmap data=smoking dimens=2; var none light medium heavy; id staff; weight weight;",
                GetParam());
    ASSERT_EQ(r.code, 0) << r.log;
    // Greenacre's staff-by-smoking table: principal inertias 0.07476,
    // 0.01002, 0.00041 (87.8, 11.8 and 0.5 percent of 0.08519); df 4 x 3
    const Table *in = r.find("Inertias");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->rows.size(), 4u);
    const size_t inertia = column(*in, "Inertia"), pct = column(*in, "Percent");
    EXPECT_NEAR(in->rows[0][inertia].number, 0.07476, 5e-6);
    EXPECT_NEAR(in->rows[1][inertia].number, 0.01002, 5e-6);
    EXPECT_NEAR(in->rows[2][inertia].number, 0.00041, 5e-6);
    EXPECT_NEAR(in->rows[3][inertia].number, 0.08519, 5e-6);
    EXPECT_NEAR(in->rows[0][pct].number, 87.76, 5e-3);
    EXPECT_TRUE(in->rows[3][column(*in, "Value")].missing);
    const Table *df = r.find("DF");
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->rows.at(0).at(column(*df, "DF")).number, 12);

    // the plot: active rows, the supplementary row, the columns
    ASSERT_EQ(r.graphs.size(), 1u) << r.log;
    const Graph &g = r.graphs[0];
    EXPECT_EQ(g.x, 1);
    EXPECT_EQ(g.y, 2);
    EXPECT_TRUE(g.legend);
    EXPECT_EQ(g.head, "Row and Column Points");
    std::vector<Expected> want;
    append(want, r.find("RowCoors"), "Row");
    append(want, r.find("SupRowCoors"), "Sup Row");
    append(want, r.find("ColCoors"), "Column");
    expect_points(g, want);
    EXPECT_EQ(g.points.at(5).label, "National average");
    EXPECT_EQ(g.points.at(5).index, 3);
    // axis titles carry the percent of inertia of the Inertias table
    char title[64];
    std::snprintf(title, sizeof title, "Dimension 1 (%.2f%%)", in->rows[0][pct].number);
    EXPECT_EQ(g.axis_titles.at(0), title);
}

INSTANTIATE_TEST_SUITE_P(Results, Store, ::testing::Values("", "zmalimit=2"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(*info.param ? "spilled" : "plain");
                         });

TEST(PlotRuns, VarModeRowsArePlottedByNumber)
{
    Outcome r = run("dualmap data=smoking dimens=3; var none light medium heavy; weight weight;", "");
    ASSERT_EQ(r.code, 0) << r.log;
    ASSERT_EQ(r.graphs.size(), 3u);
    EXPECT_EQ(r.find("RowCoors")->rows.at(0).at(0).text, "Row1");
    std::vector<std::string> labels;
    for (const auto &p : r.graphs[2].points)
        labels.push_back(p.label);
    // the supplementary row keeps its number in the group before screening
    EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "none", "light", "medium",
                                                "heavy"}));
    EXPECT_EQ(r.graphs[2].x, 2);
    EXPECT_EQ(r.graphs[2].y, 3);
}

TEST(PlotRuns, OneRowAndOneColumnVariableNameTheHead)
{
    Outcome r = run("dualmap data=fruit plots(flip); tables region, fruit;", "");
    ASSERT_EQ(r.code, 0) << r.log;
    ASSERT_EQ(r.graphs.size(), 1u);
    const Graph &g = r.graphs[0];
    EXPECT_EQ(g.head, "Points of region (Rows) and fruit (Columns)");
    EXPECT_EQ(g.title, "region (Rows) and fruit (Columns): Dimension 1 versus Dimension 2");
    EXPECT_EQ(g.x, 2);
    EXPECT_EQ(g.y, 1);
    EXPECT_FALSE(g.legend);
}

TEST(PlotRuns, MultipleAnalysisAdjustedInertiasAndCategories)
{
    Outcome r = run("dualmap data=fruit mca greenacre benzecri; tables region fruit age; supplementary age;",
                "");
    ASSERT_EQ(r.code, 0) << r.log;
    const Table *in = r.find("Inertias");
    const Table *green = r.find("AdjInGreenacre");
    const Table *benz = r.find("AdjInBenzecri");
    // UNADJUSTED was not asked for: only the adjusted tables and DF
    EXPECT_EQ(in, nullptr);
    ASSERT_NE(green, nullptr) << r.log;
    ASSERT_NE(benz, nullptr);
    ASSERT_NE(r.find("DF"), nullptr);
    // Q = 2 active variables: a_k = (2 (lambda_k - 1/2))^2 for lambda_k >= 1/2
    for (const Table *t : {green, benz}) {
        const size_t lam = column(*t, "Inertia"), adj = column(*t, "AdjInertia");
        for (size_t i = 0; i + 1 < t->rows.size(); ++i) {
            double l = t->rows[i][lam].number;
            EXPECT_GE(l, 0.5);
            EXPECT_NEAR(t->rows[i][adj].number, std::pow(2 * (l - 0.5), 2), 1e-12) << t->name << i;
        }
    }
    const size_t pct = column(*benz, "Percent"), cum = column(*green, "CumPercent");
    double sum = 0;
    for (size_t i = 0; i + 1 < benz->rows.size(); ++i)
        sum += benz->rows[i][pct].number;
    EXPECT_NEAR(sum, 100, 1e-9);
    EXPECT_NEAR(benz->rows.back()[pct].number, 100, 1e-12);
    const auto &last = green->rows[green->rows.size() - 2];
    EXPECT_NEAR(green->rows.back()[column(*green, "Percent")].number, last[cum].number, 1e-9);
    // Q = 2: Greenacre's total is the simple analysis's inertia, so its shares add
    // up to 100 exactly in exact arithmetic; the last bit depends on the BLAS build.
    EXPECT_NEAR(last[cum].number, 100, 1e-9);

    ASSERT_EQ(r.graphs.size(), 1u);
    const Graph &g = r.graphs[0];
    EXPECT_EQ(g.head, "Category Points");
    EXPECT_TRUE(g.legend);
    std::vector<Expected> want;
    append(want, r.find("ColCoors"), "Active");
    append(want, r.find("SupColCoors"), "Sup");
    expect_points(g, want);
}

}  // namespace
