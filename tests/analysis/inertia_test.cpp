// The inertia tables as values (Inertias, adjusted inertias, DF), the bar
// chart scale, and the multiple analysis of a Burt table against the
// simple analysis of its indicator table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/analysis/analysis_support.h"

namespace {

using antest::Dense;
using antest::IntTable;
using antest::Options;
using antest::Result;
using antest::Table;

const IntTable *find(const Result &r, int kind)
{
    for (const IntTable &t : r.tables)
        if (t.kind == kind)
            return &t;
    return nullptr;
}

TEST(Bars, ScaleAndLength)
{
    struct {
        double share;
        int scale;
    } cases[] = {{0.25 / 0.35, 14}, {1.0, 20}, {0.01, 1},
                 {0.0, 1}, {0.5, 10}, {0.9, 18}};
    for (const auto &c : cases)
        EXPECT_EQ(dmap_bar_scale(c.share), c.scale) << c.share;
    EXPECT_EQ(dmap_bar_length(0.25 / 0.35, 14), 26);
    EXPECT_EQ(dmap_bar_length(0.5, 10), 25);
}

TEST(Inertias, WorkedExample)
{
    // sigma = (0.5, 0.3, 0.1): I = 0.35; percents 71.43, 25.71, 2.86; scale 14
    Options o;
    Result r = antest::inertia_only({0.5, 0.3, 0.1}, o, 4, 5, 70.0);
    // Sums and the shares of them: their last bits follow the summation order
    // of the BLAS build, so they are checked within 1e-13 (values near 1 to 100).
    EXPECT_NEAR(r.inertia, 0.35, 1e-15);
    const IntTable *t = find(r, DMAP_INTAB_INERTIAS);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows, 3);
    EXPECT_EQ(t->ndims, 3);
    EXPECT_EQ(t->required, 5);
    EXPECT_EQ(t->scale, 14);
    EXPECT_EQ(t->df, 12);
    const double sv[] = {0.5, 0.3, 0.1};
    double cum = 0;
    for (int k = 0; k < 3; ++k) {
        double share = sv[k] * sv[k] / 0.35;
        cum += 100 * share;
        EXPECT_DOUBLE_EQ(t->cells[k][DMAP_IC_VALUE], sv[k]);
        EXPECT_DOUBLE_EQ(t->cells[k][DMAP_IC_INERTIA], sv[k] * sv[k]);
        EXPECT_NEAR(t->cells[k][DMAP_IC_CHISQ], 70.0 * share, 1e-12);
        EXPECT_NEAR(t->cells[k][DMAP_IC_PERCENT], 100 * share, 1e-12);
        EXPECT_NEAR(t->cells[k][DMAP_IC_CUMPERCENT], cum, 1e-12);
        EXPECT_NEAR(r.m.at("PCTINERT").v[k], 100 * share, 1e-12);
    }
    EXPECT_EQ(t->cells[0][DMAP_IC_BAR], 26);
    EXPECT_EQ(t->cells[1][DMAP_IC_BAR], 9);   // 500 x 0.2571 / 14 + 0.5 = 9.68
    EXPECT_EQ(t->cells[2][DMAP_IC_BAR], 1);   // 1.52
    const Dense &tot = t->cells[3];
    EXPECT_TRUE(std::isnan(tot[DMAP_IC_VALUE]));
    EXPECT_NEAR(tot[DMAP_IC_INERTIA], 0.35, 1e-15);
    EXPECT_NEAR(tot[DMAP_IC_CHISQ], 70.0, 1e-13);
    EXPECT_NEAR(tot[DMAP_IC_PERCENT], 100.0, 1e-13);
    EXPECT_TRUE(std::isnan(tot[DMAP_IC_CUMPERCENT]));
    EXPECT_EQ(tot[DMAP_IC_BAR], -1);

    const IntTable *df = find(r, DMAP_INTAB_DF);
    ASSERT_NE(df, nullptr);
    EXPECT_NEAR(df->cells[0][DMAP_IC_INERTIA], 0.35, 1e-15);
    EXPECT_NEAR(df->cells[0][DMAP_IC_CHISQ], 70.0, 1e-13);
    EXPECT_EQ(df->df, 12);
    EXPECT_EQ(find(r, DMAP_INTAB_GREENACRE), nullptr);
}

TEST(Inertias, TinyValueEndsTheRows)
{
    Options o;
    Result r = antest::inertia_only({0.5, 0.3, 1e-10}, o, 4, 5, 70.0);
    const IntTable *t = find(r, DMAP_INTAB_INERTIAS);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows, 2);
    EXPECT_EQ(t->ndims, 3);
}

// Adjusted inertias with Q = 3 variables and J = 7 categories; lambda =
// sigma^2 = 0.6, 0.45, 0.3, 0.2 (1/Q = 1/3: two dimensions adjusted).
TEST(Adjusted, GreenacreAndBenzecri)
{
    Options o;
    o.mca = true;
    o.nexpr1 = 3;
    o.printgreen = o.printbenze = true;
    const Dense lambda = {0.6, 0.45, 0.3, 0.2};
    Dense sv;
    for (double l : lambda)
        sv.push_back(std::sqrt(l));
    Result r = antest::inertia_only(sv, o, 7, 7, 1.0);
    // Benzecri: a_k = (Q/(Q-1) (lambda_k - 1/Q))^2
    const double a1 = std::pow(1.5 * (0.6 - 1.0 / 3), 2), a2 = std::pow(1.5 * (0.45 - 1.0 / 3), 2);
    const double T = a1 + a2;
    // Greenacre: G = Q/(Q-1) (sum lambda^2 - (J-Q)/Q^2)
    const double G = 1.5 * (0.36 + 0.2025 + 0.09 + 0.04 - 4.0 / 9);
    for (int kind : {DMAP_INTAB_GREENACRE, DMAP_INTAB_BENZECRI}) {
        SCOPED_TRACE(kind);
        const IntTable *t = find(r, kind);
        ASSERT_NE(t, nullptr);
        double D = kind == DMAP_INTAB_GREENACRE ? G : T;
        EXPECT_EQ(t->rows, 2);
        EXPECT_EQ(t->required, 4);
        EXPECT_NEAR(t->cells[0][DMAP_IC_ADJINERTIA], a1, 1e-14);
        EXPECT_NEAR(t->cells[1][DMAP_IC_ADJINERTIA], a2, 1e-14);
        EXPECT_NEAR(t->cells[0][DMAP_IC_INERTIA], 0.6, 1e-14);
        EXPECT_NEAR(t->cells[0][DMAP_IC_PERCENT], 100 * a1 / D, 1e-11);
        EXPECT_NEAR(t->cells[1][DMAP_IC_CUMPERCENT], 100 * T / D, 1e-11);
        EXPECT_NEAR(t->cells[2][DMAP_IC_ADJINERTIA], T, 1e-14);
        EXPECT_NEAR(t->cells[2][DMAP_IC_PERCENT], kind == DMAP_INTAB_GREENACRE ? 100 * T / G : 100,
                    1e-11);
        EXPECT_EQ(t->scale, dmap_bar_scale(a1 / T));
    }
    // Q = 3: Greenacre's total exceeds the sum of the adjusted inertias, so the
    // reported share of the kept dimensions stays clearly below 100.
    const IntTable *green = find(r, DMAP_INTAB_GREENACRE);
    ASSERT_NE(green, nullptr);
    EXPECT_LT(green->cells[1][DMAP_IC_CUMPERCENT], 99.0);
}

TEST(Adjusted, NothingAboveOneOverQ)
{
    Options o;
    o.mca = true;
    o.nexpr1 = 3;
    o.printgreen = o.printbenze = true;
    Result r = antest::inertia_only({std::sqrt(0.2), std::sqrt(0.1)}, o, 7, 7, 1.0);
    EXPECT_EQ(find(r, DMAP_INTAB_GREENACRE), nullptr);
    EXPECT_EQ(find(r, DMAP_INTAB_BENZECRI), nullptr);
    EXPECT_NE(find(r, DMAP_INTAB_INERTIAS), nullptr);
    EXPECT_NE(find(r, DMAP_INTAB_DF), nullptr);
}

// Ten cases of three variables with 2, 3 and 2 categories, coded
// disjunctively; the Burt table is Z'Z.
Table indicator()
{
    const int codes[10][3] = {{0, 0, 0}, {0, 1, 1}, {1, 2, 0}, {1, 0, 1}, {0, 2, 1},
                              {1, 1, 0}, {0, 0, 1}, {1, 2, 1}, {0, 1, 0}, {1, 1, 1}};
    const int start[3] = {0, 2, 5};
    Table z;
    z.rows = 10;
    z.cols = 7;
    z.cells.assign(70, 0.0);
    for (int i = 0; i < 10; ++i)
        for (int q = 0; q < 3; ++q)
            z.cells[i * 7 + start[q] + codes[i][q]] = 1;
    return z;
}

class Mca : public ::testing::TestWithParam<const char *> {};

TEST_P(Mca, BurtMatchesIndicatorAnalysis)
{
    Table z = indicator();
    Table burt;
    burt.rows = burt.cols = 7;
    burt.cells.assign(49, 0.0);
    for (int a = 0; a < 7; ++a)
        for (int b = 0; b < 7; ++b)
            for (int i = 0; i < 10; ++i)
                burt.cells[a * 7 + b] += z.cells[i * 7 + a] * z.cells[i * 7 + b];
    Options o;
    o.mca = true;
    o.nexpr1 = 3;
    o.words = GetParam();
    o.printbenze = true;
    Result r = antest::run(burt, o, 1.0);
    ASSERT_EQ(r.rc4, 0);
    ASSERT_EQ(r.rc5, 0) << r.log;
    // total inertia of the indicator coding: (J - Q) / Q
    EXPECT_NEAR(r.inertia, 4.0 / 3, 1e-12);
    // sigma^2 are the principal inertias of the indicator table
    antest::Svd s = antest::oracle(z);
    const auto &v = r.m.at("VALUES").v;
    ASSERT_EQ(v.size(), 4u);  // J - Q nontrivial dimensions
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(v[k] * v[k], s.sigma[k] * s.sigma[k], 1e-10 * s.sigma[0]) << k;
    // category coordinates (principal) equal those of the indicator's columns
    const auto &cc = r.m.at("COLCOOR");
    for (int k = 0; k < 2; ++k) {
        double dot = 0;
        for (int j = 0; j < 7; ++j)
            dot += cc.at(j, k) * s.v[j * 7 + k];
        double sign = dot < 0 ? -1 : 1;
        for (int j = 0; j < 7; ++j)
            EXPECT_NEAR(cc.at(j, k), sign * s.v[j * 7 + k] * s.sigma[k] / std::sqrt(s.c[j]),
                        1e-10);
    }
    // Benzecri percents add up to 100 over the adjusted rows
    ASSERT_GT(v[0] * v[0], 1.0 / 3);  // so at least one dimension is adjusted
    const IntTable *b = find(r, DMAP_INTAB_BENZECRI);
    ASSERT_NE(b, nullptr);
    double sum = 0;
    for (int k = 0; k < b->rows; ++k)
        sum += b->cells[k][DMAP_IC_PERCENT];
    EXPECT_NEAR(sum, 100.0, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Store, Mca, ::testing::Values("", "zmalimit=2"));

}  // namespace
