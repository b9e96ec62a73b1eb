// The listing writer: pages, group headings, notes and graph mentions, on
// hand-built model objects and on requests sent to the output manager.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/output/display_text.h"
#include "host/output/text_listing.h"
#include "module/com.h"
#include "module/host_abi.h"
#include "tests/output/output_support.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

namespace {

using host::output::Cell;
using host::output::Column;
using host::output::Graph;
using host::output::ListingWriter;
using host::output::Table;

// A table "T<rows>" of one label column and one integer column.
Table numbered(const std::string &title, int rows, const std::string &by = "")
{
    Table t;
    t.name = "T";
    t.title = title;
    t.by = by;
    Column label;
    label.is_label = true;
    Column n;
    n.header = "N";
    n.format.kind = host::output::NumberFormat::Kind::Integer;
    n.format.width = 1;
    t.columns = {label, n};
    for (int i = 1; i <= rows; ++i) {
        Cell l;
        l.is_text = true;
        l.text = "r" + std::to_string(i);
        Cell v;
        v.number = i;
        t.rows.push_back({l, v});
    }
    return t;
}

std::vector<std::string> pages(const std::string &text)
{
    std::vector<std::string> out(1);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "\f")
            out.emplace_back();
        else
            out.back() += line + "\n";
    }
    return out;
}

size_t lines(const std::string &page)
{
    size_t n = 0;
    for (char c : page)
        n += c == '\n';
    return n;
}

TEST(Pages, TableCrossingAPageRepeatsTitleByLineAndHeadings)
{
    ListingWriter w(80, 15);
    std::string text = w.table(numbered("First", 5));
    // title, blank, heading, 5 rows, blank: 9 lines on page 1; 6 left
    text += w.table(numbered("Second", 12, "g=1"));
    std::vector<std::string> p = pages(text);
    ASSERT_EQ(p.size(), 2u) << text;
    for (const std::string &page : p)
        EXPECT_LE(lines(page), 15u) << page;
    // the second table starts on page 1 (title, BY, blank, heading and a
    // first row need 5 of the 6 lines): r1 and r2 on page 1, the rest after
    // the break with the title, BY line, blank line and heading repeated
    EXPECT_NE(p[0].find("Second\ng=1\n\n      N\nr1    1\nr2    2\n"), std::string::npos) << p[0];
    EXPECT_EQ(lines(p[0]), 15u);
    EXPECT_EQ(p[1].rfind("Second\ng=1\n\n      N\nr3    3\n", 0), 0u) << p[1];
    EXPECT_NE(p[1].find("r12  12\n"), std::string::npos) << p[1];
    EXPECT_EQ(w.lines_on_page(), static_cast<int>(lines(p[1])));
}

TEST(Pages, TableThatCannotStartOnThePageMovesWhole)
{
    ListingWriter w(80, 15);
    std::string text = w.table(numbered("First", 9));  // 2 + 1 + 9 + 1 = 13 lines
    text += w.table(numbered("Second", 1));            // needs 4 lines, 2 left
    std::vector<std::string> p = pages(text);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1], "Second\n\n    N\nr1  1\n\n");
    // no pages at all with pagesize 0
    ListingWriter endless(80, 0);
    std::string all;
    for (int k = 0; k < 5; ++k)
        all += endless.table(numbered("T", 9));
    EXPECT_EQ(all.find('\f'), std::string::npos);
}

// The procedure's own lines share the pages with the tables: a table after
// them sees the page they filled, a full page moves the next line on, and
// a form feed starts a page only when the page has a line.
TEST(Pages, ProcedureLinesShareThePages)
{
    ListingWriter w(80, 15);
    std::string text = w.line("\f");                  // nothing on the page yet
    EXPECT_EQ(text, "");
    for (int k = 1; k <= 12; ++k)
        text += w.line("line " + std::to_string(k));
    text += w.table(numbered("Next", 1));               // needs 4 lines, 3 left
    std::vector<std::string> p = pages(text);
    ASSERT_EQ(p.size(), 2u) << text;
    EXPECT_EQ(lines(p[0]), 12u);
    EXPECT_EQ(p[1], "Next\n\n    N\nr1  1\n\n");
    EXPECT_EQ(w.line("\f"), "\f\n");
    EXPECT_EQ(w.line("after"), "after\n");
    for (int k = 2; k <= 15; ++k)
        w.line("filler");
    EXPECT_EQ(w.line("sixteenth"), "\f\nsixteenth\n");
    EXPECT_EQ(w.lines_on_page(), 1);
}

TEST(Listing, GroupHeadingOnceAndNotForWrappedTables)
{
    ListingWriter w(80, 0);
    Table a = numbered("Row Coordinates", 1), b = numbered("Squared Cosines", 1);
    a.name = "RowCoors";
    b.name = "RowSqCos";
    a.group = b.group = "Rows";
    a.group_title = b.group_title = "Row Points";
    a.group_id = b.group_id = 3;
    Table wrapped = numbered("Contingency Table", 1);
    wrapped.name = "Observed";
    wrapped.group = "Observed";
    wrapped.group_title = "Contingency Table";
    wrapped.group_id = 2;
    std::string text = w.table(wrapped);
    text += w.table(a);
    text += w.table(b);
    EXPECT_EQ(text,
              "Contingency Table\n\n    N\nr1  1\n\n"
              "Row Points\n\n"
              "Row Coordinates\n\n    N\nr1  1\n\n"
              "Squared Cosines\n\n    N\nr1  1\n\n");
    Graph g;
    g.name = "ConfigPlot";
    g.group = "Configuration";
    g.group_title = "Configuration Plot";
    g.group_id = 4;
    g.x = 1;
    g.y = 2;
    g.subtitle = "Dimension 2 versus Dimension 1";
    // without a graphic output the listing does not mention the plot
    EXPECT_EQ(w.graph(g, ""), "");
    // the line naming the plot stands right under the group's heading
    EXPECT_EQ(w.graph(g, "the HTML report r.html"), "Configuration Plot\n"
                          "Configuration plot: Dimension 2 versus Dimension 1, in the HTML report r.html\n\n");
    g.x = 1;
    g.y = 3;
    g.subtitle.clear();
    EXPECT_EQ(w.graph(g, "plots/ConfigPlot-1-2.svg"), "Configuration plot: Dim3 versus Dim1, in plots/ConfigPlot-1-2.svg\n\n");
}

TEST(Listing, MissingCellsBlankAndTextColumnsLeftAligned)
{
    Table t;
    t.title = "T";
    Column v, bar, control;
    v.header = "Value";
    v.format.kind = host::output::NumberFormat::Kind::Fixed;
    v.format.width = 8;
    v.format.decimals = 2;
    bar.header = "Bar";
    bar.is_text = true;
    control.is_control = true;
    t.columns = {v, bar, control};
    auto row = [](double x, bool missing, const std::string &b, const std::string &c) {
        Cell n, s, k;
        n.number = x;
        n.missing = missing;
        s.is_text = k.is_text = true;
        s.text = b;
        k.text = c;
        return std::vector<Cell>{n, s, k};
    };
    t.rows = {row(1.5, false, "***", ""), row(0, true, "*", ""), row(2.25, false, "", "1")};
    EXPECT_EQ(host::output::render_text(t, 80),
              "T\n\n"
              "       Value  Bar\n"
              "        1.50  ***\n"
              "              *\n"
              "Total   2.25\n\n");
}

// Asks the output manager for the note of message 271-1 (the eigen
// solver's note) as the module does; returns the request's status.
int request_eigen_note()
{
    host_param p[4]{};  // the last stays zero: it ends the list
    p[0].tag = HOST_TAG_NAME;
    p[0].type = HOST_PTYPE_TEXTOBJ;
    p[0].v.p = host_text_object("EigenNote", 9);
    p[1].tag = HOST_TAG_TEXT;
    p[1].type = HOST_PTYPE_TEXTOBJ;
    p[1].v.p = host_catalog_title(271, 1);
    p[2].tag = HOST_TAG_SWITCH_B;
    p[2].type = HOST_PTYPE_INT;
    p[2].v.i = 1;
    return host_object_request(dmap_com()->outmgr, HOST_REQ_NOTE, 0, p);
}

// A matrix printed after tables plans its page by the lines the tables
// left: 12 lines of notes leave 8 of PAGESIZE=20, too few for the title,
// heading and 10 rows of the matrix, so it starts a page and is printed
// whole there (a listing that broke the page by itself would leave rows
// without their title and heading).
TEST(Pages, PrintedMatrixPlansByTheTablesOnThePage)
{
    outtest::OutputHost h({{"PAGESIZE", "20"}, {"LINESIZE", "80"}});
    h.run([] {
        for (int k = 0; k < 6; ++k)         // six notes of two lines each
            EXPECT_EQ(request_eigen_note(), 0);
        std::vector<double> v(10 * 2);
        for (size_t k = 0; k < v.size(); ++k)
            v[k] = static_cast<double>(k);
        outtest::make(12, 10, 2, v);
        zmaname(12, "SHORT", 0, 0, 0, 0);
        zmapmat(12, "one page");
    });
    const std::string text = h.text();
    const std::vector<std::string> p = pages(text);
    ASSERT_EQ(p.size(), 2u) << text;
    EXPECT_EQ(p[0].find("Row"), std::string::npos) << text;
    EXPECT_EQ(lines(p[0]), 12u) << text;
    EXPECT_LE(lines(p[1]), 20u) << text;
    const size_t title = p[1].find("Matrix number 12(r): one page");
    const size_t heading = p[1].find("SHORT");
    ASSERT_NE(title, std::string::npos) << text;
    EXPECT_LT(title, heading);
    EXPECT_LT(heading, p[1].find("Row0 "));
    EXPECT_NE(p[1].find("Row9 "), std::string::npos) << text;
}

TEST(Notes, EigenNoteRequestBecomesANoteLine)
{
    outtest::OutputHost h;
    h.run([] { EXPECT_EQ(request_eigen_note(), 0); });
    ASSERT_EQ(h.tables().size(), 1u);
    const Table &t = h.tables()[0];
    EXPECT_EQ(t.name, "EigenNote");
    EXPECT_TRUE(t.columns.empty());
    ASSERT_EQ(t.notes.size(), 1u);
    EXPECT_EQ(h.text(), "NOTE: " + t.notes[0] + "\n\n");
    EXPECT_NE(t.notes[0].find("bisection"), std::string::npos) << t.notes[0];
}

}  // namespace

// A general-format column of fractions is shown with one number of
// decimals, so its decimal points line up; a whole-number column stays whole.
TEST(Listing, GeneralColumnsShareTheirDecimals)
{
    using host::output::Cell;
    using host::output::NumberFormat;
    using host::output::Table;
    struct Case {
        const char *name;
        std::vector<double> values;
        std::vector<std::string> texts;
    } cases[] = {
        {"fractions", {0.9618540167, 0.2458100559, 0.25}, {"0.96185", "0.24581", "0.25000"}},
        {"whole numbers", {0, 2, 1}, {"0", "2", "1"}},
        // common decimals would print the small value as zero: it alone is
        // scientific, the others keep the column's decimals
        {"tiny value", {0.5, 1e-9}, {"0.50000", "1.00E-09"}},
        // a quality of exactly 1 beside fractions keeps the decimals too
        {"whole beside fractions", {1, 0.05886, 1e-7}, {"1.00000", "0.05886", "1.00E-07"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        t.columns.resize(1);
        for (double v : c.values) {
            Cell cell;
            cell.number = v;
            t.rows.push_back({cell});
        }
        NumberFormat f;   // general, width 8
        const int code = host::output::column_code(t, 0, f);
        std::vector<std::string> got;
        for (double v : c.values) {
            std::string s = host::output::format_cell(v, f, code);
            got.push_back(s.substr(s.find_first_not_of(' ')));
        }
        EXPECT_EQ(got, c.texts);
    }
}

namespace {

using host::output::display_width;
using host::output::render_text;
using host::output::visible_text;

// Widths worked out from the characters: é and ü are one column each
// whether precomposed or built with a combining accent, CJK ideographs and
// fullwidth forms two, a malformed byte one.
TEST(DisplayText, WidthCountsColumnsNotBytes)
{
    const struct {
        const char *text;
        size_t width;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"Z\xC3\xBCrich", 6},           // Zürich, ü precomposed (2 bytes)
        {"Zu\xCC\x88rich", 6},          // Zürich, u + combining diaeresis
        {"\xE6\x9D\xB1\xE4\xBA\xAC", 4}, // 東京
        {"\xEF\xBC\xA1", 2},            // fullwidth A
        {"a\xFF" "b", 3},               // a malformed byte in the middle
    };
    for (const auto &c : cases)
        EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(DisplayText, ControlCharactersBecomeVisibleEscapes)
{
    EXPECT_EQ(visible_text("two\nlines"), "two\\nlines");
    EXPECT_EQ(visible_text("a\tb\rc"), "a\\tb\\rc");
    EXPECT_EQ(visible_text(std::string("x\x01y\x7F", 4)), "x\\x01y\\x7F");
    EXPECT_EQ(visible_text("\xC2\x85"), "\\u0085");   // NEL, a C1 control
    EXPECT_EQ(visible_text("caf\xC3\xA9"), "caf\xC3\xA9");
}

// Every line of a table with accented, CJK and control-character labels
// puts its number in the same display columns.
TEST(Listing, Utf8LabelsAlignByDisplayWidth)
{
    Table t = numbered("T", 5);
    const char *const labels[] = {"plain", "Z\xC3\xBCrich", "\xE6\x9D\xB1\xE4\xBA\xAC", "two\nlines",
                                  "Zu\xCC\x88rich"};
    for (size_t r = 0; r < 5; ++r) {
        t.rows[r][0].text = labels[r];
        t.rows[r][1].number = 10000;   // five digits: the column is wider than its heading
    }
    std::istringstream in(render_text(t, 80));
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(in, line)) {
        if (line.size() >= 5 && line.compare(line.size() - 5, 5, "10000") == 0)
            rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 5u);
    // the widest label is "two\nlines" shown as 10 columns, then 2 blanks
    for (const std::string &r : rows)
        EXPECT_EQ(display_width(r), 10 + 2 + 5) << r;
    EXPECT_NE(rows[3].find("two\\nlines"), std::string::npos);
}

}  // namespace
