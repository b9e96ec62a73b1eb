// The eigen solver on the standard battery of test spectra: residual,
// orthonormality and order for matrices with known eigenvalues, plus the
// degenerate shapes (zero matrix, 1 x 1, diagonal, tridiagonal Toeplitz).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "eigen_support.h"

using namespace eigtest;

namespace {

// value(k, n) gives the k-th of the n eigenvalues the test matrix is built to have.
struct Spectrum {
    const char *name;
    int n;
    std::function<double(int k, int n)> value;
};

// Checks the solve of a against the known eigenvalues (descending).
void check_solve(const char *name, const Mat &a, int n, std::vector<double> known)
{
    SCOPED_TRACE(name);
    // Sorted descending so known[k] lines up with the k-th value the solver returns.
    std::sort(known.begin(), known.end(), std::greater<double>());
    Solve s = solve(a, n);
    ASSERT_EQ(s.kept, n);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.fp, 0u);
    // Tolerances scale with the larger of the matrix's 1-norm and known[0]. For n = 30 the
    // eigenvalue bound is 300 eps times that scale.
    double anorm = norm1(a, n), scale = std::max(anorm, std::fabs(known[0]));
    for (int k = 0; k < n; k++) {
        EXPECT_NEAR(s.vals[k], known[k], 10.0 * n * kEps * scale) << "k=" << k;
        if (k > 0) {
            EXPECT_GE(s.vals[k - 1], s.vals[k]) << "order at k=" << k;
        }
    }
    // The residual bound uses the norm alone, so it tightens with the matrix's size.
    EXPECT_LE(residual(a, n, s.vals, s.vecs, n), 10.0 * n * kEps * anorm) << "residual";
    EXPECT_LE(orthogonality(s.vecs, n, n), 30.0 * n * kEps) << "orthonormality";
}

}  // namespace

TEST(EigenBattery, KnownSpectra)
{
    const double eps = kEps;
    const Spectrum table[] = {
        {"all equal", 30, [](int, int) { return 2.5; }},
        {"multiplicity n-1", 30, [](int k, int) { return k == 0 ? 5.0 : 1.0; }},
        {"multiplicity n-1, low single", 30, [](int k, int) { return k == 0 ? -4.0 : 1.0; }},
        {"two clusters", 40, [](int k, int n) { return k < n / 2 ? 1.0 : 3.0; }},
        {"near ties 10 eps apart", 25, [eps](int k, int) { return 1.0 + 10.0 * eps * k; }},
        {"two near-tie clusters", 24,
         [eps](int k, int) { return (k % 2 ? -2.0 : 2.0) + 10.0 * eps * (k / 2); }},
        {"sixteen decades", 32, [](int k, int n) { return std::pow(10.0, -16.0 * k / (n - 1)); }},
        {"decades of both signs", 30,
         [](int k, int) { return (k % 2 ? -1.0 : 1.0) * std::pow(10.0, -(double)(k / 2)); }},
        {"tiny scale", 20, [](int k, int) { return 1e-120 * (k + 1); }},
        {"huge scale", 20, [](int k, int) { return 1e120 * (k - 7.5); }},
        {"tinier than the split threshold", 20, [](int k, int) { return 1e-290 * (k + 1); }},
        {"near the overflow threshold", 20, [](int k, int) { return 1e300 * (k - 7.5); }},
        // The small ones stay apart by more than the tie tolerance
        // (1.11e-13 times the sum of the tridiagonal's magnitudes).
        {"one large, rest small", 20, [](int k, int) { return k == 0 ? 1e8 : 1e-2 * k; }},
        {"rank one", 20, [](int k, int) { return k == 0 ? 3.0 : 0.0; }},
    };
    // A fixed seed makes every run build the same matrices.
    std::mt19937_64 rng(1234);
    for (const Spectrum &sp : table) {
        std::vector<double> lambda(sp.n);
        for (int k = 0; k < sp.n; k++)
            lambda[k] = sp.value(k, sp.n);
        // The matrix is built from lambda with random draws from rng, and check_solve then expects
        // exactly lambda back.
        Mat a = with_spectrum(lambda, rng);
        check_solve(sp.name, a, sp.n, lambda);
    }
}

TEST(EigenBattery, ZeroMatrixGivesZerosAndSignedUnitVectors)
{
    for (int n : {1, 2, 7}) {
        Mat a((size_t)n * n, 0.0);
        Solve s = solve(a, n, -1, "r");
        ASSERT_EQ(s.kept, n);
        for (int k = 0; k < n; k++) {
            EXPECT_EQ(s.vals[k], 0.0);
            // Every vector is a unit vector e_i, positive after the sign rule.
            int ones = 0;
            for (int i = 0; i < n; i++) {
                double x = s.vecs[(size_t)i + (size_t)k * n];
                // On a zero matrix each vector entry must be exactly 0 or 1, not merely close.
                EXPECT_TRUE(x == 0.0 || x == 1.0) << "n=" << n << " k=" << k << " x=" << x;
                ones += x == 1.0;
            }
            EXPECT_EQ(ones, 1);
        }
        // Exact unit vectors give an orthogonality error of exactly zero.
        EXPECT_LE(orthogonality(s.vecs, n, n), 0.0);
    }
}

TEST(EigenBattery, OneByOne)
{
    // Includes values near the extremes of the double range, which a 1 x 1 solve must return
    // unchanged.
    for (double x : {-3.5, 0.0, 7.0, 1e-200, -1e250}) {
        Solve s = solve(Mat{x}, 1);
        ASSERT_EQ(s.kept, 1);
        EXPECT_EQ(s.vals[0], x);
        // Either sign of the single vector is accepted.
        EXPECT_EQ(std::fabs(s.vecs[0]), 1.0);
    }
}

TEST(EigenBattery, DiagonalGivesSortedValuesAndUnitVectors)
{
    const double diag[] = {0.5, -2.0, 9.0, 3.0, 3.25, 0.0};
    const int n = 6;
    Mat a((size_t)n * n, 0.0);
    for (int i = 0; i < n; i++)
        a[(size_t)i * n + i] = diag[i];
    Solve s = solve(a, n, -1, "r");
    const double want[] = {9.0, 3.25, 3.0, 0.5, 0.0, -2.0};
    // The position in diag of each sorted value: 9.0 sits at index 2, 3.25 at index 4, and so on
    // down to -2.0 at index 1.
    const int where[] = {2, 4, 3, 0, 5, 1};
    for (int k = 0; k < n; k++) {
        EXPECT_EQ(s.vals[k], want[k]);
        for (int i = 0; i < n; i++)
            EXPECT_EQ(s.vecs[(size_t)i + (size_t)k * n], i == where[k] ? 1.0 : 0.0)
                << "k=" << k << " i=" << i;
    }
}

TEST(EigenBattery, TridiagonalToeplitzMatchesClosedForm)
{
    // 2 on the diagonal, -1 beside it: eigenvalues 2 - 2 cos(k pi / (n + 1)).
    for (int n : {2, 10, 75}) {
        Mat a((size_t)n * n, 0.0);
        std::vector<double> known(n);
        for (int i = 0; i < n; i++) {
            a[(size_t)i * n + i] = 2.0;
            if (i + 1 < n)
                a[(size_t)i * n + i + 1] = a[(size_t)(i + 1) * n + i] = -1.0;
            // For n = 2 this gives 2 - 2 cos(pi/3) = 1 and 2 - 2 cos(2pi/3) = 3, the eigenvalues
            // of [[2, -1], [-1, 2]].
            known[i] = 2.0 - 2.0 * std::cos((i + 1) * M_PI / (n + 1));
        }
        check_solve("toeplitz", a, n, known);
    }
}

TEST(EigenBattery, FullToeplitzMatchesLapackValues)
{
    // A symmetric Toeplitz matrix (the layout of the b storage type).
    const int n = 33;
    Mat a((size_t)n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            a[(size_t)i + (size_t)j * n] = 1.0 / (1.0 + std::abs(i - j));
    std::vector<double> lv;
    Mat lz;
    // LAPACK's eigenvalues serve as the known spectrum for check_solve.
    lapack(a, n, lv, lz);
    check_solve("toeplitz b", a, n, lv);
}
