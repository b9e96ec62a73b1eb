// The report files from hand-built output: the JSON tables read back with
// a JSON parser, the HTML page's order, formatting and self-containment,
// and the atomic file writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/data/libraries.h"
#include "host/output/report.h"
#include "tests/support/module_harness.h"

namespace {

using namespace host::output;
using Json = nlohmann::json;
using dmtest::file_text;
using dmtest::files_in;

// Builds a label column: its cells are printed with class "lab" in the HTML. No header or number
// format is set, so the JSON lists it only by name.
Column label_column(const std::string &name)
{
    Column c;
    c.name = name;
    c.is_label = true;
    return c;
}

// Builds a fixed-format number column. With width 8 and 4 decimals, the HTML prints 0.1 + 0.2 as
// 0.3000, -1.23456789 as -1.2346 and 2 as 2.0000.
Column number_column(const std::string &name, const std::string &header, int width, int decimals)
{
    Column c;
    c.name = name;
    c.header = header;
    c.format.kind = NumberFormat::Kind::Fixed;
    c.format.width = width;
    c.format.decimals = decimals;
    return c;
}

// A text cell: only is_text and text are set, and the number keeps its default.
Cell text(const std::string &t)
{
    Cell c;
    c.is_text = true;
    c.text = t;
    return c;
}

// A number cell: is_text and missing keep their defaults, so the value is written as a number in
// both JSON and HTML.
Cell number(double v)
{
    Cell c;
    c.number = v;
    return c;
}

// A missing cell is flagged and also holds NaN. The JSON reads it back as null, and the HTML shows
// an empty num cell.
Cell missing()
{
    Cell c;
    c.missing = true;
    c.number = std::nan("");
    return c;
}

// Two label rows of coordinates in a BY group, one of them with a missing
// cell and 0.1 + 0.2 (which prints as 0.3 but is not 0.3).
Table coordinates()
{
    Table t;
    t.name = "RowCoors";
    t.title = "Row Coordinates";
    t.by = "sex=F age=30 to 55";
    t.group = "Rows";
    t.columns = {label_column("Label"), number_column("Dim1", "Dim1", 8, 4), number_column("Dim2", "Dim2", 8, 4)};
    // The first label keeps its trailing blanks in the JSON. The second label has <, & and quotes,
    // which the HTML must escape.
    t.rows = {{text("North  "), number(0.1 + 0.2), missing()}, {text("a<b & \"c\""), number(-1.23456789), number(2)}};
    return t;
}

Table inertias()
{
    Table t;
    t.name = "Inertias";
    t.title = "Inertia and Chi-Square Decomposition";
    // The control column carries a per-row mark and is not shown in the HTML. The row whose mark
    // is "1" is labelled Total there.
    Column control;
    control.name = "Control";
    control.is_control = true;
    control.is_label = false;
    t.columns = {number_column("Inertia", "Inertia", 8, 4), control};
    // Only the second row is marked, so the HTML's Total row holds 0.5000, while the JSON keeps
    // both control strings as they are.
    t.rows = {{number(0.25), text("")}, {number(0.5), text("1")}};
    t.notes = {"Only two dimensions can be computed."};
    return t;
}

Graph plot()
{
    Graph g;
    g.name = "ConfigPlot";
    g.title = "Row and Column Points: Dimension 2 versus Dimension 1";
    g.by = "sex=F age=30 to 55";
    g.axis_titles = {"Dimension 1 (60.00%)", "Dimension 2 (40.00%)"};
    PlotPoint p;
    p.label = "North";
    p.group = "Row";
    p.index = 1;
    p.coords = {0.5, -0.25};
    g.points = {p};
    return g;
}

// Step 1 gets two tables and one graph, and step 2 gets two graphs. The JSON array keeps this
// order, five items long. The BY pairs are given in BY order, sex before age, which the JSON file
// must keep.
Report sample()
{
    Report r;
    add_table(r, 1, inertias(), {});
    add_table(r, 1, coordinates(), {{"sex", "F"}, {"age", "30 to 55"}});
    add_graph(r, 1, plot(), {{"sex", "F"}, {"age", "30 to 55"}});
    add_graph(r, 2, plot(), {{"sex", "F"}, {"age", "30 to 55"}});
    add_graph(r, 2, plot(), {{"sex", "F"}, {"age", "30 to 55"}});
    return r;
}

// mkdtemp replaces the XXXXXX in place and creates the directory. If it fails, the tests fall back
// to /tmp itself.
std::string temp_dir()
{
    char tmpl[] = "/tmp/dualmap-report-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    return dir ? dir : "/tmp";
}

TEST(ReportJson, ReadsBackToTheExactStructure)
{
    const std::string dir = temp_dir(), path = dir + "/tables.json";
    std::string error;
    // Listing the directory afterwards checks that only the target file is left, with no temporary
    // file beside it.
    ASSERT_TRUE(write_file_atomically(path, render_json(sample()), &error)) << error;
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"tables.json"});
    const Json doc = Json::parse(file_text(path));

    const Json expected_tables = Json::parse(R"J([
      {"name": "Inertias", "title": "Inertia and Chi-Square Decomposition", "by": {},
       "columns": ["Inertia", "Control"], "rows": [[0.25, ""], [0.5, "1"]],
       "step": 1, "group": "", "notes": ["Only two dimensions can be computed."]},
      {"name": "RowCoors", "title": "Row Coordinates", "by": {"sex": "F", "age": "30 to 55"},
       "columns": ["Label", "Dim1", "Dim2"],
       "rows": [["North  ", 0.30000000000000004, null], ["a<b & \"c\"", -1.23456789, 2.0]],
       "step": 1, "group": "Rows", "notes": []}
    ])J");
    ASSERT_TRUE(doc.is_array());
    // There are five items: the two step-1 tables first, then the three graphs.
    ASSERT_EQ(doc.size(), 5u);
    // A table added with no BY pairs gets an empty object for "by", an empty group and its step
    // number.
    EXPECT_EQ(doc[0], expected_tables[0]);
    EXPECT_EQ(doc[1], expected_tables[1]);
    // full precision: the sum reads back bit for bit, and is not 0.3
    EXPECT_EQ(doc[1]["rows"][0][1].get<double>(), 0.1 + 0.2);
    EXPECT_NE(doc[1]["rows"][0][1].get<double>(), 0.3);
    // BY variables keep their BY order in the file
    EXPECT_NE(file_text(path).find("\"sex\": \"F\",\n      \"age\""), std::string::npos);

    // The plot sets neither axes nor a legend, so x 1, y 2 and legend false are what the writer
    // fills in.
    const Json expected_graph = Json::parse(R"J(
      {"name": "ConfigPlot", "title": "Row and Column Points: Dimension 2 versus Dimension 1",
       "by": {"sex": "F", "age": "30 to 55"}, "step": 1, "x": 1, "y": 2,
       "axis_titles": ["Dimension 1 (60.00%)", "Dimension 2 (40.00%)"], "legend": false,
       "points": [{"label": "North", "group": "Row", "index": 1, "coords": [0.5, -0.25]}]})J");
    EXPECT_EQ(doc[2], expected_graph);
    // doc[3] is the first graph added under step 2.
    EXPECT_EQ(doc[3]["step"], 2);
}

TEST(ReportJson, EmptyReportIsAnEmptyArray)
{
    // An empty report still renders as a JSON array, not as null or an object.
    EXPECT_EQ(Json::parse(render_json(Report{})), Json::array());
}

// The BY values of a delivered table: the session's own while its group
// is the table's (a value may hold '=' or blanks), else read back from the
// BY line, a value with blanks kept whole.
TEST(ReportSinks, ByValuesFromSessionOrByLine)
{
    dmtest::HostFixture fx;
    host::DataLibraries &data = fx.session().data();
    // The value "a=b" itself holds '=', so it cannot be recovered by splitting the BY line at '='.
    // Only the session's own values give it whole.
    data.set_by_line("x=a=b");
    data.set_by_values({{"x", "a=b"}});
    Report r;
    // Every item delivered through these sinks is stamped with step 3.
    Sinks sinks = report_sinks(r, 3);
    Table t = inertias();
    t.by = "x=a=b";
    // This BY line equals the session's, so the session's values are taken: x is "a=b".
    sinks.table(t);
    // This BY line differs from the session's, so it is parsed instead. "North East" stays one
    // value although it holds a blank.
    t.by = "region=North East age=30";
    sinks.table(t);
    // An empty BY line gives no BY values at all.
    t.by.clear();
    sinks.table(t);
    Graph g = plot();
    g.by = "x=a=b";
    sinks.graph(g);
    ASSERT_EQ(r.items.size(), 4u);
    EXPECT_EQ(r.items[0].by, (ByValues{{"x", "a=b"}}));
    EXPECT_EQ(r.items[1].by, (ByValues{{"region", "North East"}, {"age", "30"}}));
    EXPECT_TRUE(r.items[2].by.empty());
    EXPECT_TRUE(r.items[3].is_graph);
    EXPECT_EQ(r.items[3].by, (ByValues{{"x", "a=b"}}));
    for (const ReportItem &item : r.items)
        EXPECT_EQ(item.step, 3);
    // This is the first graph delivered through these sinks, so its plot number is 1.
    EXPECT_EQ(r.items[3].plot_number, 1);
}

TEST(ReportSinks, ChainPassesEveryItemToBoth)
{
    // Sink a has no graph callback. The chained graph call must still reach b, and must not fail
    // on a's empty one.
    std::vector<std::string> seen;
    Sinks a, b;
    a.table = [&](const Table &t) { seen.push_back("a:" + t.name); };
    b.table = [&](const Table &t) { seen.push_back("b:" + t.name); };
    b.graph = [&](const Graph &g) { seen.push_back("b:" + g.name); };
    a.line = [&](const std::string &l) { seen.push_back("a:" + l); };
    b.line = [&](const std::string &l) { seen.push_back("b:" + l); };
    Sinks both = chain_sinks(a, b);
    both.table(inertias());
    both.graph(plot());
    both.line("text");
    // Each call goes to a first, then b.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:Inertias", "b:Inertias", "b:ConfigPlot", "a:text", "b:text"}));
}

// The procedure's listing lines become one block per run of lines of a
// step and BY group, between the tables they came between; the JSON gives
// the block's lines and the HTML shows them as they were printed.
TEST(ReportSinks, ListingLinesBecomeBlocksInPlace)
{
    dmtest::HostFixture fx;
    host::DataLibraries &data = fx.session().data();
    data.set_by_line("g=1");
    data.set_by_values({{"g", "1"}});
    Report r;
    Sinks sinks = report_sinks(r, 2);
    sinks.line("* * Report & <matrix> * *");
    // The form-feed line does not reach the block, which holds only the other two lines.
    sinks.line("\f");
    sinks.line("  Row0   1");
    Table t = inertias();
    t.by = "g=1";
    // The table closes the open block. The table itself is the next item and carries no lines.
    sinks.table(t);
    sinks.line("after the table");
    // Changing the session's BY group starts a new listing block even though no table comes
    // between.
    data.set_by_line("g=2");
    data.set_by_values({{"g", "2"}});
    sinks.line("second group");
    ASSERT_EQ(r.items.size(), 4u);
    const std::vector<std::vector<std::string>> blocks = {
        {"* * Report & <matrix> * *", "  Row0   1"}, {}, {"after the table"}, {"second group"}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.items[k].step, 2);
        EXPECT_EQ(r.items[k].table.lines, blocks[k]);
        // Every block is named Listing, and only the table keeps its own name.
        EXPECT_EQ(r.items[k].table.name, k == 1 ? "Inertias" : "Listing");
    }
    EXPECT_EQ(r.items[0].by, (ByValues{{"g", "1"}}));
    EXPECT_EQ(r.items[3].by, (ByValues{{"g", "2"}}));

    const Json doc = Json::parse(render_json(r));
    ASSERT_TRUE(doc.is_array());
    EXPECT_EQ(doc[0]["name"], "Listing");
    EXPECT_EQ(doc[0]["lines"], Json::array({"* * Report & <matrix> * *", "  Row0   1"}));
    // A listing item has an empty column list, while tables have no "lines" key at all.
    EXPECT_EQ(doc[0]["columns"], Json::array());
    EXPECT_FALSE(doc[1].contains("lines"));
    EXPECT_EQ(doc[3]["by"], Json({{"g", "2"}}));
    const std::string html = render_html(r);
    // The HTML escapes & < > inside the pre block and ends each line with a newline.
    EXPECT_NE(html.find("<pre class=\"listing\">* * Report &amp; &lt;matrix&gt; * *\n  Row0   1\n</pre>"),
              std::string::npos) << html;
}

TEST(ReportHtml, SectionsInOrderSelfContained)
{
    Report r = sample();
    // The program text and start time feed the summary section at the top of the page.
    r.program = "dualmap data=fruit;\n  tables region, fruit;\nrun;\n";
    r.started = "2026-01-02 03:04:05 UTC";
    const std::string html = render_html(r);
    // the answer first (when, the steps, the program, the principal
    // inertias, the first map), then the contents, then each step's tables
    // in delivery order; the first map is not drawn twice
    const char *in_order[] = {"<section class=\"summary\"",
                              "Run started 2026-01-02 03:04:05 UTC. 2 steps, none failed.",
                              "<a href=\"#step-1\">Step 1</a>",
                              "<pre class=\"program\">dualmap data=fruit;",
                              "<h3>Principal inertias</h3>",
                              "Inertia and Chi-Square Decomposition",
                              "class=\"configplot\"",
                              "<nav class=\"toc\"",
                              "<a href=\"#item-2\">Row Coordinates</a> <span class=\"by\">(sex=F age=30 to 55)</span>",
                              "<section class=\"step\" id=\"step-1\">",
                              "Inertia and Chi-Square Decomposition",
                              "NOTE: Only two dimensions can be computed.",
                              "<h3 class=\"by\">sex=F age=30 to 55</h3>",
                              "Row Coordinates",
                              "is shown at the top of the report.",
                              "<section class=\"step\" id=\"step-2\">",
                              "class=\"configplot\"",
                              "class=\"configplot\""};
    // Each string is searched for from just after the previous match. Repeated strings, such as
    // the plot class, must therefore occur that many times, in this order.
    size_t at = 0;
    for (const char *s : in_order) {
        size_t next = html.find(s, at);
        ASSERT_NE(next, std::string::npos) << s;
        at = next + 1;
    }
    EXPECT_EQ(html.find("class=\"configplot\"", at), std::string::npos);   // three plots, no more
    // numbers formatted as in the listing (F8.4), missing blank, escaped labels
    EXPECT_NE(html.find("<td class=\"num\">0.3000</td><td class=\"num\"></td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"num\">-1.2346</td><td class=\"num\">2.0000</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"lab\">a&lt;b &amp; &quot;c&quot;</td>"), std::string::npos);
    // the control column is not shown: its marked row is labelled Total
    EXPECT_EQ(html.find(">Control<"), std::string::npos);
    // The row marked by the control column is labelled Total in place of a label.
    EXPECT_NE(html.find("<td class=\"lab\">Total</td><td class=\"num\">0.5000</td>"), std::string::npos);
    // nothing is fetched: no scripts, sources or style imports, and every
    // link points inside the page
    for (const char *s : {"<link", "<script", "src=", "url(", "@import", "<img", "<iframe"})
        EXPECT_EQ(html.find(s), std::string::npos) << s;
    // Every href found must begin href="#", so it points to an anchor within the page.
    for (size_t k = html.find("href="); k != std::string::npos; k = html.find("href=", k + 1))
        EXPECT_EQ(html.compare(k, 7, "href=\"#"), 0) << html.substr(k, 40);
    // The page ends exactly with </html> and one newline. Those 8 characters are the last of the
    // string.
    EXPECT_EQ(html.rfind("</html>\n"), html.size() - 8);
}

// A run whose second step failed after a warning: the warning and the
// error stand at their step and BY group in the HTML and in the JSON, and
// the failed step is shown failed with its return code.
TEST(ReportMessages, FailedStepAndWarningInHtmlAndJson)
{
    Report r;
    // Step 0 holds log lines from before any step.
    add_log_line(r, 0, "", "ERROR: line 9, column 1: statement outside a step");
    add_table(r, 1, inertias(), {});
    add_log_line(r, 1, "", "NOTE: The DUALMAP step 1 ended with return code 0.");
    add_step_outcome(r, 1, 0, "dualmap data=fruit; tables region, fruit; run;");
    add_log_line(r, 2, "sex=F", "WARNING: 1498 observations dropped: a TABLES variable is");
    // The indented line continues the warning. It is joined to it with one blank, as messages[2]
    // shows.
    add_log_line(r, 2, "sex=F", "    missing.");
    // A line without a level prefix is not taken as a message: it reaches neither the HTML nor the
    // JSON.
    add_log_line(r, 2, "sex=F", "trace lines are not messages");
    add_log_line(r, 2, "sex=M", "ERROR: The matrix store stopped the procedure.");
    // A nonzero return code marks step 2 failed, which the summary counts as 1 failed.
    add_step_outcome(r, 2, 1012, "dualmap data=other; tables a, b; by sex; run;");
    // There are four messages: the two ERRORs, the NOTE and the joined WARNING.
    ASSERT_EQ(r.messages.size(), 4u);
    EXPECT_EQ(r.messages[2].text, "1498 observations dropped: a TABLES variable is missing.");

    const std::string html = render_html(r);
    // The summary row for step 2 is marked failed, links to the step, shows "other" from
    // data=other in the step's text, and gives the code 1012.
    const char *in_order[] = {"2 steps, 1 failed.",
                              "<tr class=\"failed\"><td class=\"lab\"><a href=\"#step-2\">Step 2</a></td>"
                              "<td class=\"lab\">other</td><td class=\"lab\">failed</td><td class=\"num\">1012</td>"
                              "<td class=\"num\">1</td><td class=\"num\">1</td></tr>",
                              "<li class=\"ERROR\">ERROR: line 9, column 1: statement outside a step</li>",
                              "<a href=\"#step-2\">Step 2</a> (failed)",
                              "<section class=\"step\" id=\"step-1\">",
                              "<li class=\"NOTE\">NOTE: The DUALMAP step 1 ended with return code 0.</li>",
                              "<section class=\"step\" id=\"step-2\">\n<h2 class=\"failed\">Step 2</h2>",
                              "<p class=\"failed\">The step failed with return code 1012.</p>",
                              "<h3 class=\"by\">sex=F</h3>",
                              "<li class=\"WARNING\">WARNING: 1498 observations dropped: a TABLES variable is missing.</li>",
                              "<h3 class=\"by\">sex=M</h3>",
                              "<li class=\"ERROR\">ERROR: The matrix store stopped the procedure.</li>"};
    size_t at = 0;
    for (const char *s : in_order) {
        size_t next = html.find(s, at);
        ASSERT_NE(next, std::string::npos) << s;
        at = next + 1;
    }
    EXPECT_EQ(html.find("trace lines"), std::string::npos);

    const Json doc = Json::parse(render_json(r));
    // In the JSON, the level prefix moves to "level" and is cut from "text". Here "by" is the BY
    // line as a string, not an object as in tables.
    const Json expected = Json::parse(R"([
      {"name": "Message", "step": 0, "by": "", "level": "ERROR",
       "text": "line 9, column 1: statement outside a step"},
      {"name": "Message", "step": 1, "by": "", "level": "NOTE",
       "text": "The DUALMAP step 1 ended with return code 0."},
      {"name": "StepEnd", "step": 1, "code": 0, "failed": false},
      {"name": "Message", "step": 2, "by": "sex=F", "level": "WARNING",
       "text": "1498 observations dropped: a TABLES variable is missing."},
      {"name": "Message", "step": 2, "by": "sex=M", "level": "ERROR",
       "text": "The matrix store stopped the procedure."},
      {"name": "StepEnd", "step": 2, "code": 1012, "failed": true}
    ])");
    // There are seven items: the six expected, plus the Inertias table at index 1 between the
    // step-0 error and the step-1 note.
    ASSERT_EQ(doc.size(), 7u);
    EXPECT_EQ(doc[0], expected[0]);
    EXPECT_EQ(doc[1]["name"], "Inertias");
    // The expected items from the second on line up with doc one place later, past the table.
    for (size_t k = 1; k < expected.size(); ++k)
        EXPECT_EQ(doc[k + 1], expected[k]) << k;
}

TEST(ReportFiles, AtomicWriteLeavesNoPartialFile)
{
    const std::string dir = temp_dir();
    std::string error;
    ASSERT_TRUE(write_file_atomically(dir + "/a.txt", "first", &error));
    // Writing again to the same path replaces the content.
    ASSERT_TRUE(write_file_atomically(dir + "/a.txt", "second", &error));
    EXPECT_EQ(file_text(dir + "/a.txt"), "second");
    // a directory that does not exist: nothing written, the cause named
    EXPECT_FALSE(write_file_atomically(dir + "/missing/b.txt", "x", &error));
    // The error text names the path and the system's cause.
    EXPECT_EQ(error, "cannot write " + dir + "/missing/b.txt: No such file or directory");
    // the target is a directory: the rename fails and the temporary file goes
    ASSERT_EQ(system(("mkdir " + dir + "/sub && touch " + dir + "/sub/keep").c_str()), 0);
    EXPECT_FALSE(write_file_atomically(dir + "/sub", "x", &error));
    // After the failed write, the directory holds only what was there before: no temporary file is
    // left behind.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"a.txt", "sub"}));
}

TEST(ReportFiles, PlotFileNames)
{
    Report r = sample();
    std::vector<std::string> names;
    for (const ReportItem &item : r.items) {
        if (item.is_graph)
            names.push_back(plot_file_name(item));
    }
    // Each name is the graph's name, its step and its ordinal among that step's graphs. Step 2's
    // two plots are 2-1 and 2-2.
    EXPECT_EQ(names, (std::vector<std::string>{"ConfigPlot-1-1.svg", "ConfigPlot-2-1.svg", "ConfigPlot-2-2.svg"}));
}

}  // namespace
