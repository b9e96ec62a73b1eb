// The configuration plot's SVG, read back from its own coordinates: one
// marker and one label per point, labels clear of each other and of the
// markers, one scale on both axes, escaping, legend, determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "host/output/svg_charts.h"
#include "host/output/svg_plot.h"
#include "tests/report/svg_reader.h"

namespace {

using host::output::Graph;
using host::output::PlotPoint;
using rtest::Element;

PlotPoint point(const std::string &label, const std::string &group, int index, double d1, double d2, double d3 = 0)
{
    PlotPoint p;
    p.label = label;
    p.group = group;
    p.index = index;
    p.coords = {d1, d2, d3};
    return p;
}

// Seven points within a few pixels of each other, the rest spread out; a
// label with every XML special character; all four classes.
Graph clustered(bool legend)
{
    Graph g;
    g.name = "ConfigPlot";
    g.title = "Points of A & B: Dimension 2 versus Dimension 1";
    g.by = "sex=F";
    g.axis_titles = {"Dimension 1 (45.75%)", "Dimension 2 (38.54%)", "Dimension 3 (15.71%)"};
    g.legend = legend;
    const char *names[] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta"};
    for (int k = 0; k < 7; ++k)
        g.points.push_back(point(names[k], k % 2 ? "Column" : "Row", k % 2 ? 2 : 1, 0.10 + 0.004 * k,
                                 0.12 - 0.003 * k, 0.5 - 0.1 * k));
    g.points.push_back(point("a<b & \"c\"", "Sup Row", 3, -0.8, 0.6, 0.2));
    g.points.push_back(point("Far right", "Sup Col", 4, 0.9, -0.4, -0.3));
    g.points.push_back(point("Low", "Row", 1, -0.2, -0.7, 0.1));
    g.points.push_back(point("Origin", "Column", 2, 0.0, 0.0, 0.0));
    return g;
}

// pixel = a + b * value for the tick labels of one axis (least squares).
struct Fit {
    double a = 0, b = 0;
    int n = 0;
};

Fit fit_ticks(const std::vector<Element> &all, const std::string &cls, const std::string &coord)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    Fit f;
    for (const Element &e : rtest::with_class(all, cls)) {
        double v = std::stod(e.text), p = e.number(coord);
        sx += v;
        sy += p;
        sxx += v * v;
        sxy += v * p;
        ++f.n;
    }
    f.b = (f.n * sxy - sx * sy) / (f.n * sxx - sx * sx);
    f.a = (sy - f.b * sx) / f.n;
    return f;
}

struct Case {
    const char *what;
    int x, y;
    bool legend;
};

class SvgPlot : public ::testing::TestWithParam<Case> {};

TEST_P(SvgPlot, MarkersLabelsScaleAndPlacement)
{
    const Case c = GetParam();
    Graph g = clustered(c.legend);
    g.x = c.x;
    g.y = c.y;
    const std::string svg = host::output::render_svg(g);
    const auto all = rtest::elements(svg);
    const auto markers = rtest::with_class(all, "marker");
    const auto labels = rtest::with_class(all, "label");
    ASSERT_EQ(markers.size(), g.points.size());

    // every label at most once; the spread-out points keep theirs, and the
    // labels left off in the cluster are counted in the note under the map
    std::multiset<std::string> want, got;
    for (const PlotPoint &p : g.points)
        want.insert(p.label);
    for (const Element &e : labels) {
        EXPECT_EQ(want.count(e.text), 1u) << e.text;
        got.insert(e.text);
    }
    EXPECT_EQ(got.size(), std::set<std::string>(got.begin(), got.end()).size());
    for (const char *far : {"a<b & \"c\"", "Far right", "Low"})
        EXPECT_EQ(got.count(far), 1u) << far;
    const auto notes = rtest::with_class(all, "note");
    if (labels.size() < g.points.size()) {
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].text.rfind(std::to_string(g.points.size() - labels.size()) + " of " +
                                          std::to_string(g.points.size()) + " labels left off", 0),
                  0u)
            << notes[0].text;
    } else {
        EXPECT_TRUE(notes.empty());
    }
    // every marker carries its label in a tooltip
    for (size_t k = 0; k < g.points.size(); ++k)
        EXPECT_NE(svg.find("<title>" + host::output::xml_escape(g.points[k].label) + " ["), std::string::npos) << k;
    EXPECT_NE(svg.find("a&lt;b &amp; &quot;c&quot;"), std::string::npos);
    EXPECT_EQ(svg.find("a<b"), std::string::npos);
    EXPECT_NE(svg.find("Points of A &amp; B"), std::string::npos);

    // one scale: the same pixels per unit across and up (y grows downwards)
    Fit fx = fit_ticks(all, "xtick-label", "x"), fy = fit_ticks(all, "ytick-label", "y");
    ASSERT_GE(fx.n, 3);
    ASSERT_GE(fy.n, 3);
    EXPECT_GT(fx.b, 0);
    EXPECT_NEAR(fy.b, -fx.b, 1e-3 * fx.b);

    // each marker sits at its point's coordinates on that scale, in point order
    for (size_t k = 0; k < g.points.size(); ++k) {
        rtest::Box b = rtest::marker_box(markers[k]);
        double px = fx.a + fx.b * g.points[k].coords[c.x - 1];
        double py = fy.a + fy.b * g.points[k].coords[c.y - 1];
        EXPECT_NEAR((b.x0 + b.x1) / 2, px, 0.05) << k;
        EXPECT_NEAR((b.y0 + b.y1) / 2, py, 0.05) << k;
        EXPECT_TRUE(markers[k].has_class("m" + std::to_string(g.points[k].index))) << k;
    }

    // no label box overlaps another label box or any marker, and the point
    // nearest each label is its own
    for (size_t i = 0; i < labels.size(); ++i) {
        rtest::Box a = rtest::label_box(labels[i]);
        EXPECT_EQ(rtest::nearest_marker(a, markers), rtest::marker_of(labels[i].text, g, markers)) << labels[i].text;
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_LT(rtest::overlap(a, rtest::label_box(labels[j])), 0.05)
                << labels[i].text << " / " << labels[j].text;
        for (const Element &m : markers)
            EXPECT_LT(rtest::overlap(a, rtest::marker_box(m)), 0.05) << labels[i].text;
    }

    // titles: the axes name their dimensions, the heading the graph and BY group
    std::vector<std::string> titles;
    for (const Element &e : rtest::with_class(all, "axis-title"))
        titles.push_back(e.text);
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], g.axis_titles[static_cast<size_t>(c.x - 1)]);
    EXPECT_EQ(titles[1], g.axis_titles[static_cast<size_t>(c.y - 1)]);
    ASSERT_EQ(rtest::with_class(all, "title").size(), 1u);
    EXPECT_EQ(rtest::with_class(all, "title")[0].text, g.title);
    ASSERT_EQ(rtest::with_class(all, "byline").size(), 1u);
    EXPECT_EQ(rtest::with_class(all, "byline")[0].text, "sex=F");

    // the legend: one entry per class, named by its group, on every map of
    // more than one class whether asked for or not
    const auto legend_markers = rtest::with_class(all, "legend-marker");
    {
        EXPECT_EQ(rtest::with_class(all, "legend").size(), 1u);
        std::vector<std::string> names;
        for (const Element &e : rtest::with_class(all, "legend-text"))
            names.push_back(e.text);
        EXPECT_EQ(names, (std::vector<std::string>{"Row", "Column", "Sup Row", "Sup Col"}));
        EXPECT_EQ(legend_markers.size(), 4u);
    }

    // the same graph gives the same document
    EXPECT_EQ(host::output::render_svg(g), svg);
}

INSTANTIATE_TEST_SUITE_P(Graphs, SvgPlot,
                         ::testing::Values(Case{"dims 1 and 2 with legend", 1, 2, true},
                                           Case{"dims 1 and 2 without legend", 1, 2, false},
                                           Case{"flipped", 2, 1, false},
                                           Case{"dims 2 and 3", 2, 3, true}),
                         [](const auto &info) {
                             std::string n = info.param.what;
                             for (char &ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Points on a line (all y equal) still get a map of one scale, with room
// above and below, and a far label gets a leader line back to its point.
TEST(SvgPlotEdges, ThinCloudAndCrowdedLabels)
{
    Graph g;
    g.name = "ConfigPlot";
    for (int k = 0; k < 30; ++k)
        g.points.push_back(point("Label number " + std::to_string(k), "Row", 1, 0.001 * k, 0.0));
    const auto all = rtest::elements(host::output::render_svg(g));
    const auto labels = rtest::with_class(all, "label");
    const auto markers = rtest::with_class(all, "marker");
    ASSERT_EQ(markers.size(), 30u);
    // labels far wider than the gaps between the points: a label over the
    // row would stand as near a neighbour as its own point, so they are
    // left off, and the note counts them
    ASSERT_LT(labels.size(), 30u);
    ASSERT_EQ(rtest::with_class(all, "note").size(), 1u);
    EXPECT_EQ(rtest::with_class(all, "note")[0].text.rfind(std::to_string(30 - labels.size()) + " of 30 ", 0), 0u);
    for (const Element &l : labels)
        EXPECT_EQ(rtest::nearest_marker(rtest::label_box(l), markers), rtest::marker_of(l.text, g, markers)) << l.text;
    // a single class: no legend
    EXPECT_TRUE(rtest::with_class(all, "legend").empty());
    Fit fx = fit_ticks(all, "xtick-label", "x"), fy = fit_ticks(all, "ytick-label", "y");
    EXPECT_NEAR(fy.b, -fx.b, 1e-3 * fx.b);
    const Element frame = rtest::with_class(all, "frame").at(0);
    EXPECT_GE(frame.number("height"), 300);
    size_t overlapping = 0;
    for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
            overlapping += rtest::overlap(rtest::label_box(labels[i]), rtest::label_box(labels[j])) > 0.05;
    for (const Element &l : labels)
        for (const Element &m : rtest::with_class(all, "marker"))
            overlapping += rtest::overlap(rtest::label_box(l), rtest::marker_box(m)) > 0.05;
    EXPECT_EQ(overlapping, 0u);
}

// Points without finite coordinates on the plotted dimensions are left out;
// a graph with none draws the frame around the origin alone.
TEST(SvgPlotEdges, NonFiniteAndEmpty)
{
    Graph g;
    g.points.push_back(point("kept", "Row", 1, 0.5, 0.5));
    g.points.push_back(point("nan", "Row", 1, std::nan(""), 0.5));
    PlotPoint short_point;
    short_point.label = "one coordinate";
    short_point.coords = {0.3};
    g.points.push_back(short_point);
    auto all = rtest::elements(host::output::render_svg(g));
    ASSERT_EQ(rtest::with_class(all, "label").size(), 1u);
    EXPECT_EQ(rtest::with_class(all, "label")[0].text, "kept");

    g.points.clear();
    all = rtest::elements(host::output::render_svg(g));
    EXPECT_TRUE(rtest::with_class(all, "marker").empty());
    EXPECT_EQ(rtest::with_class(all, "frame").size(), 1u);
    EXPECT_EQ(rtest::with_class(all, "origin").size(), 2u);
}

TEST(SvgPlotEdges, EscapeAndLength)
{
    EXPECT_EQ(host::output::xml_escape("a<b & \"c\" 'd' >"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39; &gt;");
    EXPECT_EQ(host::output::text_length("S\xC3\xBC" "d"), 3u);   // "Süd"
    // Latin-1 "Süd", a control character and a cut sequence cannot reach the XML
    EXPECT_EQ(host::output::xml_escape("S\xFC" "d\x01\xC3"), "S\xEF\xBF\xBD" "d\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(host::output::xml_escape("S\xC3\xBC" "d\t"), "S\xC3\xBC" "d\t");
}

}  // namespace

namespace {

// The scree plot of an inertia table: one bar per dimension (the total row
// and the asterisk column left out), heights in proportion to the percents
// on one scale, each bar's tooltip naming its dimension and share.
TEST(ScreePlot, OneBarPerDimensionInProportion)
{
    using host::output::Cell;
    using host::output::Column;
    using host::output::Table;
    Table t;
    t.name = "Inertias";
    t.title = "Inertia and Chi-Square Decomposition";
    Column inertia, percent, bars, control;
    inertia.name = "Inertia";
    percent.name = "Percent";
    bars.name = "Bars";
    bars.is_text = true;
    control.name = "Control";
    control.is_control = true;
    t.columns = {inertia, percent, bars, control};
    auto row = [](double i, double p, const char *total) {
        Cell a, b, c, d;
        a.number = i;
        b.number = p;
        c.is_text = d.is_text = true;
        c.text = "*****";
        d.text = total;
        return std::vector<Cell>{a, b, c, d};
    };
    t.rows = {row(0.08, 57.04, ""), row(0.03, 21.13, ""), row(0.02, 11.8, ""), row(0.14, 100, "1")};
    ASSERT_TRUE(host::output::has_scree(t));
    const std::string svg = host::output::render_scree_svg(t);
    const auto bars_drawn = rtest::with_class(rtest::elements(svg), "bar");
    ASSERT_EQ(bars_drawn.size(), 3u);
    const double unit = bars_drawn[0].number("height") / 57.04;
    EXPECT_NEAR(bars_drawn[1].number("height"), 21.13 * unit, 0.01);
    EXPECT_NEAR(bars_drawn[2].number("height"), 11.8 * unit, 0.01);
    // bars stand on one base line
    for (const Element &b : bars_drawn)
        EXPECT_NEAR(b.number("y") + b.number("height"), bars_drawn[0].number("y") + bars_drawn[0].number("height"), 0.01);
    EXPECT_NE(svg.find("<title>Dimension 2: 21.13% (inertia 0.0300)</title>"), std::string::npos);

    Table other = t;
    other.name = "RowCoors";
    EXPECT_FALSE(host::output::has_scree(other));
}

}  // namespace

namespace {

// A point's tooltip carries its statistics on the plotted dimensions, and
// the label tried first is that of the largest contribution to the two
// plotted axes (here the only one tried).
TEST(SvgPlotEdges, TooltipStatisticsAndContributionOrder)
{
    Graph g;
    g.name = "ConfigPlot";
    g.x = 1;
    g.y = 3;
    PlotPoint a = point("A:1", "Column", 2, 0.5, 9, 0.25);
    a.contributions = {0.1, 0.9, 0.3};
    a.squared_cosines = {0.6, 0.1, 0.2};
    a.quality = 0.8;
    // b contributes 0.5 + 0.4 to dimensions 1 and 3, a 0.1 + 0.3; far is
    // farthest from the origin but states no contribution
    PlotPoint b = point("B:a rather long label", "Column", 2, -0.5, 9, 0.5);
    b.contributions = {0.5, 0.0, 0.4};
    PlotPoint far = point("far", "Column", 2, -1, 0, -1);
    g.points = {a, b, far};
    host::output::MapOptions one_label;
    one_label.max_labels = 1;
    const std::string svg = host::output::render_svg(g, one_label);
    EXPECT_NE(svg.find("<title>A:1 [Column] (0.5000, 0.2500)\ncontribution (Dim1, Dim3) 0.1000, 0.3000; "
                       "squared cosine (Dim1, Dim3) 0.6000, 0.2000; quality 0.8000</title>"),
              std::string::npos)
        << svg;
    std::set<std::string> shown;
    for (const Element &e : rtest::with_class(rtest::elements(svg), "label"))
        shown.insert(e.text);
    EXPECT_EQ(shown, std::set<std::string>{"B:a rather long label"});
}

}  // namespace

namespace {

// The contributions chart of one dimension: the largest first, at most the
// number asked for (the rest counted), and the average line at 1/n of the
// bars' scale.
TEST(ContributionsChart, LargestFirstWithTheAverageLine)
{
    using host::output::Cell;
    using host::output::Column;
    using host::output::Table;
    Table t;
    t.name = "RowContr";
    Column label, dim1;
    label.name = "Label";
    label.is_label = true;
    dim1.name = "Dim1";
    t.columns = {label, dim1};
    const std::pair<const char *, double> rows[] = {{"a", 0.1}, {"b", 0.4}, {"c", 0.2}, {"d", 0.3}};
    for (const auto &[name, value] : rows) {
        Cell l, v;
        l.is_text = true;
        l.text = name;
        v.number = value;
        t.rows.push_back({l, v});
    }
    ASSERT_TRUE(host::output::has_contributions(t));
    const std::string svg = host::output::render_contributions_svg(t, 1, 3);
    const auto all = rtest::elements(svg);
    std::vector<std::string> order;
    for (const Element &e : rtest::with_class(all, "bar-label"))
        order.push_back(e.text);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "c"}));
    const auto bars = rtest::with_class(all, "bar");
    ASSERT_EQ(bars.size(), 3u);
    const double unit = bars[0].number("width") / 0.4;
    EXPECT_NEAR(bars[1].number("width"), 0.3 * unit, 0.01);
    const auto average = rtest::with_class(all, "average");
    ASSERT_EQ(average.size(), 1u);
    EXPECT_NEAR(average[0].number("x1") - bars[0].number("x"), 0.25 * unit, 0.01);
    ASSERT_EQ(rtest::with_class(all, "note").size(), 1u);
    EXPECT_EQ(rtest::with_class(all, "note")[0].text, "1 smaller contributions not shown");
    EXPECT_EQ(host::output::render_contributions_svg(t, 2), "");
}

}  // namespace

namespace {

// A legend names each class by its variables; a list too long for one line
// is cut at a whole name with an ellipsis, and the entry's tooltip gives
// the whole list. Crossed variables are joined by a multiplication sign.
TEST(SvgLegend, NamesTheVariablesConcisely)
{
    Graph g;
    g.name = "ConfigPlot";
    g.points = {point("1", "Active", 1, 0.5, 0.1), point("2", "Active", 1, -0.5, 0.2),
                point("f", "Sup", 3, 0.1, -0.4), point("x", "Column", 2, 0.3, 0.3)};
    std::vector<std::string> many;
    for (const char *name : {"question_one", "question_two", "question_three", "question_four", "question_five"})
        many.push_back(name);
    g.class_variables[0].names = many;
    g.class_variables[2].names = {"sex", "age"};
    g.class_variables[1].names = {"region", "year"};
    g.class_variables[1].crossed = true;
    const auto all = rtest::elements(host::output::render_svg(g));
    std::vector<std::string> texts;
    for (const Element &e : rtest::with_class(all, "legend-text"))
        texts.push_back(e.text);
    ASSERT_EQ(texts.size(), 3u);
    // at most 48 characters before the ellipsis: with question_three the
    // text would take 50
    EXPECT_EQ(texts[0], "Active: question_one, question_two, \xE2\x80\xA6");
    EXPECT_EQ(texts[1], "Columns: region \xC3\x97 year");
    EXPECT_EQ(texts[2], "Supplementary: sex, age");
    // one tooltip, on the shortened entry, with every variable
    std::vector<std::string> tips;
    bool in_legend = false;
    for (const Element &e : all) {
        if (e.has_class("legend"))
            in_legend = true;
        if (in_legend && e.name == "title")
            tips.push_back(e.text);
    }
    EXPECT_EQ(tips, std::vector<std::string>{"Active: question_one, question_two, question_three, question_four, "
                                             "question_five"});
}

}  // namespace
