// TABLES mode over enough cases to span many blocks of the raw data, the
// level codes and the table assembly: levels of one and two words, dozens of
// levels, missing supplementary values and weights. Every expected level
// order and cell is counted here from the generated rows (levels of letters
// and digits sort as their trimmed texts do, since the padding blank sorts
// below them). Weights are halves, so every sum is exact in any order. Each
// case runs with the store in memory and with every matrix spilled (from CSV
// only: the source of the rows is not what these cases test, and loading
// this many rows into SQLite takes the harness a minute).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/table/table_support.h"

namespace {

using tabletest::Labels;
using tabletest::Outcome;
using tabletest::pad;
using tabletest::Table;

struct Case {
    std::string a, b, c, s;  // s empty: missing
    double w;
};

// More rows than one block of any of the steps holds (blocks hold 65,536
// doubles; a row of the codes holds four), from a fixed generator.
std::vector<Case> make_cases()
{
    const char *b_levels[] = {"b1", "b22", "b4444444444", "b333", "b55555"};
    std::vector<Case> cases;
    unsigned x = 12345;
    for (int i = 0; i < 20000; ++i) {
        auto next = [&x] {
            x = x * 1103515245u + 12345u;
            return (x >> 16) & 0x7fff;
        };
        Case k;
        k.a = "a" + std::to_string(next() % 3);
        k.b = b_levels[next() % 5];
        k.c = "c" + std::to_string(next() % 40);
        unsigned s = next() % 5;
        k.s = s == 4 ? "" : "s" + std::to_string(s);
        k.w = 0.5 * (1 + next() % 4);
        // levels first met late (after the first block of codes), sorting
        // before levels met early
        if (i == 18000)
            k.b = "b0";
        if (i == 19999)
            k.c = "c00";
        cases.push_back(k);
    }
    return cases;
}

std::string csv_of(const std::vector<Case> &cases)
{
    std::string csv = "a,b,c,s,w\n";
    for (const Case &k : cases)
        csv += k.a + "," + k.b + "," + k.c + "," + k.s + "," + std::to_string(k.w) + "\n";
    return csv;
}

// The levels of one variable in order, and each level's position.
struct Levels {
    std::map<std::string, int> at;
    Labels labels(int words = 1) const
    {
        Labels l;
        for (const auto &kv : at)
            l.push_back(pad(kv.first, words));
        return l;
    }
};

Levels levels_of(const std::vector<Case> &cases, std::string Case::*field)
{
    Levels l;
    for (const Case &k : cases)
        if (!(k.*field).empty())
            l.at[k.*field] = 0;
    int pos = 0;
    for (auto &kv : l.at)
        kv.second = pos++;
    return l;
}

Labels join(const Labels &x, const Labels &y)
{
    Labels l = x;
    l.insert(l.end(), y.begin(), y.end());
    return l;
}

class ManyCases : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        cases = make_cases();
        a = levels_of(cases, &Case::a);
        b = levels_of(cases, &Case::b);
        c = levels_of(cases, &Case::c);
        s = levels_of(cases, &Case::s);
    }
    Outcome run(const std::string &statements)
    {
        return tabletest::run(statements, {{"d.csv", csv_of(cases)}}, GetParam());
    }
    std::vector<Case> cases;
    Levels a, b, c, s;
};

// Weighted, the table adds each case's weight; unweighted, it counts (and
// may sum the counts in any order).
TEST_P(ManyCases, BurtTableCountedCellByCell)
{
    for (bool weighted : {true, false}) {
        SCOPED_TRACE(weighted ? "weighted" : "unweighted");
        Outcome r = run(std::string("dualmap data=d mca; tables a b c s; supplementary s;") +
                        (weighted ? " weight w;" : ""));
        ASSERT_EQ(r.groups.size(), 1u) << r.log;
        const auto &g = r.groups[0];
        ASSERT_EQ(g.code, 0) << r.log;
        // active levels stacked a, b, c; s's levels are supplementary columns
        const int nb = static_cast<int>(b.at.size()), nc = static_cast<int>(c.at.size());
        const int oa = 0, ob = static_cast<int>(a.at.size()), oc = ob + nb, n = oc + nc;
        Table burt(n, std::vector<double>(n, 0.0));
        Table sup(n, std::vector<double>(s.at.size(), 0.0));
        double total = 0;
        int left_out = 0;
        for (const Case &k : cases) {
            int pos[3] = {oa + a.at[k.a], ob + b.at[k.b], oc + c.at[k.c]};
            double w = weighted ? k.w : 1.0;
            for (int p : pos)
                for (int q : pos)
                    burt[p][q] += w;
            total += w;
            if (k.s.empty()) {
                left_out++;
                continue;
            }
            for (int p : pos)
                sup[p][s.at[k.s]] += w;
        }
        ASSERT_EQ(nb, 6);
        ASSERT_EQ(nc, 41);
        ASSERT_GT(left_out, 0);
        EXPECT_EQ(g.burtn, total);
        EXPECT_EQ(g.collab, join(join(a.labels(2), b.labels(2)), c.labels(2)));
        EXPECT_EQ(g.rowlab, g.collab);
        EXPECT_EQ(g.scollab, s.labels());
        EXPECT_TRUE(g.contingency == burt) << r.log;
        EXPECT_TRUE(g.scols == sup) << r.log;
        EXPECT_EQ(tabletest::count(r.log, "supplementary variable s: " + std::to_string(left_out) + ";"), 1)
            << r.log;
    }
}

// Without a supplementary variable the unweighted Burt table is counted
// while the levels are coded; weighted, from the codes.
TEST_P(ManyCases, BurtTableOfActiveVariablesCountedCellByCell)
{
    for (bool weighted : {true, false}) {
        SCOPED_TRACE(weighted ? "weighted" : "unweighted");
        Outcome r = run(std::string("dualmap data=d mca; tables a b c;") + (weighted ? " weight w;" : ""));
        ASSERT_EQ(r.groups.size(), 1u) << r.log;
        const auto &g = r.groups[0];
        ASSERT_EQ(g.code, 0) << r.log;
        const int ob = static_cast<int>(a.at.size()), oc = ob + static_cast<int>(b.at.size());
        const int n = oc + static_cast<int>(c.at.size());
        Table burt(n, std::vector<double>(n, 0.0));
        double total = 0;
        for (const Case &k : cases) {
            int pos[3] = {a.at[k.a], ob + b.at[k.b], oc + c.at[k.c]};
            double w = weighted ? k.w : 1.0;
            for (int p : pos)
                for (int q : pos)
                    burt[p][q] += w;
            total += w;
        }
        EXPECT_EQ(g.burtn, total);
        EXPECT_EQ(g.collab, join(join(a.labels(2), b.labels(2)), c.labels(2)));
        EXPECT_EQ(g.rowlab, g.collab);
        EXPECT_TRUE(g.contingency == burt) << r.log;
    }
}

TEST_P(ManyCases, StackedSidesCountedCellByCell)
{
    Outcome r = run("dualmap data=d; tables a s, b c; supplementary s; weight w;");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    const int ob = 0, oc = static_cast<int>(b.at.size()), n = oc + static_cast<int>(c.at.size());
    Table active(a.at.size(), std::vector<double>(n, 0.0));
    Table sup(s.at.size(), std::vector<double>(n, 0.0));
    for (const Case &k : cases) {
        int cols[2] = {ob + b.at[k.b], oc + c.at[k.c]};
        for (int col : cols) {
            active[a.at[k.a]][col] += k.w;
            if (!k.s.empty())
                sup[s.at[k.s]][col] += k.w;
        }
    }
    EXPECT_EQ(g.rowlab, a.labels());
    EXPECT_EQ(g.collab, join(b.labels(2), c.labels(2)));
    EXPECT_EQ(g.srowlab, s.labels());
    EXPECT_TRUE(g.contingency == active) << r.log;
    EXPECT_TRUE(g.srows == sup) << r.log;
}

// Two uncrossed sides without a supplementary variable: the table is
// counted while the levels are coded, levels first met late included.
TEST_P(ManyCases, PairTableCountedCellByCell)
{
    for (bool weighted : {true, false}) {
        SCOPED_TRACE(weighted ? "weighted" : "unweighted");
        Outcome r = run(std::string("dualmap data=d; tables a b, c;") + (weighted ? " weight w;" : ""));
        ASSERT_EQ(r.groups.size(), 1u) << r.log;
        const auto &g = r.groups[0];
        ASSERT_EQ(g.code, 0) << r.log;
        const int ob = static_cast<int>(a.at.size()), n = ob + static_cast<int>(b.at.size());
        Table expected(n, std::vector<double>(c.at.size(), 0.0));
        for (const Case &k : cases) {
            double w = weighted ? k.w : 1.0;
            expected[a.at[k.a]][c.at[k.c]] += w;
            expected[ob + b.at[k.b]][c.at[k.c]] += w;
        }
        EXPECT_EQ(g.rowlab, join(a.labels(2), b.labels(2)));
        EXPECT_EQ(g.collab, c.labels());
        EXPECT_TRUE(g.contingency == expected) << r.log;
    }
}

// More levels than a table counted while coding holds (1000 x 700 cells):
// the table comes from the stored codes instead, with the same counts.
TEST_P(ManyCases, PairTableOfManyLevelsCountedCellByCell)
{
    const int levels_x = 1000, levels_y = 700;
    std::string csv = "x,y\n";
    std::map<std::string, std::map<std::string, double>> cells;
    for (int i = 0; i < 21000; ++i) {
        std::string x = "x" + std::to_string(i % levels_x), y = "y" + std::to_string((3 * i) % levels_y);
        csv += x + "," + y + "\n";
        cells[x][y] += 1;
    }
    std::set<std::string> ys;
    for (const auto &row : cells)
        for (const auto &cell : row.second)
            ys.insert(cell.first);
    ASSERT_EQ(cells.size(), static_cast<size_t>(levels_x));
    ASSERT_EQ(ys.size(), static_cast<size_t>(levels_y));
    Table expected;
    Labels rowlab, collab;
    for (const auto &row : cells) {
        rowlab.push_back(pad(row.first));
        std::vector<double> line;
        for (const std::string &y : ys)
            line.push_back(row.second.count(y) ? row.second.at(y) : 0.0);
        expected.push_back(line);
    }
    for (const std::string &y : ys)
        collab.push_back(pad(y));
    Outcome r = tabletest::run("dualmap data=m dimens=1; tables x, y;", {{"m.csv", csv}}, GetParam());
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.rowlab, rowlab);
    EXPECT_EQ(g.collab, collab);
    EXPECT_TRUE(g.contingency == expected);
}

// More levels than a Burt table counted while reading holds (581): the
// group is read again and the table comes from the stored codes, with the
// same counts.
TEST_P(ManyCases, BurtTableOfManyLevelsCountedCellByCell)
{
    const int levels_x = 300, levels_y = 281;
    std::string csv = "x,y\n";
    std::vector<std::pair<std::string, std::string>> rows;
    std::map<std::string, int> at;
    for (int i = 0; i < 21000; ++i) {
        rows.emplace_back("x" + std::to_string(i % levels_x), "y" + std::to_string((7 * i) % levels_y));
        csv += rows.back().first + "," + rows.back().second + "\n";
        at[rows.back().first] = 0;
        at[rows.back().second] = 0;
    }
    ASSERT_EQ(at.size(), static_cast<size_t>(levels_x + levels_y));
    // x's levels sort before y's: the stacked order is the sorted order
    int pos = 0;
    Labels labels;
    for (auto &kv : at) {
        kv.second = pos++;
        labels.push_back(pad(kv.first));
    }
    Table burt(at.size(), std::vector<double>(at.size(), 0.0));
    for (const auto &row : rows) {
        const int p[2] = {at[row.first], at[row.second]};
        for (int u : p)
            for (int v : p)
                burt[u][v] += 1;
    }
    Outcome r = tabletest::run("dualmap data=m mca dimens=1; tables x y;", {{"m.csv", csv}}, GetParam());
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    EXPECT_EQ(g.burtn, 21000);
    EXPECT_EQ(g.collab, labels);
    EXPECT_TRUE(g.contingency == burt);
}

TEST_P(ManyCases, CrossedSideCountedCellByCell)
{
    // one row per combination of a and c that occurs, in the order of a's
    // then c's text
    Outcome r = run("dualmap data=d cross=row; tables a c, b;");
    ASSERT_EQ(r.groups.size(), 1u) << r.log;
    const auto &g = r.groups[0];
    ASSERT_EQ(g.code, 0) << r.log;
    std::map<std::pair<int, int>, std::vector<double>> combos;
    for (const Case &k : cases) {
        auto &row = combos[{a.at[k.a], c.at[k.c]}];
        row.resize(b.at.size(), 0.0);
        row[b.at[k.b]] += 1;
    }
    std::map<int, std::string> a_text, c_text;
    for (const auto &kv : a.at)
        a_text[kv.second] = kv.first;
    for (const auto &kv : c.at)
        c_text[kv.second] = kv.first;
    Table expected;
    Labels labels;
    for (const auto &kv : combos) {
        expected.push_back(kv.second);
        labels.push_back(pad(a_text[kv.first.first] + " * " + c_text[kv.first.second]));
    }
    ASSERT_EQ(expected.size(), 121u);
    EXPECT_EQ(g.rowlab, labels);
    EXPECT_TRUE(g.contingency == expected) << r.log;
}

INSTANTIATE_TEST_SUITE_P(Store, ManyCases, ::testing::Values("", "zmalimit=2"));

}  // namespace
