// Tables through the output manager: the module's builders deliver a small
// known matrix, and the host's model and text listing are checked against
// hand-worked values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/data/libraries.h"
#include "host/objects/objects.h"
#include "host/output/text_listing.h"
#include "output/output.h"
#include "setup/setup.h"
#include "tests/output/output_support.h"
#include "tests/support/module_harness.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

namespace {

using host::output::Table;

using outtest::headers;
using outtest::labels;
using outtest::make;

// Adds only the LINESIZE option to the base host, and only when a non-empty size is given, so the
// default constructor passes an empty option map and the base host's own line size applies.
struct OutputHost : outtest::OutputHost {
    explicit OutputHost(const std::string &linesize = "")
        : outtest::OutputHost(linesize.empty() ? std::map<std::string, std::string>{}
                                               : std::map<std::string, std::string>{{"LINESIZE", linesize}})
    {
    }
};

// Collects the numeric cells row by row and skips every text cell, so label and group columns drop
// out and a table with margins yields each row's values followed by its sum.
std::vector<double> numbers(const Table &t)
{
    std::vector<double> out;
    for (const auto &row : t.rows)
        for (const auto &c : row)
            if (!c.is_text)
                out.push_back(c.number);
    return out;
}

// Takes the first cell of each row, which is the label column in these tables; at() throws if a
// row is empty.
std::vector<std::string> label_cells(const Table &t)
{
    std::vector<std::string> out;
    for (const auto &row : t.rows)
        out.push_back(row.at(0).text);
    return out;
}

TEST(MatrixTable, CountTableWithMarginsAndPercents)
{
    OutputHost h;
    h.run([] {
        // Row-major 2 x 3 matrix 1 2 3 / 4 5 6: row sums 6 and 15, column sums 5, 7 and 9, grand
        // total 21.
        make(CONTINGE, 2, 3, {1, 2, 3, 4, 5, 6});
        labels(ROWLAB, 8, {"a", "bb"});
        labels(COLLAB, 8, {"x", "y", "z"});
        // The factor 100/21 turns each count into a percent of the total 21. With the 'm' flag and
        // the run's 'B' argument, both a count table and a percent table are delivered, as the
        // size check below expects.
        EXPECT_EQ(dmappm(CONTINGE, ROWLAB, COLLAB, 100.0 / 21, 210, 'm', 'q', "Observed"), 0);
    }, 'B');
    const auto &t = h.tables();
    ASSERT_EQ(t.size(), 2u);
    const Table &count = t[0];
    EXPECT_EQ(count.name, "Observed");
    EXPECT_EQ(count.path, "Numa.Dualmap.Observed");
    EXPECT_EQ(count.title, "Contingency Table");
    EXPECT_EQ(headers(count), (std::vector<std::string>{"", "x", "y", "z", "Sum"}));
    EXPECT_EQ(label_cells(count), (std::vector<std::string>{"a", "bb", "Sum"}));
    // Each row's three counts then its sum, and last the Sum row: 1 2 3 6, 4 5 6 15, 5 7 9 21.
    EXPECT_EQ(numbers(count), (std::vector<double>{1, 2, 3, 6, 4, 5, 6, 15, 5, 7, 9, 21}));
    // all integral, largest 21: ceil(log10 21) = 2 digits, no decimals
    EXPECT_EQ(count.columns[1].format.kind, host::output::NumberFormat::Kind::Integer);
    EXPECT_EQ(count.columns[1].format.width, 2);
    // Labels of width 8 give both label widths 8, matching dmap_min_label_width(8) and
    // dmap_max_label_width(8) in the test below.
    EXPECT_EQ(count.min_label_width, 8);
    EXPECT_EQ(count.max_label_width, 8);

    const Table &pct = t[1];
    EXPECT_EQ(pct.name, "ObservedPct");
    EXPECT_EQ(pct.path, "Numa.Dualmap.ObservedPct");
    EXPECT_EQ(pct.title, "Contingency Table in Percent of the Total");
    ASSERT_EQ(pct.rows.size(), 3u);
    // Row 2, column 4 is the Sum by Sum cell: 21 x 100/21 = 100.
    EXPECT_NEAR(pct.rows[2][4].number, 100.0, 1e-12);
    // Cell a by x is the count 1 times 100/21.
    EXPECT_NEAR(pct.rows[0][1].number, 100.0 / 21, 1e-12);
    EXPECT_EQ(pct.columns[1].format.kind, host::output::NumberFormat::Kind::Fixed);
}

TEST(MatrixTable, FormatChoiceAndPercentOnly)
{
    struct Case {
        std::vector<double> values;
        char perfreq;
        size_t tables;
        const char *first;
        host::output::NumberFormat::Kind kind;
        int width;
    };
    // By the ceil(log10 max) rule, 250 takes 3 digits and 100 exactly 2, and an all-zero matrix
    // still gets width 1. A single non-integral value such as 1.5 switches to the General format
    // of width 8. 'P' delivers only the percent table, whose name carries the Pct suffix.
    const Case cases[] = {
        {{250, 1, 2, 3}, 'F', 1, "T", host::output::NumberFormat::Kind::Integer, 3},
        {{100, 1, 2, 3}, 'F', 1, "T", host::output::NumberFormat::Kind::Integer, 2},
        {{0, 0, 0, 0}, 'F', 1, "T", host::output::NumberFormat::Kind::Integer, 1},
        {{250, 1.5, 2, 3}, 'F', 1, "T", host::output::NumberFormat::Kind::General, 8},
        {{250, 1, 2, 3}, 'P', 1, "TPct", host::output::NumberFormat::Kind::General, 8},
    };
    for (const Case &k : cases) {
        // A fresh host per case, so each case counts only its own tables.
        OutputHost h;
        h.run([&] {
            make(CONTINGE, 2, 2, k.values);
            labels(ROWLAB, 8, {"r1", "r2"});
            labels(COLLAB, 8, {"c1", "c2"});
            dmappm(CONTINGE, ROWLAB, COLLAB, 1.0, 210, 'f', 'q', "T");
        }, k.perfreq);
        const auto &t = h.tables();
        ASSERT_EQ(t.size(), k.tables);
        EXPECT_EQ(t[0].name, k.first);
        // For the percent-only case just the name and the Fixed kind are compared; the case's kind
        // and width fields are not checked.
        if (k.perfreq == 'P') {
            // percent tables of small matrices use the fixed format
            EXPECT_EQ(t[0].columns[1].format.kind, host::output::NumberFormat::Kind::Fixed);
            continue;
        }
        // The streamed values name the failing case in the message.
        EXPECT_EQ(t[0].columns[1].format.kind, k.kind) << k.values[0] << " " << k.values[1];
        EXPECT_EQ(t[0].columns[1].format.width, k.width) << k.values[0];
    }
}

TEST(MatrixTable, LabelWidthsAndMarginOffset)
{
    // The minimum label width is 11 for 32, 8 for 8 and 24 for 96, while the maximum equals the
    // width passed in each case.
    EXPECT_EQ(dmap_min_label_width(32), 11);
    EXPECT_EQ(dmap_max_label_width(32), 32);
    EXPECT_EQ(dmap_min_label_width(8), 8);
    EXPECT_EQ(dmap_max_label_width(8), 8);
    EXPECT_EQ(dmap_min_label_width(96), 24);
    EXPECT_EQ(dmap_max_label_width(96), 96);
    OutputHost h;
    h.run([] {
        // last non-blank column 5, smallest leading blanks 1: min(5-3+1, 1)
        labels(ROWLAB, 8, {"  abcd", " ab"});
        EXPECT_EQ(dmappml(ROWLAB, 3), 1);
        // right-aligned labels: last column 6, leading 4: 6-3+1 = 4
        labels(COLLAB, 8, {"    abc", "     de"});
        EXPECT_EQ(dmappml(COLLAB, 3), 4);
    });
}

TEST(MatrixTable, LargeTableUsesGeneralFormat)
{
    OutputHost h;
    h.run([] {
        std::vector<double> v(6000, 1.0);
        make(CONTINGE, 100, 60, v);
        // With no row or column labels (ZMA_NOARG) no label column is added. The 6000 cells of 1.0
        // are all integral, yet a table this size still gets the General format.
        dmappm(CONTINGE, ZMA_NOARG, ZMA_NOARG, 1.0, 210, 'f', 'q', "Big");
    });
    const auto &t = h.tables();
    ASSERT_EQ(t.size(), 1u);
    // Sixty columns and no leading label column, unlike the labelled tables, whose headings start
    // with an empty one.
    EXPECT_EQ(t[0].columns.size(), 60u);
    EXPECT_EQ(t[0].rows.size(), 100u);
    EXPECT_EQ(t[0].columns[0].format.kind, host::output::NumberFormat::Kind::General);
}

TEST(PointTables, CoordinatesQualityAndBest)
{
    OutputHost h;
    h.run([] {
        // Row-major: alpha at (0.5, -0.25), beta at (-1.125, 0.75).
        make(NROWCOOR, 2, 2, {0.5, -0.25, -1.125, 0.75});
        // Three values per row, read back as Quality, Mass and Inertia; the supplementary quality
        // table keeps only the first, 0.9 and 0.8.
        make(SUMMARYS, 2, 3, {0.9, 0.4, 0.3, 0.8, 0.6, 0.7});
        make(BEST, 2, 3, {1, 2, 1, 2, 2, 2});
        labels(ROWLAB, 16, {"alpha", "beta"});
        // Each text object is given its text and its length in characters, e.g. 8 for "RowCoors".
        void *name = host_text_object("RowCoors", 8);
        dmappmd(NROWCOOR, ROWLAB, 403, name, host_text_object("Numa.Dualmap.RowCoors", 21));
        dmappmq(SUMMARYS, ROWLAB, 401, host_text_object("RowQualMassIn", 13),
                host_text_object("Numa.Dualmap.RowQualMassIn", 26));
        dmappms(SUMMARYS, ROWLAB, 415, host_text_object("SupRowQuality", 13),
                host_text_object("Numa.Dualmap.SupRowQuality", 26));
        dmappmb(BEST, ROWLAB, 413, host_text_object("RowBest", 7),
                host_text_object("Numa.Dualmap.RowBest", 20));
        // After the four builders return, the shared com holds no output interface or object.
        EXPECT_EQ(dmap_com()->outitf, nullptr);
        EXPECT_EQ(dmap_com()->outobj, nullptr);
    });
    const auto &t = h.tables();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].name, "RowCoors");
    EXPECT_EQ(t[0].path, "Numa.Dualmap.RowCoors");
    EXPECT_EQ(t[0].title, "Row Coordinates");
    EXPECT_EQ(headers(t[0]), (std::vector<std::string>{"", "Dim1", "Dim2"}));
    EXPECT_EQ(label_cells(t[0]), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(numbers(t[0]), (std::vector<double>{0.5, -0.25, -1.125, 0.75}));
    // Coordinates carry 4 decimals, and the Dim template numbers the headings Dim1, Dim2.
    EXPECT_EQ(t[0].columns[1].format.decimals, 4);
    EXPECT_EQ(t[0].columns[1].template_name, "Dim");
    EXPECT_EQ(t[0].min_label_width, 8);
    // Labels of width 16 give a minimum label width of 8 and a maximum of 16.
    EXPECT_EQ(t[0].max_label_width, 16);

    EXPECT_EQ(headers(t[1]), (std::vector<std::string>{"", "Quality", "Mass", "Inertia"}));
    EXPECT_EQ(numbers(t[1]), (std::vector<double>{0.9, 0.4, 0.3, 0.8, 0.6, 0.7}));
    // The supplementary quality table shows only the Quality column of the same matrix.
    EXPECT_EQ(headers(t[2]), (std::vector<std::string>{"", "Quality"}));
    EXPECT_EQ(numbers(t[2]), (std::vector<double>{0.9, 0.8}));
    EXPECT_EQ(t[3].path, "Numa.Dualmap.RowBest");
    // The best table adds a Best heading after the two dimension columns.
    EXPECT_EQ(headers(t[3]), (std::vector<std::string>{"", "Dim1", "Dim2", "Best"}));
    EXPECT_EQ(numbers(t[3]), (std::vector<double>{1, 2, 1, 2, 2, 2}));
}

TEST(PointTables, PlotDataGroupsAndIndexes)
{
    OutputHost h;
    h.run([] {
        make(DMAP_PLOT_VALUES, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
        labels(DMAP_PLOT_LABELS, 8, {"p", "q", "r", "s"});
        labels(DMAP_PLOT_CLASSES, 8, {"Row", "Sup Row", "Column", "Sup Col"});
        // One percent per dimension, used in the column headings below.
        make(DMAP_PLOT_PERCENT, 1, 2, {62.5, 37.5});
        dmappmd(DMAP_PLOT_VALUES, DMAP_PLOT_LABELS, 220, host_text_object("Plot", 4),
                host_text_object("Numa.Dualmap.Plot", 17));
    });
    const auto &t = h.tables();
    ASSERT_EQ(t.size(), 1u);
    // the plot's dimension columns are headed by dimension and percent of inertia
    EXPECT_EQ(headers(t[0]), (std::vector<std::string>{"", "Dimension 1 (62.50%)",
                                                        "Dimension 2 (37.50%)", "", "Index"}));
    std::vector<std::string> groups;
    std::vector<double> index;
    // Column 3 is the unheaded group column holding each point's class; column 4 is the numeric
    // Index.
    for (const auto &row : t[0].rows) {
        groups.push_back(row.at(3).text);
        index.push_back(row.at(4).number);
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"Row", "Sup Row", "Column", "Sup Col"}));
    EXPECT_EQ(index, (std::vector<double>{1, 3, 2, 4}));
}

TEST(Listing, SmallCountTableLayout)
{
    OutputHost h;
    h.run([] {
        make(CONTINGE, 2, 2, {3, 12, 7, 1});
        labels(ROWLAB, 8, {"red", "green"});
        labels(COLLAB, 8, {"yes", "no"});
        dmappm(CONTINGE, ROWLAB, COLLAB, 1.0, 210, 'm', 'q', "Observed");
    });
    // Worked by hand: total 23, so counts take 2 digits; the label column
    // is as wide as "green"; two blanks between columns; headings
    // right-aligned over the numbers.
    const char *golden =
        "Contingency Table\n"
        "\n"
        "       yes  no  Sum\n"
        "red      3  12   15\n"
        "green    7   1    8\n"
        "Sum     10  13   23\n"
        "\n";
    // Each column is as wide as the larger of its heading and its numbers: yes 3, no 2, Sum 3,
    // after the 5-character label column. For example, "green" is followed by "    7", "   1" and
    // "    8".
    EXPECT_EQ(h.text(), golden);
}

TEST(Listing, WideTableSplitIntoPanels)
{
    // A hand-built one-row table: a label column, then five Integer columns of width 1 whose
    // 7-character headings set each column's width.
    Table t;
    t.title = "Wide";
    host::output::Column label;
    label.is_label = true;
    t.columns.push_back(label);
    for (int j = 1; j <= 5; ++j) {
        host::output::Column c;
        c.header = "Column" + std::to_string(j);
        c.format.kind = host::output::NumberFormat::Kind::Integer;
        c.format.width = 1;
        t.columns.push_back(c);
    }
    std::vector<host::output::Cell> row;
    host::output::Cell l;
    l.is_text = true;
    l.text = "row";
    row.push_back(l);
    for (int j = 1; j <= 5; ++j) {
        host::output::Cell c;
        c.number = j;
        row.push_back(c);
    }
    t.rows.push_back(row);
    // label 3 + 2 x (2 + 7) = 21 fits 24; a third column would need 30
    const char *golden =
        "Wide\n"
        "\n"
        "     Column1  Column2\n"
        "row        1        2\n"
        "\n"
        "     Column3  Column4\n"
        "row        3        4\n"
        "\n"
        "     Column5\n"
        "row        5\n"
        "\n";
    // At line size 24 the five columns split into panels of two, two and one. Each panel repeats
    // the row label and is followed by a blank line.
    EXPECT_EQ(host::output::render_text(t, 24), golden);
    // At 30 a panel holds three columns (3 + 3 x 9 = 30), and at 40 four (3 + 4 x 9 = 39); in
    // every case no line may exceed the line size.
    for (int size : {24, 30, 40}) {
        std::istringstream lines(host::output::render_text(t, size));
        std::string line;
        while (std::getline(lines, line))
            EXPECT_LE(line.size(), static_cast<size_t>(size)) << line;
    }
}

TEST(Listing, ByLineAndLineSizeOption)
{
    // A line size of 30 is passed to the host as the LINESIZE option.
    OutputHost h("30");
    // The BY line g=1 is printed under the title and before the blank line, as the prefix check
    // below expects.
    h.fx->session().data().set_by_line("g=1");
    h.run([] {
        std::vector<double> v(8);
        for (int k = 0; k < 8; ++k)
            v[static_cast<size_t>(k)] = 1000 + k;
        make(CONTINGE, 1, 8, v);
        labels(ROWLAB, 8, {"r"});
        dmappm(CONTINGE, ROWLAB, ZMA_NOARG, 1.0, 210, 'f', 'q', "T");
    });
    std::string text = h.text();
    EXPECT_EQ(text.rfind("Contingency Table\ng=1\n\n", 0), 0u) << text;
    std::istringstream lines(text);
    std::string line;
    int panels = 0;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), 30u) << line;
        // Each panel has one data row starting with the label r, so this counts panels: 8 columns
        // at 4 per panel give 2.
        panels += line.rfind("r ", 0) == 0;
    }
    // label 1 + 4 x (2 + 4) = 25 <= 30: four columns per panel
    EXPECT_EQ(panels, 2);
}

TEST(Requests, UnknownIdsAreRefused)
{
    OutputHost h;
    h.run([] {
        COM *c = dmap_com();
        host_param end{};
        // The output manager refuses an unknown request id.
        EXPECT_EQ(host_object_request(c->outmgr, 9999, 0, &end), HOST_REQUEST_UNKNOWN);
        void *root = nullptr;
        // host_object_root returns 0 when it supplies the root object.
        ASSERT_EQ(host_object_root(&root, 0), 0);
        EXPECT_EQ(host_object_request(root, 388, 0, &end), HOST_REQUEST_UNKNOWN);
        make(NROWCOOR, 1, 1, {1});
        labels(ROWLAB, 8, {"a"});
        // a data object answers only its table requests
        host_param p[2]{};
        // Request 147 to the output manager, with tag 144 and an object out-pointer, returns a
        // data object through data. The second entry stays zeroed, like the end parameter the
        // other calls pass.
        p[0].tag = 144;
        p[0].type = HOST_PTYPE_OBJECT;
        void *data = nullptr;
        p[0].v.out = &data;
        EXPECT_EQ(host_object_request(c->outmgr, 147, 0, p), 0);
        ASSERT_NE(data, nullptr);
        // The data object refuses both 388, which the root also refuses, and 300.
        EXPECT_EQ(host_object_request(data, 388, 0, &end), HOST_REQUEST_UNKNOWN);
        EXPECT_EQ(host_object_request(data, 300, 0, &end), HOST_REQUEST_UNKNOWN);
    });
}

}  // namespace
