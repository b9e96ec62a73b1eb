// Whole runs where a literal rule would mislead: SINGULAR= judges singular
// values only (counts, weights and masses are zero only when exactly zero),
// a two-column table without DIMENS= keeps the one dimension it has, and a
// missing supplementary value leaves the active solution alone. Expected
// values come from R's ca package (version noted beside each) or by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/output/delivery.h"
#include "host/output/svg_plot.h"
#include "tests/results/results_support.h"
#include "tests/support/fixtures.h"

namespace {

using host::output::Table;
using restest::column;
using restest::Outcome;

Outcome run(const std::string &statements, const std::string &csv)
{
    return restest::run_step(statements, {{"d.csv", csv}});
}

// The principal inertias of the Inertias table (its total row left out).
std::vector<double> inertias(const Outcome &r)
{
    std::vector<double> out;
    const Table *t = r.find("Inertias");
    if (!t)
        return out;
    const size_t k = column(*t, "Inertia");
    for (size_t i = 0; i + 1 < t->rows.size(); ++i)
        out.push_back(t->rows[i][k].number);
    return out;
}

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A VAR-mode table of rows (label, counts...) with weight w on every row.
std::string var_table(const std::vector<std::vector<double>> &rows, double w)
{
    std::string csv = "r,c1,c2,c3,w\n";
    char buf[64];
    for (size_t i = 0; i < rows.size(); ++i) {
        csv += "row" + std::to_string(i + 1);
        for (double x : rows[i]) {
            std::snprintf(buf, sizeof buf, ",%.17g", x);
            csv += buf;
        }
        std::snprintf(buf, sizeof buf, ",%.17g\n", w);
        csv += buf;
    }
    return csv;
}

// Relative tolerance of the inertia checks: the eigen solver and the
// reference agree to about 1e-12 of the largest inertia on every BLAS build;
// 1e-9 leaves room for the rounding of the printed R values (10 digits).
constexpr double kRel = 1e-9;

TEST(SingularTolerance, JudgesSingularValuesOnly)
{
    const std::vector<std::vector<double>> smoking3 = {
        {4, 2, 3}, {4, 3, 7}, {25, 10, 12}, {18, 24, 33}, {10, 6, 7}};
    struct Case {
        const char *what, *options;
        std::vector<std::vector<double>> rows;
        double weight;
        int code;                  // 4: SINGULAR= above 1E-4, or contributions tied
        std::vector<double> want;  // R ca 0.7-x: ca(table)$sv^2, leading ones
    } cases[] = {
        // survey weights normalised to proportions: no count is zero
        {"table scaled by 1e-9", "dimens=2", smoking3, 1e-9, 0, {0.071360540626, 0.004057648298}},
        {"unscaled", "dimens=2", smoking3, 1, 0, {0.071360540626, 0.004057648298}},
        // a large SINGULAR= judges the singular values (0.267, 0.0637), not the
        // masses (the first row's is 0.0536)
        {"SINGULAR=0.06", "dimens=2 singular=0.06", smoking3, 1, 4, {0.071360540626, 0.004057648298}},
        // one cell of 1e15: the other rows have masses near 1e-13, and so
        // contributions that tie within SINGULAR=
        {"one cell of 1e15", "dimens=2", {{1e15, 20, 30}, {10, 40, 20}, {30, 10, 50}}, 1, 4,
         {0.5416957533, 0.1356285097}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Outcome r = run(std::string("dualmap data=d ") + c.options + "; var c1 c2 c3; id r; weight w;",
                        var_table(c.rows, c.weight));
        ASSERT_EQ(r.code, c.code) << r.log;
        std::vector<double> got = inertias(r);
        ASSERT_GE(got.size(), c.want.size()) << r.log;
        for (size_t k = 0; k < c.want.size(); ++k)
            EXPECT_NEAR(got[k], c.want[k], kRel * c.want[0]) << k;
        EXPECT_EQ(count(r.log, "because all their counts are zero"), 0) << r.log;
    }
}

TEST(SingularTolerance, RowOfTinyMassKeepsItsCoordinates)
{
    // 3.3e9 cases; the third row has mass 1.8e-9, below SINGULAR=. R ca:
    // principal coordinates of row 3 (0.1587678267, 0.8350570313) and
    // principal inertias 0.1682894309, 1.267854992e-09.
    Outcome r = run("dualmap data=d dimens=2; var c1 c2 c3; id r;",
                    var_table({{1e9, 5e8, 2e8}, {3e8, 9e8, 4e8}, {2, 1, 3}}, 1));
    ASSERT_EQ(r.code, 0) << r.log;
    const Table *rows = r.find("RowCoors");
    ASSERT_NE(rows, nullptr) << r.log;
    ASSERT_EQ(rows->rows.size(), 3u);
    // signs of axes are arbitrary; the second axis rests on row 3 alone, so
    // its coordinate carries the relative error of a tiny inertia (1e-6)
    EXPECT_NEAR(std::fabs(rows->rows[2][1].number), 0.1587678267, 1e-8);
    EXPECT_NEAR(std::fabs(rows->rows[2][2].number), 0.8350570313, 1e-5);
    const Table *q = r.find("RowQualMassIn");
    ASSERT_NE(q, nullptr);
    EXPECT_NEAR(q->rows[2][column(*q, "Quality")].number, 1.0, 1e-6);
    EXPECT_NEAR(q->rows[2][column(*q, "Mass")].number, 6.0 / (3.3e9 + 6), 1e-22);
}

TEST(DefaultDimensions, TwoColumnTableKeepsOneDimension)
{
    // R ca 0.7-x on the 3 x 2 table: one principal inertia 0.1604898778 and
    // row principal coordinates -0.47656630715 0.06129520595 0.50863599473
    const std::string csv = "r,c1,c2\na,12,5\nb,7,9\nc,3,11\n";
    Outcome r = run("dualmap data=d; var c1 c2; id r;", csv);
    ASSERT_EQ(r.code, 0) << r.log;
    EXPECT_EQ(count(r.log, "DIMENS= was not given: 1 dimension is kept"), 1) << r.log;
    std::vector<double> got = inertias(r);
    ASSERT_EQ(got.size(), 1u) << r.log;
    EXPECT_NEAR(got[0], 0.1604898778, kRel);
    const Table *rows = r.find("RowCoors");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->columns.size(), 2u);  // label and Dim1
    const double want[] = {-0.47656630715, 0.06129520595, 0.50863599473};
    const double sign = rows->rows[0][1].number < 0 ? 1 : -1;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(sign * rows->rows[i][1].number, want[i], 1e-9) << i;

    // one map of the points on a line
    ASSERT_EQ(r.graphs.size(), 1u) << r.log;
    const host::output::Graph &g = r.graphs[0];
    EXPECT_EQ(g.x, 1);
    EXPECT_EQ(g.y, 1);
    EXPECT_EQ(g.subtitle, "Dimension 1");
    EXPECT_EQ(g.points.size(), 5u);
    const std::string svg = host::output::render_svg(g);
    std::vector<std::string> cys;
    // the three rows are circles of class "marker m1" (the legend's are not)
    for (size_t at = svg.find("class=\"marker m1\""); at != std::string::npos;
         at = svg.find("class=\"marker m1\"", at + 1)) {
        size_t cy = svg.find("cy=\"", at);
        cys.push_back(svg.substr(cy, svg.find('"', cy + 4) - cy));
    }
    ASSERT_EQ(cys.size(), 3u) << svg;
    EXPECT_EQ(cys[0], cys[1]);
    EXPECT_EQ(cys[1], cys[2]);
    EXPECT_EQ(svg.find("ytick-label"), std::string::npos);
    // each of the 5 points is labelled or counted as left off under the map
    const int shown = count(svg, "class=\"label\"");
    EXPECT_GE(shown, 1) << svg;
    if (shown < 5) {
        EXPECT_NE(svg.find(std::to_string(5 - shown) + " of 5 labels left off"), std::string::npos) << svg;
    }

    // an explicit DIMENS= or N= keeps its error
    for (const char *opt : {"dimens=2", "n=2"}) {
        Outcome e = run(std::string("dualmap data=d ") + opt + "; var c1 c2; id r;", csv);
        EXPECT_EQ(e.code, 108) << opt << e.log;
        EXPECT_EQ(count(e.log, "DIMENS=2 is too large"), 1) << opt << e.log;
    }
}

TEST(SupplementaryMissing, ActiveSolutionIsThatOfAllObservations)
{
    // active a x b over all seven observations: x (2, 2), y (1, 2); its one
    // principal inertia is phi^2 = (2*2 - 2*1)^2 / (4 * 3 * 3 * 4) = 1/36
    const std::string csv = "a,s,b\nx,p,u\nx,,v\ny,p,v\ny,q,u\nx,q,u\ny,,v\nx,p,v\n";
    Outcome r = run("dualmap data=d dimens=1; tables a s, b; supplementary s;", csv);
    ASSERT_EQ(r.code, 0) << r.log;
    std::vector<double> got = inertias(r);
    ASSERT_EQ(got.size(), 1u) << r.log;
    EXPECT_NEAR(got[0], 1.0 / 36.0, 1e-12);
    EXPECT_EQ(count(r.log, "supplementary variable s: 2;"), 1) << r.log;
}

}  // namespace
