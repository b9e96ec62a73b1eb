// Coordinate scalings, supplementary points, dimension messages and best
// dimensions. Scalings are checked through their relations to the
// principal coordinates (DA x sigma = DAD, AD = r x DAD, ...); a
// supplementary row or column equal to an active one must land on it in
// every scaling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "tests/analysis/analysis_support.h"

namespace {

using antest::Dense;
using antest::Options;
using antest::Result;
using antest::Table;

Table smoking_with_copies()
{
    Table t;
    t.rows = 5;
    t.cols = 4;
    t.cells = {4, 2, 3, 2, 4, 3, 7, 4, 25, 10, 12, 4, 18, 24, 33, 13, 10, 6, 7, 2};
    t.nsuprows = 1;  // twice senior employees: same profile as row 2
    t.srows = {50, 20, 24, 8};
    t.nsupcols = 1;  // light smokers again: same profile as column 1
    t.scols = {2, 3, 10, 24, 6};
    return t;
}

int count(const std::string &log, const std::string &what)
{
    int n = 0;
    for (size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1))
        ++n;
    return n;
}

struct Scaling {
    const char *row, *col;
    // factor applied to the principal coordinate F (mass, sigma)
    double (*factor)(double mass, double sigma);
};

const Scaling kScalings[] = {
    {"DAD", "DBD", [](double, double) { return 1.0; }},
    {"DA", "DB", [](double, double s) { return 1.0 / s; }},
    {" AD", " BD", [](double m, double) { return m; }},
    {" A", " B", [](double m, double s) { return m / s; }},
    {"DAD1/2", "DBD1/2", [](double, double s) { return std::sqrt(s) / s; }},
    {"DAID1/2", "DBID1/2", [](double, double s) { return std::sqrt(1 + s) / s; }},
};

class Store : public ::testing::TestWithParam<const char *> {};

TEST_P(Store, ScalingsAndSupplementaryCopies)
{
    Table t = smoking_with_copies();
    Options ref;
    ref.words = GetParam();
    Result base = antest::run(t, ref, 1.0);
    ASSERT_EQ(base.rc5, 0);
    const auto &F = base.m.at("ROWCOOR"), &G = base.m.at("COLCOOR");
    const auto &sv = base.m.at("VALUES").v, &mass = base.m.at("MASSES").v;
    for (const Scaling &sc : kScalings) {
        SCOPED_TRACE(sc.row);
        Options o = ref;
        o.rowcoor = sc.row;
        o.colcoor = sc.col;
        Result r = antest::run(t, o, 1.0);
        ASSERT_EQ(r.rc5, 0);
        const auto &rc = r.m.at("ROWCOOR"), &cc = r.m.at("COLCOOR");
        const auto &src = r.m.at("SROWCOOR"), &scc = r.m.at("SCOLCOOR");
        ASSERT_EQ(src.rows, 1);
        ASSERT_EQ(src.cols, 2);
        for (int k = 0; k < 2; ++k) {
            for (int i = 0; i < 5; ++i)
                EXPECT_NEAR(rc.at(i, k), F.at(i, k) * sc.factor(mass[i], sv[k]), 1e-10);
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(cc.at(j, k), G.at(j, k) * sc.factor(mass[5 + j], sv[k]), 1e-10);
            // the supplementary copies land on their active twins, with the
            // mass of the copy in the AD and A scalings
            // (the row copy has twice the counts, the column copy the same)
            double rm = o.rowcoor[0] == 'D' ? 1.0 : 2.0;
            EXPECT_NEAR(src.at(0, k), rm * rc.at(2, k), 1e-10);
            EXPECT_NEAR(scc.at(0, k), cc.at(1, k), 1e-10);
        }
        // squared cosines and quality of the copies equal those of the twins
        for (int side = 0; side < 2; ++side) {
            const std::string p = side ? "COL" : "ROW";
            int twin = side ? 1 : 2;
            const auto &pat = r.m.at(p + "PATTERN"), &spat = r.m.at(p + "SPATTERN");
            for (int k = 0; k < 2; ++k)
                EXPECT_NEAR(spat.at(0, k), pat.at(twin, k), 1e-10) << p;
            EXPECT_NEAR(r.m.at(p + "SSUMMARYS").v[0], r.m.at(p + "SUMMARYS").at(twin, 0), 1e-10);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Analysis, Store, ::testing::Values("", "zmalimit=2"));

struct MessageCase {
    const char *name;
    Table table;
    bool mca;
    int rc4, rc5;
    const char *text;  // expected once in the log
    long xexitrc;
};

Table square(Dense cells)
{
    Table t;
    t.rows = t.cols = 3;
    t.cells = std::move(cells);
    return t;
}

TEST(Messages, DimensionsAndFailures)
{
    const MessageCase cases[] = {
        {"independent", square({1, 2, 3, 2, 4, 6, 3, 6, 9}), false, 0, 108,
         "No principal inertia is above the SINGULAR= tolerance", 0},
        {"rank one", square({2, 2, 1, 2, 2, 1, 1, 1, 3}), false, 0, 0,
         "Only 1 of the 2 dimensions requested have a nonzero principal inertia; dimensions 2 to 2 "
         "are zero.",
         4},
        {"tied", square({4, 1, 1, 1, 4, 1, 1, 1, 4}), false, 0, 0,
         "Two of the leading principal inertias are equal within SINGULAR=", 4},
        {"burt not symmetric", square({4, 1, 0, 2, 4, 1, 0, 1, 4}), true, 108, -1,
         "A multiple analysis needs a square, symmetric table", 0},
    };
    for (const MessageCase &mc : cases) {
        SCOPED_TRACE(mc.name);
        Options o;
        o.mca = mc.mca;
        o.best = false;
        Result r = antest::run(mc.table, o, 1.0);
        EXPECT_EQ(r.rc4, mc.rc4);
        EXPECT_EQ(r.rc5, mc.rc5);
        EXPECT_EQ(count(r.log, mc.text), 1) << r.log;
        EXPECT_EQ(r.xexitrc, mc.xexitrc);
    }
}

TEST(Messages, RankOneKeepsAZeroSecondDimension)
{
    Options o;
    Result r = antest::run(square({2, 2, 1, 2, 2, 1, 1, 1, 3}), o, 1.0);
    ASSERT_EQ(r.rc5, 0);
    const auto &v = r.m.at("VALUES").v;
    ASSERT_EQ(v.size(), 2u);
    EXPECT_GT(v[0], 0.1);
    EXPECT_EQ(v[1], 0.0);
    // the second dimension's vectors are zero, so are its coordinates
    const auto &rc = r.m.at("ROWCOOR");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rc.at(i, 1), 0.0);
}

// Best dimensions worked independently: each point's largest contribution,
// then per dimension the points in descending contribution until their sum
// reaches MININERTIA=.
Dense expected_best(const antest::Mat &partial, double mininert)
{
    int P = partial.rows, m = partial.cols;
    Dense best(static_cast<size_t>(P) * (m + 1), 0.0);
    for (int i = 0; i < P; ++i) {
        int b = 0;
        for (int k = 1; k < m; ++k)
            if (partial.at(i, k) > partial.at(i, b))
                b = k;
        best[i * (m + 1) + m] = b + 1;
    }
    for (int k = 0; k < m; ++k) {
        std::vector<int> order(P);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return partial.at(a, k) > partial.at(b, k); });
        double sum = 0;
        for (int i : order) {
            best[i * (m + 1) + k] = best[i * (m + 1) + m];
            sum += partial.at(i, k);
            if (sum >= mininert)
                break;
        }
    }
    return best;
}

TEST(Best, MatchesIndependentSelection)
{
    for (double mininert : {0.8, 0.5, 0.99}) {
        SCOPED_TRACE(mininert);
        Options o;
        o.mininert = mininert;
        Result r = antest::run(smoking_with_copies(), o, 1.0);
        ASSERT_EQ(r.rc5, 0);
        for (const std::string p : {"ROW", "COL"}) {
            const auto &best = r.m.at(p + "BEST");
            Dense want = expected_best(r.m.at(p + "PARTIAL"), mininert);
            ASSERT_EQ(best.v.size(), want.size());
            for (size_t k = 0; k < want.size(); ++k)
                EXPECT_EQ(best.v[k], want[k]) << p << " element " << k;
        }
        EXPECT_EQ(count(r.log, "Tied contributions"), 0);
    }
}

TEST(Best, TiesGiveMessages62And63)
{
    // a symmetric table: every point ties between the two equal dimensions
    Options o;
    Result r = antest::run(square({4, 1, 1, 1, 4, 1, 1, 1, 4}), o, 1.0);
    ASSERT_EQ(r.rc5, 0);
    EXPECT_EQ(count(r.log, "best dimensions of some rows are not uniquely"), 1);
    EXPECT_EQ(count(r.log, "best dimensions of some columns are not uniquely"), 1);
    EXPECT_EQ(r.xexitrc, 4);
}

}  // namespace
