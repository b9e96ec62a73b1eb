// The choice of maps and points: reading --plot-dims and --plot-points,
// which classes of points each choice keeps, and the graphs a step's maps
// become (pairs drawn from the first graph of a BY group, the step's own
// pairs dropped, out-of-range pairs warned about once).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/output/map_choice.h"

namespace {

using host::output::DimensionPair;
using host::output::Graph;
using host::output::MapChoice;
using host::output::PlotPoint;
using host::output::PointSelection;

// Accepted pairs keep their order, so 3,1 puts dimension 3 on the horizontal axis. Spaces around
// either number are allowed, and numbers may have more than one digit. The refused list covers a
// missing number, an equal pair, zero, a negative number, three numbers, a wrong separator, a
// decimal, a leading plus and a value too large for int.
TEST(MapChoice, DimensionPairsAreRead)
{
    struct Case {
        const char *text;
        int x, y;
    };
    const Case good[] = {{"1,3", 1, 3}, {"3,1", 3, 1}, {" 2 , 4 ", 2, 4}, {"10,12", 10, 12}};
    for (const Case &c : good) {
        DimensionPair p;
        EXPECT_EQ(host::output::parse_dimension_pair(c.text, &p), "") << c.text;
        EXPECT_EQ(p.x, c.x) << c.text;
        EXPECT_EQ(p.y, c.y) << c.text;
    }
    for (const char *bad : {"", "1", "1,", ",2", "1,1", "0,2", "-1,2", "1,2,3", "1;3", "a,b", "1.5,2", "+1,2",
                            "99999999999,1"}) {
        // The pair starts as 7,8 so that any write by a refused parse shows up; only x is checked
        // afterwards.
        DimensionPair p{7, 8};
        // The message quotes the refused text as given, so an empty input ends in ''.
        EXPECT_EQ(host::output::parse_dimension_pair(bad, &p),
                  std::string("--plot-dims needs two different dimension numbers X,Y (X on the horizontal axis), "
                              "e.g. --plot-dims 1,3, and is repeated for more maps; got '") + bad + "'")
            << bad;
        EXPECT_EQ(p.x, 7) << "a refused value leaves the pair as it was: " << bad;
    }
}

// Words are read without regard to case, and a space after the comma is allowed. "active" clears
// only the supplementary flag, and "rows,columns" reads the same as "all". "all,rows" and a space
// used as a separator are refused.
TEST(MapChoice, PointSelectionsAreRead)
{
    struct Case {
        const char *text;
        bool rows, columns, supplementary;
    };
    const Case good[] = {
        {"all", true, true, true},          {"rows", true, false, true},
        {"columns", false, true, true},     {"active", true, true, false},
        {"rows,active", true, false, false}, {"Active, COLUMNS", false, true, false},
        {"rows,columns", true, true, true},
    };
    for (const Case &c : good) {
        PointSelection s;
        // All three flags start false, so each expected true must come from the parser itself.
        s.rows = s.columns = s.supplementary = false;
        EXPECT_EQ(host::output::parse_point_selection(c.text, &s), "") << c.text;
        EXPECT_EQ(s.rows, c.rows) << c.text;
        EXPECT_EQ(s.columns, c.columns) << c.text;
        EXPECT_EQ(s.supplementary, c.supplementary) << c.text;
    }
    for (const char *bad : {"", "row", "cols", "all,rows", "rows,", ",active", "supplementary", "rows columns"}) {
        // Only the message is checked here; the selection after a refused value is not.
        PointSelection s;
        EXPECT_EQ(host::output::parse_point_selection(bad, &s),
                  std::string("--plot-points needs all, rows, columns or active, or active with one side "
                              "(rows,active or columns,active); got '") + bad + "'")
            << bad;
    }
}

// Label and group are both the class text. Three coordinates let any pair within dimensions 1 to 3
// read a value.
PlotPoint point(const std::string &group, int index)
{
    PlotPoint p;
    p.label = group;
    p.group = group;
    p.index = index;
    p.coords = {0.1, 0.2, 0.3};
    return p;
}

// Every class of point against every choice: kept or not, by the class
// text when it is known and by the class number otherwise.
TEST(MapChoice, EachChoiceKeepsItsClasses)
{
    // The class number and the class text sometimes disagree on purpose. "Active" has class 1 yet
    // is kept by columns and not by rows, so the text decides. "Sup" counts as a supplementary
    // column, and "  Sup Row " is still recognised with its padding.
    const std::vector<PlotPoint> points = {
        point("Row", 1),    point("Column", 2), point("Sup Row", 3), point("Sup Col", 4),
        point("Active", 1), point("Sup", 3),    point("", 1),        point("", 2),
        point("", 3),       point("", 4),       point("  Sup Row ", 3)};
    struct Case {
        const char *choice;
        std::vector<bool> kept;  // in the order of points
    };
    // Each kept list follows the order of points above. For example, "rows" keeps the untitled
    // points of classes 1 and 3, which are the row classes.
    const Case cases[] = {
        {"all", {true, true, true, true, true, true, true, true, true, true, true}},
        {"rows", {true, false, true, false, false, false, true, false, true, false, true}},
        {"columns", {false, true, false, true, true, true, false, true, false, true, false}},
        {"active", {true, true, false, false, true, false, true, true, false, false, false}},
        {"rows,active", {true, false, false, false, false, false, true, false, false, false, false}},
        {"columns,active", {false, true, false, false, true, false, false, true, false, false, false}},
    };
    for (const Case &c : cases) {
        PointSelection s;
        ASSERT_EQ(host::output::parse_point_selection(c.choice, &s), "");
        for (size_t k = 0; k < points.size(); ++k)
            EXPECT_EQ(host::output::point_selected(points[k], s), c.kept[k])
                << c.choice << " on '" << points[k].group << "' class " << points[k].index;
    }
}

// A step with three dimensions asks for its three maps of each BY group,
// as the module does.
std::vector<Graph> step_maps(const std::vector<std::string> &by_lines)
{
    // Each BY line gives maps in the fixed order (1,2), (1,3), (2,3), with group_id counting from
    // 1. The subtitle names y before x. Every map carries one row, one column and one
    // supplementary column point.
    std::vector<Graph> out;
    const DimensionPair pairs[] = {{1, 2}, {1, 3}, {2, 3}};
    int group = 0;
    for (const std::string &by : by_lines) {
        ++group;
        for (const DimensionPair &p : pairs) {
            Graph g;
            g.name = "ConfigPlot";
            g.head = "Row and Column Points";
            g.subtitle = "Dimension " + std::to_string(p.y) + " versus Dimension " + std::to_string(p.x);
            g.title = g.head + ": " + g.subtitle;
            g.x = p.x;
            g.y = p.y;
            g.by = by;
            g.group_id = group;
            g.axis_titles = {"Dimension 1", "Dimension 2", "Dimension 3"};
            g.points = {point("Row", 1), point("Column", 2), point("Sup Col", 4)};
            out.push_back(g);
        }
    }
    return out;
}

// Records what the wrapped sinks pass on, so a test can compare it with what went in.
struct Delivered {
    std::vector<Graph> graphs;
    std::vector<std::string> warnings;
    size_t tables = 0;
};

Delivered deliver(const MapChoice &choice, const std::vector<Graph> &graphs)
{
    // The lambdas share one record through the shared pointer, whatever copies of the sinks are
    // made. The record is copied out once all graphs are sent.
    auto got = std::make_shared<Delivered>();
    host::output::Sinks inner;
    inner.graph = [got](const Graph &g) { got->graphs.push_back(g); };
    inner.table = [got](const host::output::Table &) { ++got->tables; };
    host::output::Sinks sinks =
        host::output::map_choice_sinks(inner, choice, [got](const std::string &w) { got->warnings.push_back(w); });
    // One table goes through before the graphs, to show tables pass the choice untouched.
    sinks.table(host::output::Table());
    for (const Graph &g : graphs)
        sinks.graph(g);
    return *got;
}

// An empty MapChoice passes all six maps in their order with their points; the one table passes
// and no warning is given.
TEST(MapChoice, WithoutAChoiceTheStepsMapsPassUnchanged)
{
    const std::vector<Graph> maps = step_maps({"sex=F", "sex=M"});
    const Delivered d = deliver(MapChoice(), maps);
    ASSERT_EQ(d.graphs.size(), maps.size());
    for (size_t k = 0; k < maps.size(); ++k) {
        EXPECT_EQ(d.graphs[k].x, maps[k].x);
        EXPECT_EQ(d.graphs[k].y, maps[k].y);
        EXPECT_EQ(d.graphs[k].title, maps[k].title);
        EXPECT_EQ(d.graphs[k].points.size(), 3u);
    }
    EXPECT_EQ(d.tables, 1u);
    EXPECT_TRUE(d.warnings.empty());
}

TEST(MapChoice, ChosenPairsReplaceTheStepsMapsInEachByGroup)
{
    MapChoice choice;
    // Per BY group this asks for 3,1 and 2,3, while 1,4 is out of range. The step's own pairs
    // (1,2) and (1,3) are dropped. (2,3) is kept because it is asked for, and it comes second, in
    // the order asked.
    choice.dims = {{3, 1}, {1, 4}, {2, 3}};
    ASSERT_EQ(host::output::parse_point_selection("active", &choice.points), "");
    // The text is set beside the parsed flags because warnings quote the option as the user wrote
    // it.
    choice.points_text = "active";
    const Delivered d = deliver(choice, step_maps({"sex=F", "sex=M"}));
    // per BY group the two pairs within the three dimensions, in the order asked
    ASSERT_EQ(d.graphs.size(), 4u);
    const char *const by[] = {"sex=F", "sex=F", "sex=M", "sex=M"};
    // 3,1 gives the subtitle "Dimension 1 versus Dimension 3", since the y dimension is named
    // first.
    const int x[] = {3, 2, 3, 2}, y[] = {1, 3, 1, 3};
    for (size_t k = 0; k < d.graphs.size(); ++k) {
        const Graph &g = d.graphs[k];
        EXPECT_EQ(g.by, by[k]);
        EXPECT_EQ(g.x, x[k]);
        EXPECT_EQ(g.y, y[k]);
        const std::string subtitle =
            "Dimension " + std::to_string(y[k]) + " versus Dimension " + std::to_string(x[k]);
        EXPECT_EQ(g.subtitle, subtitle);
        EXPECT_EQ(g.title, "Row and Column Points: " + subtitle);
        // the supplementary column is not an active point
        ASSERT_EQ(g.points.size(), 2u);
        EXPECT_EQ(g.points[0].group, "Row");
        EXPECT_EQ(g.points[1].group, "Column");
    }
    // the pair beyond the three dimensions: one warning for the step, naming the fix
    ASSERT_EQ(d.warnings.size(), 1u);
    // Two BY groups meet the out-of-range pair, yet the step gets a single warning.
    EXPECT_EQ(d.warnings[0], "--plot-dims 1,4 asks for dimension 4, but this step computed 3 dimensions, so that map "
                             "is left out; ask for DIMENS=4 in the step or give a pair within 1 to 3.");
}

TEST(MapChoice, AMapLeftWithoutPointsIsDroppedWithOneWarning)
{
    // Two groups with empty BY lines still make six maps.
    std::vector<Graph> maps = step_maps({"", ""});
    for (Graph &g : maps)
        g.points = {point("Active", 1), point("Sup", 3)};
    MapChoice choice;
    ASSERT_EQ(host::output::parse_point_selection("rows", &choice.points), "");
    choice.points_text = "rows";
    const Delivered d = deliver(choice, maps);
    EXPECT_TRUE(d.graphs.empty());
    // All six maps are dropped, but only one warning is given. It names the first map, Dimension 2
    // versus Dimension 1.
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_EQ(d.warnings[0], "--plot-points rows leaves no point on the map \"Row and Column Points: Dimension 2 "
                             "versus Dimension 1\" (a multiple analysis maps only categories, which are columns), "
                             "so it is left out; give --plot-points a class of points the map has.");
}

}  // namespace
