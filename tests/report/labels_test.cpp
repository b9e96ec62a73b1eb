// What a reader sees of a category, end to end through the command: the
// matrix tables of a multiple analysis and of a stacked side name each
// level's variable (A:1) in the listing, the HTML report and the JSON, a
// side of one variable keeps the plain level, the data sets keep theirs,
// and each map's legend names the variables of its classes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/report/run_support.h"
#include "tests/support/module_harness.h"

namespace {

using Json = nlohmann::json;
using Names = std::vector<std::string>;

// A small survey shaped like ca's wg93: two questions A and B answered on
// the same scale 1..3, and sex; every level appears.
struct Answer {
    int a, b, sex;
};
const Answer kSurvey[] = {{1, 1, 1}, {1, 2, 1}, {2, 1, 2}, {2, 3, 2}, {3, 3, 1}, {3, 2, 2},
                          {1, 3, 2}, {2, 2, 1}, {3, 1, 1}, {1, 1, 2}, {2, 2, 2}, {3, 3, 2}};

std::string survey_dir()
{
    const std::string dir = dmtest::test_settings().work_dir;
    std::ofstream csv(dir + "/w.csv", std::ios::binary);
    csv << "A,B,sex\n";
    for (const Answer &r : kSurvey)
        csv << r.a << ',' << r.b << ',' << r.sex << '\n';
    return dir;
}

// The survey's value of variable name ("A", "B" or "sex") in answer r.
int value_of(const Answer &r, const std::string &name)
{
    return name == "A" ? r.a : name == "B" ? r.b : r.sex;
}

// Answers whose variable:level labels row and column both hold, counted
// from the survey itself: the cell a Burt table must show under them.
double co_count(const std::string &row, const std::string &col)
{
    auto split = [](const std::string &label) {
        const size_t colon = label.find(':');
        return std::make_pair(label.substr(0, colon), std::stoi(label.substr(colon + 1)));
    };
    const auto [rv, rl] = split(row);
    const auto [cv, cl] = split(col);
    double n = 0;
    for (const Answer &r : kSurvey)
        n += value_of(r, rv) == rl && value_of(r, cv) == cl;
    return n;
}

const Json *table(const Json &doc, const std::string &name, int step)
{
    for (const Json &item : doc) {
        if (item.value("name", "") == name && item.value("step", 0) == step && item.contains("rows"))
            return &item;
    }
    return nullptr;
}

Names column_names(const Json &t)
{
    Names out;
    for (const Json &c : t["columns"])
        out.push_back(c);
    return out;
}

Names row_labels(const Json &t)
{
    Names out;
    for (const Json &r : t["rows"])
        out.push_back(r[0]);
    return out;
}

// The header cells and the row labels of the HTML table titled title.
std::pair<Names, Names> html_labels(const std::string &html, const std::string &title)
{
    std::pair<Names, Names> out;
    size_t at = html.find("<p class=\"title\">" + title + "</p>");
    if (at == std::string::npos)
        return out;
    const size_t end = html.find("</table>", at);
    auto collect = [&](const std::string &open, const std::string &close, Names &into) {
        for (size_t k = html.find(open, at); k < end; k = html.find(open, k + 1)) {
            const size_t from = k + open.size();
            into.push_back(html.substr(from, html.find(close, from) - from));
        }
    };
    collect("<th>", "</th>", out.first);
    collect("<td class=\"lab\">", "</td>", out.second);
    return out;
}

// The heading's words and each row's first word of the listing's table
// titled title (the first after position from).
std::pair<Names, Names> listing_labels(const std::string &listing, const std::string &title, size_t from = 0)
{
    std::pair<Names, Names> out;
    size_t at = listing.find(title + "\n\n", from);
    if (at == std::string::npos)
        return out;
    std::istringstream in(listing.substr(at + title.size() + 2));
    std::string line;
    std::getline(in, line);
    std::istringstream heading(line);
    for (std::string word; heading >> word;)
        out.first.push_back(word);
    // the table ends at the first line without a word
    std::string word;
    while (std::getline(in, line) && std::istringstream(line) >> word)
        out.second.push_back(word);
    return out;
}

const Names kCategories = {"A:1", "A:2", "A:3", "B:1", "B:2", "B:3"};
const Names kSex = {"sex:1", "sex:2"};

Names with(Names names, const std::string &more)
{
    names.push_back(more);
    return names;
}

TEST(VariableLabels, MatrixTablesNameTheVariableOfEachLevel)
{
    const std::string dir = survey_dir();
    std::ofstream(dir + "/m.dm")
        << "dualmap data=w mca observed expected deviation cellchi2 cp outf=freqs;\n"
           "  tables A B sex; supplementary sex; run;\n"
           "dualmap data=w observed expected cellchi2 rp; tables A B, sex; run;\n";
    rtest::Run r = rtest::dualmap(dir, "m.dm --listing l.txt --html r.html --json r.json");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    const Json doc = Json::parse(dmtest::file_text(dir + "/r.json"));
    const std::string listing = dmtest::file_text(dir + "/l.txt");
    const std::string html = dmtest::file_text(dir + "/r.html");

    // The multiple analysis: categories on both sides of every matrix table,
    // supplementary sex named too; a margin's Sum stays as it is.
    const struct {
        const char *name, *title;
        Names columns, rows;
    } tables[] = {
        {"Burt", "Burt Table", kCategories, kCategories},
        {"SupCols", "Supplementary Columns", kSex, kCategories},
        {"Expected", "Expected Values", kCategories, kCategories},
        {"Deviations", "Observed Minus Expected Values", kCategories, kCategories},
        {"CellChiSq", "Contributions to the Total Chi-Square", with(kCategories, "Sum"), with(kCategories, "Sum")},
        {"ColProfiles", "Column Profiles", kCategories, kCategories},
        {"SupColProfiles", "Supplementary Column Profiles", kSex, kCategories},
    };
    for (const auto &t : tables) {
        SCOPED_TRACE(t.name);
        const Json *j = table(doc, t.name, 1);
        ASSERT_NE(j, nullptr);
        Names all{"Label"};
        all.insert(all.end(), t.columns.begin(), t.columns.end());
        EXPECT_EQ(column_names(*j), all);
        EXPECT_EQ(row_labels(*j), t.rows);
        const auto [heads, rows] = html_labels(html, t.title);
        EXPECT_EQ(heads, t.columns);
        EXPECT_EQ(rows, t.rows);
        const auto [words, firsts] = listing_labels(listing, t.title);
        EXPECT_EQ(words, t.columns);
        EXPECT_EQ(firsts, t.rows);
    }

    // each label leads to its own variable's level: the Burt table's cells,
    // and those of the supplementary columns, are the survey's co-counts
    for (const char *name : {"Burt", "SupCols"}) {
        const Json &j = *table(doc, name, 1);
        const Names cols = column_names(j);
        for (const Json &row : j["rows"])
            for (size_t c = 1; c < cols.size(); ++c)
                EXPECT_EQ(row[c].get<double>(), co_count(row[0], cols[c])) << name << " " << row[0] << " " << cols[c];
    }

    // the OUTF= data set keeps its plain levels (SOURCE adds the variables)
    const std::string freqs = dmtest::file_text(dir + "/freqs.csv");
    ASSERT_FALSE(freqs.empty()) << dmtest::files_in(dir).size();
    EXPECT_EQ(freqs.find("A:1"), std::string::npos);

    // Stacked rows over one column variable: the rows are named, the single
    // column side keeps its plain levels, in all three outputs.
    const struct {
        const char *name, *title;
        Names columns, rows;
    } stacked[] = {
        {"Observed", "Contingency Table", {"1", "2", "Sum"}, with(kCategories, "Sum")},
        {"Expected", "Expected Values", {"1", "2"}, kCategories},
        {"CellChiSq", "Contributions to the Total Chi-Square", {"1", "2", "Sum"}, with(kCategories, "Sum")},
        {"RowProfiles", "Row Profiles", {"1", "2"}, kCategories},
    };
    const size_t step2 = listing.find("Contingency Table\n\n");
    ASSERT_NE(step2, std::string::npos);
    const size_t html_step2 = html.find("id=\"step-2\"");
    ASSERT_NE(html_step2, std::string::npos);
    for (const auto &t : stacked) {
        SCOPED_TRACE(std::string("stacked ") + t.name);
        const Json *j = table(doc, t.name, 2);
        ASSERT_NE(j, nullptr);
        Names all{"Label"};
        all.insert(all.end(), t.columns.begin(), t.columns.end());
        EXPECT_EQ(column_names(*j), all);
        EXPECT_EQ(row_labels(*j), t.rows);
        const auto [heads, rows] = html_labels(html.substr(html_step2), t.title);
        EXPECT_EQ(heads, t.columns);
        EXPECT_EQ(rows, t.rows);
        const auto [words, firsts] = listing_labels(listing, t.title, step2);
        EXPECT_EQ(words, t.columns);
        EXPECT_EQ(firsts, t.rows);
    }
}

// The legend texts of every map of the page, map by map.
std::vector<Names> legends(const std::string &html)
{
    std::vector<Names> out;
    const std::string open = "class=\"legend-text\"";
    for (size_t g = html.find("<g class=\"legend\">"); g != std::string::npos;
         g = html.find("<g class=\"legend\">", g + 1)) {
        Names texts;
        const size_t end = html.find("</g>\n</g>", g);
        for (size_t k = html.find(open, g); k < end; k = html.find(open, k + 1)) {
            const size_t from = html.find('>', k) + 1;
            texts.push_back(html.substr(from, html.find("</text>", from) - from));
        }
        out.push_back(texts);
    }
    return out;
}

// Each class of a map is named by the variables of its points: one variable
// a side, stacked and crossed sides, and a multiple analysis's active and
// supplementary categories.
TEST(VariableLabels, MapLegendsNameTheVariables)
{
    const std::string dir = survey_dir();
    std::ofstream(dir + "/m.dm") << "dualmap data=w; tables A, sex; run;\n"
                                    "dualmap data=w; tables A B, sex; run;\n"
                                    "dualmap data=w cross=row dimens=1; tables A B, sex; run;\n"
                                    "dualmap data=w mca; tables A B sex; supplementary sex; run;\n";
    rtest::Run r = rtest::dualmap(dir, "m.dm --html r.html");
    ASSERT_EQ(r.status, 0) << r.out << r.log;
    const std::vector<Names> expected = {
        {"Rows: A", "Columns: sex"},
        {"Rows: A, B", "Columns: sex"},
        {"Rows: A \xC3\x97 B", "Columns: sex"},
        {"Active: A, B", "Supplementary: sex"},
    };
    EXPECT_EQ(legends(dmtest::file_text(dir + "/r.html")), expected);
}

}  // namespace
