// The configuration plot: the "Plot" table and one graph request per pair
// of dimensions, as the host's model receives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/output.h"
#include "setup/setup.h"
#include "tests/output/output_support.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

namespace {

using host::output::Graph;
using host::output::Table;
using outtest::labels;
using outtest::make;

// One configuration: the COM fields the plot reads and the point sets.
struct Config {
    // Defaults give two dimensions, two rows and three columns, with no supplementary points and
    // no flip.
    int ndimens = 2;
    bool flip = false, mca = false;
    int nexpr1 = 1, nexpr2 = 2, idvar = 0;
    std::vector<std::string> rows{"r1", "r2"}, suprows, cols{"c1", "c2", "c3"}, supcols;
};

// Coordinates of point p (0-based in plot order) on dimension d (1-based):
// distinct, easy to recognise values.
double coord(int p, int d)
{
    // Example: point 2 on dimension 3 is 3 + 0.3 = 3.3, so both the position and the dimension can
    // be read back while d stays below 10.
    return (p + 1) + d / 10.0;
}

// Coordinate matrix of n points starting at plot position first.
void coords(int m, int first, int n, int dims)
{
    // first is the point's plot position, so each stored value equals coord() at the point's place
    // in the graph's point list.
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        for (int d = 1; d <= dims; ++d)
            v.push_back(coord(first + i, d));
    make(m, n, dims, v);
}

void plot(outtest::OutputHost &h, const Config &k)
{
    // The COM fields are set before the matrices are built, and dmap_plot runs last because it
    // reads all of them.
    h.run([&] {
        COM *c = dmap_com();
        c->print = 1;
        c->kelgraph = 1;
        c->ndimens = k.ndimens;
        c->plotflip = k.flip;
        c->mca = k.mca;
        c->nexpr1 = k.nexpr1;
        c->nexpr2 = k.nexpr2;
        c->idvar = k.idvar;
        c->nsuprows = static_cast<int>(k.suprows.size());
        c->nsupcols = static_cast<int>(k.supcols.size());
        // at counts plot positions across the four sets, in the order rows, supplementary rows,
        // columns, supplementary columns.
        int at = 0;
        const struct {
            const std::vector<std::string> &labs;
            int coor, lab;
            bool rowside;
        } sets[] = {{k.rows, NROWCOOR, ROWLAB, true},
                    {k.suprows, NSROWCOOR, SROWLAB, true},
                    {k.cols, NCOLCOOR, COLLAB, false},
                    {k.supcols, NSCOLCOOR, SCOLLAB, false}};
        for (const auto &s : sets) {
            // An empty set allocates neither its coordinate matrix nor its label matrix.
            if (s.labs.empty())
                continue;
            coords(s.coor, at, static_cast<int>(s.labs.size()), k.ndimens);
            labels(s.lab, 8, s.labs);
            // in the multiple analysis the row matrices are not plotted
            if (!(k.mca && s.rowside))
                at += static_cast<int>(s.labs.size());
        }
        std::vector<double> pct;
        // Percent of dimension d is 50/d. For d = 3 that is 16.666..., which appears as "16.67%"
        // in the axis titles.
        for (int d = 1; d <= k.ndimens; ++d)
            pct.push_back(50.0 / d);
        make(DMAP_PLOT_PERCENT, k.ndimens, 1, pct);
        EXPECT_EQ(dmap_plot(), 0);
    });
}

std::vector<std::pair<int, int>> axes(const std::vector<Graph> &graphs)
{
    std::vector<std::pair<int, int>> out;
    for (const Graph &g : graphs)
        out.emplace_back(g.x, g.y);
    return out;
}

TEST(Plot, PairsOfDimensionsInOrderAndFlipped)
{
    struct Case {
        int ndimens;
        bool flip;
        std::vector<std::pair<int, int>> xy;
    };
    // Pairs come ordered by the higher dimension, then the lower. A flip swaps x and y in every
    // pair, so three dimensions give (2,1), (3,1), (3,2).
    const Case cases[] = {
        {2, false, {{1, 2}}},
        {2, true, {{2, 1}}},
        {3, false, {{1, 2}, {1, 3}, {2, 3}}},
        {4, false, {{1, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}, {3, 4}}},
        {3, true, {{2, 1}, {3, 1}, {3, 2}}},
    };
    for (const Case &k : cases) {
        Config cfg;
        cfg.ndimens = k.ndimens;
        cfg.flip = k.flip;
        // Each case uses a new host, so graphs from earlier cases do not carry over.
        outtest::OutputHost h;
        plot(h, cfg);
        EXPECT_EQ(axes(h.graphs()), k.xy) << k.ndimens << (k.flip ? " flip" : "");
        for (const Graph &g : h.graphs()) {
            EXPECT_EQ(g.name, "ConfigPlot");
            EXPECT_EQ(g.path, "Numa.Dualmap.Graphics.Configuration");
            EXPECT_EQ(g.group, "Configuration");
            EXPECT_EQ(g.group_title, "Configuration Plot");
            EXPECT_EQ(g.subtitle, "Dimension " + std::to_string(g.y) + " versus Dimension " +
                                      std::to_string(g.x));
            EXPECT_EQ(g.title, "Row and Column Points: Dimension " + std::to_string(g.y) +
                                   " versus Dimension " + std::to_string(g.x));
            EXPECT_EQ(g.head, "Row and Column Points");
            EXPECT_FALSE(g.legend);
            // The axis titles cover every dimension, not just the two plotted.
            ASSERT_EQ(g.axis_titles.size(), static_cast<size_t>(k.ndimens));
        }
    }
}

TEST(Plot, PointsEqualTheCoordinatesWithClasses)
{
    Config cfg;
    cfg.ndimens = 3;
    cfg.suprows = {"s1"};
    cfg.supcols = {"t1", "t2"};
    outtest::OutputHost h;
    plot(h, cfg);
    // Only the Plot table is delivered; the graphs arrive separately.
    ASSERT_EQ(h.tables().size(), 1u);
    const Table &t = h.tables()[0];
    EXPECT_EQ(t.name, "Plot");
    EXPECT_EQ(t.path, "Numa.Dualmap.Plot");
    EXPECT_EQ(t.title, "Coordinates of the Configuration Plot");
    // Three dimensions give three pairs: (1,2), (1,3), (2,3).
    ASSERT_EQ(h.graphs().size(), 3u);
    const Graph &g = h.graphs()[0];
    EXPECT_TRUE(g.legend);
    // percents 50 / d from the inertia work matrix
    EXPECT_EQ(g.axis_titles, (std::vector<std::string>{"Dimension 1 (50.00%)", "Dimension 2 (25.00%)",
                                                        "Dimension 3 (16.67%)"}));
    const std::vector<std::string> label = {"r1", "r2", "s1", "c1", "c2", "c3", "t1", "t2"};
    const std::vector<std::string> group = {"Row", "Row", "Sup Row", "Column", "Column", "Column",
                                            "Sup Col", "Sup Col"};
    // Group index per kind: rows 1, columns 2, supplementary rows 3, supplementary columns 4,
    // whatever the plot order.
    const std::vector<int> index = {1, 1, 3, 2, 2, 2, 4, 4};
    ASSERT_EQ(g.points.size(), label.size());
    for (size_t p = 0; p < label.size(); ++p) {
        EXPECT_EQ(g.points[p].label, label[p]);
        EXPECT_EQ(g.points[p].group, group[p]);
        EXPECT_EQ(g.points[p].index, index[p]) << p;
        ASSERT_EQ(g.points[p].coords.size(), 3u);
        // coord(p, d) matches because at advanced through every set without an mca gap.
        for (int d = 1; d <= 3; ++d)
            EXPECT_DOUBLE_EQ(g.points[p].coords[static_cast<size_t>(d - 1)], coord(static_cast<int>(p), d));
    }
    // every graph draws the same points
    EXPECT_EQ(h.graphs()[2].points.size(), label.size());
}

TEST(Plot, MultipleAnalysisPlotsCategoriesOnly)
{
    Config cfg;
    cfg.mca = true;
    cfg.nexpr1 = 3;
    // nexpr2 is 0 and the rows keep their default labels; none of them appear among the points.
    cfg.nexpr2 = 0;
    cfg.supcols = {"x"};
    outtest::OutputHost h;
    plot(h, cfg);
    ASSERT_EQ(h.graphs().size(), 1u);
    const Graph &g = h.graphs()[0];
    EXPECT_EQ(g.head, "Category Points");
    EXPECT_EQ(g.title, "Category Points: Dimension 2 versus Dimension 1");
    EXPECT_TRUE(g.legend);
    std::vector<std::string> labels_got, groups;
    std::vector<int> index;
    for (const auto &p : g.points) {
        labels_got.push_back(p.label);
        groups.push_back(p.group);
        index.push_back(p.index);
    }
    EXPECT_EQ(labels_got, (std::vector<std::string>{"c1", "c2", "c3", "x"}));
    EXPECT_EQ(groups, (std::vector<std::string>{"Active", "Active", "Active", "Sup"}));
    // Active categories take index 1 and the supplementary one index 3. c1 lies at position 0
    // because the rows did not advance at.
    EXPECT_EQ(index, (std::vector<int>{1, 1, 1, 3}));
    EXPECT_DOUBLE_EQ(g.points[0].coords[0], coord(0, 1));
}

TEST(Plot, GeneratedVarModeRowLabelsLoseTheirPrefix)
{
    struct Case {
        const char *what;
        int nexpr1, idvar;
        std::vector<std::string> want;
    };
    // The "Row" prefix is dropped only when nexpr1 is 0 and idvar is 0. "Sup3" and the column
    // labels keep their text in all three cases.
    const Case cases[] = {
        {"VAR mode, no ID", 0, 0, {"1", "12", "Sup3", "c1", "c2", "c3"}},
        {"VAR mode with ID", 0, 1, {"Row1", "Row12", "Sup3", "c1", "c2", "c3"}},
        {"TABLES mode", 1, 0, {"Row1", "Row12", "Sup3", "c1", "c2", "c3"}},
    };
    for (const Case &k : cases) {
        Config cfg;
        cfg.nexpr1 = k.nexpr1;
        // nexpr2 is set only when nexpr1 is; VAR-mode cases leave it at 0.
        cfg.nexpr2 = k.nexpr1 ? 2 : 0;
        cfg.idvar = k.idvar;
        cfg.rows = {"Row1", "Row12"};
        // a supplementary label not made from the prefix stays as it is
        cfg.suprows = {"Sup3"};
        outtest::OutputHost h;
        plot(h, cfg);
        ASSERT_EQ(h.graphs().size(), 1u) << k.what;
        std::vector<std::string> got;
        for (const auto &p : h.graphs()[0].points)
            got.push_back(p.label);
        EXPECT_EQ(got, k.want) << k.what;
    }
}

TEST(Plot, NoGraphWithoutPlotTableOfTheSameGroup)
{
    outtest::OutputHost h;
    h.run([] {
        // p[1] stays zero and ends the list. With no Plot table delivered earlier in the run, the
        // request returns -1 and no graph is stored.
        host_param p[2]{};
        p[0].tag = 138;
        p[0].type = HOST_PTYPE_TEXTOBJ;
        p[0].v.p = host_text_object("ConfigPlot", 10);
        EXPECT_EQ(host_object_request(dmap_com()->outmgr, 2826, 0, p), -1);
    });
    EXPECT_TRUE(h.graphs().empty());
}

}  // namespace
