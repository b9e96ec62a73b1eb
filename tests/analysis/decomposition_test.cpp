// The decomposition, coordinates and point statistics checked against an
// independent route: the standardized residual matrix formed here and its
// SVD by LAPACK's dgesvd. Every case runs with the store in memory and with
// the store limited so that matrices spill to the utility data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/analysis/analysis_support.h"

namespace {

using antest::Dense;
using antest::Options;
using antest::Result;
using antest::Svd;
using antest::Table;

// Greenacre's smoking data: five staff groups (senior and junior managers,
// senior and junior employees, secretaries) by smoking (none, light,
// medium, heavy); Greenacre, Theory and Applications of Correspondence
// Analysis (1984), and the R package ca's data set "smoke".
Table smoking()
{
    Table t;
    t.rows = 5;
    t.cols = 4;
    t.cells = {4, 2, 3, 2, 4, 3, 7, 4, 25, 10, 12, 4, 18, 24, 33, 13, 10, 6, 7, 2};
    return t;
}

Table make(int rows, int cols, Dense cells)
{
    Table t;
    t.rows = rows;
    t.cols = cols;
    t.cells = std::move(cells);
    return t;
}

struct Case {
    const char *name;
    Table table;
    int ndimens;
};

std::vector<Case> cases()
{
    return {
        {"smoking", smoking(), 2},
        {"smoking_3dims", smoking(), 3},
        {"wide_3x5", make(3, 5, {10, 3, 7, 1, 5, 2, 8, 4, 9, 1, 6, 1, 3, 2, 12}), 2},
        {"tall_6x4", make(6, 4, {5, 1, 0, 2, 3, 7, 1, 1, 0, 2, 9, 3, 4, 4, 4, 1, 1, 0, 2, 8,
                                 6, 3, 2, 2}), 3},
        {"square_4x4", make(4, 4, {20, 5, 3, 1, 4, 18, 6, 2, 2, 5, 15, 7, 1, 3, 6, 22}), 2},
    };
}

const char *const kWords[] = {"", "zmalimit=2"};

// |a - b| within 1e-10 of scale (the size of the quantity compared).
void expect_close(double a, double b, double scale, const std::string &what)
{
    EXPECT_LE(std::fabs(a - b), 1e-10 * std::max(scale, 1e-300)) << what << ": " << a << " vs " << b;
}

double max_abs(const Dense &v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

class Oracle : public ::testing::TestWithParam<const char *> {};

TEST_P(Oracle, MatchesLapackAndIdentities)
{
    for (const Case &cs : cases()) {
        SCOPED_TRACE(cs.name);
        Options o;
        o.ndimens = cs.ndimens;
        o.words = GetParam();
        Svd s = antest::oracle(cs.table);
        Result r = antest::run(cs.table, o, s.chisq);
        ASSERT_EQ(r.rc4, 0);
        ASSERT_EQ(r.rc5, 0) << r.log;
        const int R = cs.table.rows, C = cs.table.cols, K = std::min(R, C), m = cs.ndimens;
        const int d = K - 1;  // nontrivial dimensions, all nonzero here

        // singular values and total inertia; chi-square = n x inertia
        const auto &vals = r.m.at("VALUES");
        ASSERT_EQ(vals.rows * vals.cols, d);
        double total = 0;
        for (int k = 0; k < d; ++k) {
            expect_close(vals.v[k], s.sigma[k], s.sigma[0], "sigma");
            total += s.sigma[k] * s.sigma[k];
        }
        EXPECT_LT(s.sigma[d], 1e-7);  // the trivial dimension
        expect_close(r.inertia, total, total, "inertia");
        expect_close(s.n * r.inertia, s.chisq, s.chisq, "chisq = n I");

        // masses
        const auto &masses = r.m.at("MASSES");
        for (int i = 0; i < R; ++i)
            expect_close(masses.v[i], s.r[i], 1, "row mass");
        for (int j = 0; j < C; ++j)
            expect_close(masses.v[R + j], s.c[j], 1, "column mass");

        // principal coordinates, with one sign per dimension shared by both sides
        const auto &rc = r.m.at("ROWCOOR");
        const auto &cc = r.m.at("COLCOOR");
        ASSERT_EQ(rc.rows, R);
        ASSERT_EQ(rc.cols, m);
        ASSERT_EQ(cc.rows, C);
        for (int k = 0; k < m; ++k) {
            double dot = 0;
            for (int i = 0; i < R; ++i)
                dot += rc.at(i, k) * s.u[i * K + k];
            double sign = dot < 0 ? -1 : 1;
            Dense fr, fc;
            for (int i = 0; i < R; ++i)
                fr.push_back(sign * s.u[i * K + k] * s.sigma[k] / std::sqrt(s.r[i]));
            for (int j = 0; j < C; ++j)
                fc.push_back(sign * s.v[j * K + k] * s.sigma[k] / std::sqrt(s.c[j]));
            double scale = std::max(max_abs(fr), max_abs(fc));
            for (int i = 0; i < R; ++i)
                expect_close(rc.at(i, k), fr[i], scale, "row coordinate");
            for (int j = 0; j < C; ++j)
                expect_close(cc.at(j, k), fc[j], scale, "column coordinate");
        }

        // statistics of both sides
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side ? "columns" : "rows");
            const int P = side ? C : R;
            const Dense &vec = side ? s.v : s.u;
            const Dense &mass = side ? s.c : s.r;
            const auto &partial = r.m.at(side ? "COLPARTIAL" : "ROWPARTIAL");
            const auto &pattern = r.m.at(side ? "COLPATTERN" : "ROWPATTERN");
            const auto &summ = r.m.at(side ? "COLSUMMARYS" : "ROWSUMMARYS");
            ASSERT_EQ(partial.rows, P);
            ASSERT_EQ(summ.cols, 3);
            double inertia_sum = 0;
            for (int k = 0; k < m; ++k) {
                double contr_sum = 0;
                for (int p = 0; p < P; ++p) {
                    expect_close(partial.at(p, k), vec[p * K + k] * vec[p * K + k], 1, "contr");
                    contr_sum += partial.at(p, k);
                }
                expect_close(contr_sum, 1.0, 1, "contributions sum to 1");
            }
            for (int p = 0; p < P; ++p) {
                double dist2 = 0, quality = 0, cos_sum = 0;
                for (int k = 0; k < d; ++k) {
                    double f = vec[p * K + k] * s.sigma[k];
                    dist2 += f * f / mass[p];
                }
                for (int k = 0; k < m; ++k) {
                    double f = vec[p * K + k] * s.sigma[k];
                    double cos2 = f * f / mass[p] / dist2;
                    expect_close(pattern.at(p, k), cos2, 1, "sqcos");
                    quality += cos2;
                    cos_sum += pattern.at(p, k);
                }
                expect_close(summ.at(p, 0), quality, 1, "quality");
                expect_close(summ.at(p, 0), cos_sum, 1, "quality = sum of sqcos");
                if (m == d)
                    expect_close(summ.at(p, 0), 1.0, 1, "full quality");
                expect_close(summ.at(p, 1), mass[p], 1, "mass");
                expect_close(summ.at(p, 2), mass[p] * dist2 / total, 1, "inertia");
                inertia_sum += summ.at(p, 2);
            }
            expect_close(inertia_sum, 1.0, 1, "inertias sum to 1");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Store, Oracle, ::testing::ValuesIn(kWords));

// The principal inertias of the smoking data as published (Greenacre 1984;
// R ca's summary of "smoke"): 0.07476, 0.01002, 0.00041, total 0.08519
// (the three add up to the total).
TEST(Published, SmokingPrincipalInertias)
{
    Options o;
    Result r = antest::run(smoking(), o, antest::oracle(smoking()).chisq);
    ASSERT_EQ(r.rc5, 0);
    const auto &v = r.m.at("VALUES");
    ASSERT_EQ(v.v.size(), 3u);
    const double published[] = {0.07476, 0.01002, 0.00041};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(v.v[k] * v.v[k], published[k], 0.5e-5) << k;
    EXPECT_NEAR(r.inertia, 0.08519, 0.5e-5);
}

// The smaller side's eigenvectors have a positive component sum: the
// sign rule makes coordinates reproducible. The 5 x 4 table decomposes
// S'S (column vectors), the 3 x 5 one SS' (row vectors).
TEST(Signs, DecomposedSideHasPositiveSums)
{
    for (const Case &cs : {cases()[0], cases()[2]}) {
        SCOPED_TRACE(cs.name);
        Options o;
        Result r = antest::run(cs.table, o, 1.0);
        ASSERT_EQ(r.rc5, 0);
        bool cols = cs.table.rows >= cs.table.cols;
        const auto &vec = r.m.at(cols ? "VECRIGHT5" : "VECLEFT5");
        for (int k = 0; k < vec.cols; ++k) {
            double sum = 0;
            for (int i = 0; i < vec.rows; ++i)
                sum += vec.at(i, k);
            EXPECT_GT(sum, 0) << "dimension " << k;
        }
    }
}

}  // namespace

// Reduced against full decomposition: the analysis asks the eigen solver
// for the vectors of the DIMENS dimensions only and reads the point
// distances off the standardized residuals. Run once with DIMENS = m and
// once with DIMENS = every nontrivial dimension, the first m dimensions
// must agree, and each point's inertia must equal its mass times the sum
// of its squared principal coordinates over all dimensions of the full
// run. Tolerance 1e-10 relative: both routes are rounding apart (sums in
// another order), far below any printed digit.
namespace {

// Three-variable indicator data (levels 3, 2, 3) and its Burt table.
Table burt_table()
{
    const int levels[3] = {3, 2, 3};
    const int cases[][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 1, 2}, {1, 0, 1}, {2, 1, 2},
                            {2, 1, 1}, {1, 0, 0}, {2, 1, 2}, {0, 0, 0}, {1, 1, 1}, {2, 0, 2}};
    const int J = 8;
    Table t;
    t.rows = t.cols = J;
    t.cells.assign(J * J, 0.0);
    for (const auto &c : cases) {
        int pos[3];
        for (int q = 0, off = 0; q < 3; off += levels[q], ++q)
            pos[q] = off + c[q];
        for (int a : pos)
            for (int b : pos)
                t.cells[a * J + b] += 1;
    }
    return t;
}

struct ReducedCase {
    const char *name;
    Table table;
    int m;
    int full;  // nontrivial dimensions
    int variables;  // of a multiple analysis; 0: simple analysis
};

std::vector<ReducedCase> reduced_cases()
{
    Table sup = smoking();
    sup.nsuprows = 1;
    sup.srows = {42, 29, 20, 9};
    sup.nsupcols = 1;
    sup.scols = {11, 17, 46, 78, 18};
    // A circulant table with uniform margins: its two leading singular
    // values are tied, so DIMENS = 1 cuts the tie group.
    Table circulant = make(4, 4, {8, 3, 1, 3, 3, 8, 3, 1, 1, 3, 8, 3, 3, 1, 3, 8});
    Table wide = make(3, 5, {10, 3, 7, 1, 5, 2, 8, 4, 9, 1, 6, 1, 3, 2, 12});
    // Symmetric but no Burt table: its residual matrix has two negative
    // eigenvalues, which the solver clears, so the distances cannot be read
    // off the diagonal and come from all vectors instead.
    Table indefinite = make(4, 4, {1, 9, 1, 1, 9, 1, 1, 1, 1, 1, 1, 9, 1, 1, 9, 1});
    return {
        {"smoking_supplementary", sup, 1, 3, 0},
        {"smoking_supplementary_2", sup, 2, 3, 0},
        {"circulant_tie", circulant, 1, 3, 0},
        {"wide_3x5", wide, 1, 2, 0},
        {"burt_3_variables", burt_table(), 2, 5, 3},
        {"symmetric_indefinite", indefinite, 1, 3, 1},
    };
}

// The first m columns of a and b agree within 1e-10 of their largest value.
void expect_leading_columns(const antest::Mat &a, const antest::Mat &b, int m,
                            const std::string &what)
{
    ASSERT_EQ(a.rows, b.rows) << what;
    ASSERT_GE(a.cols, m) << what;
    ASSERT_GE(b.cols, m) << what;
    double scale = 0;
    for (int i = 0; i < a.rows; ++i)
        for (int k = 0; k < m; ++k)
            scale = std::max(scale, std::fabs(b.at(i, k)));
    for (int i = 0; i < a.rows; ++i)
        for (int k = 0; k < m; ++k)
            expect_close(a.at(i, k), b.at(i, k), scale, what);
}

}  // namespace

TEST(Reduced, LeadingDimensionsAndDistancesMatchTheFullDecomposition)
{
    for (const ReducedCase &cs : reduced_cases()) {
        SCOPED_TRACE(cs.name);
        Options o;
        o.best = false;
        if (cs.variables) {
            o.mca = true;
            o.nexpr1 = o.ncatvars = cs.variables;
        }
        o.ndimens = cs.m;
        Result part = antest::run(cs.table, o, 1.0);
        o.ndimens = cs.full;
        Result full = antest::run(cs.table, o, 1.0);
        ASSERT_EQ(part.rc5, 0) << part.log;
        ASSERT_EQ(full.rc5, 0) << full.log;
        EXPECT_EQ(part.m.at("VECLEFT5").cols, cs.m);
        EXPECT_EQ(full.m.at("VECLEFT5").cols, cs.full);

        // d = max(nonzero dimensions, DIMENS) values are kept
        const auto &vp = part.m.at("VALUES"), &vf = full.m.at("VALUES");
        ASSERT_GE(vp.v.size(), static_cast<size_t>(cs.m));
        for (size_t k = 0; k < std::min(vp.v.size(), vf.v.size()); ++k)
            expect_close(vp.v[k], vf.v[k], vf.v[0], "singular value");
        expect_close(part.inertia, full.inertia, full.inertia, "total inertia");

        const char *leading[] = {"ROWCOOR", "COLCOOR", "ROWPARTIAL", "COLPARTIAL",
                                 "ROWPATTERN", "COLPATTERN"};
        for (const char *name : leading)
            expect_leading_columns(part.m.at(name), full.m.at(name), cs.m, name);
        if (cs.table.nsuprows) {
            expect_leading_columns(part.m.at("SROWCOOR"), full.m.at("SROWCOOR"), cs.m, "SROWCOOR");
            expect_leading_columns(part.m.at("ROWSPATTERN"), full.m.at("ROWSPATTERN"), cs.m,
                                   "sup row sqcos");
        }
        if (cs.table.nsupcols) {
            expect_leading_columns(part.m.at("SCOLCOOR"), full.m.at("SCOLCOOR"), cs.m, "SCOLCOOR");
            expect_leading_columns(part.m.at("COLSPATTERN"), full.m.at("COLSPATTERN"), cs.m,
                                   "sup column sqcos");
        }

        // point inertia = mass x squared distance, the distance summed over
        // all principal coordinates of the full run
        for (int side = 0; side < 2; ++side) {
            SCOPED_TRACE(side ? "columns" : "rows");
            const auto &coor = full.m.at(side ? "COLCOOR" : "ROWCOOR");
            const auto &sp = part.m.at(side ? "COLSUMMARYS" : "ROWSUMMARYS");
            const auto &sf = full.m.at(side ? "COLSUMMARYS" : "ROWSUMMARYS");
            ASSERT_EQ(coor.cols, cs.full);
            for (int p = 0; p < coor.rows; ++p) {
                double dist2 = 0;
                for (int k = 0; k < cs.full; ++k)
                    dist2 += coor.at(p, k) * coor.at(p, k);
                double expected = sf.at(p, 1) * dist2 / full.inertia;
                expect_close(sp.at(p, 2), expected, expected, "point inertia");
                expect_close(sf.at(p, 2), expected, expected, "point inertia, full run");
                expect_close(sp.at(p, 1), sf.at(p, 1), 1, "mass");
                double quality = 0;
                for (int k = 0; k < cs.m; ++k)
                    quality += part.m.at(side ? "COLPATTERN" : "ROWPATTERN").at(p, k);
                expect_close(sp.at(p, 0), quality, 1, "quality");
            }
        }
    }
}
