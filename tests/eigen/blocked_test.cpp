// The blocked tridiagonal reduction (LAPACK dsytrd on full storage, written
// back as TRED3's Householder data): its Householder data reduce the
// matrix (Q'AQ = T), and the whole solve built on it agrees with LAPACK
// dsyevr and with the solve built on TRED3, on orders that span several
// of the library's column blocks, with ties, tiny and decoupled rows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "eigen_support.h"
#include "zma/eigen_core.h"

using namespace eigtest;

namespace {

// The solve of zma_eigsym step by step, by blocks or by TRED3 as asked.
Solve solve_by(const Mat &a, int n, const char *opts, bool blocked)
{
    std::vector<double> packed = pack(a, n), work(ZMAEIG_WORK(n)),
        full(blocked ? ZMAEIG_BLOCKED_WORK(n) : 0);
    Solve r;
    r.vals.assign(n, 0.0);
    r.vecs.assign((size_t)n * n, 0.0);
    ZMAEIGOPT o;
    ZMAEIGW s;
    zma_eig_options(opts, &o);
    zma_eig_bind(&s, n, packed.data(), r.vals.data(), work.data());
    s.full = blocked ? full.data() : nullptr;
    r.code = zma_eig_values(&s);
    int mc = zma_eig_count(&s, n, &o);
    r.code += zma_eig_vectors(&s, mc, &o, 0.0, r.vecs.data(), &r.kept);
    zma_trbak3_all(&s, r.kept, r.vecs.data());
    zma_eig_ties(&s, r.kept, r.vecs.data());
    if (o.tidy)
        zma_eig_tidy(n, r.kept, r.vecs.data());
    zma_eig_unscale(&s);
    r.fp = s.fp;
    return r;
}

struct Case {
    const char *name;
    int n;
    bool like_tred3;   // whether the TRED3 solve is a reference too (see below)
    std::function<Mat(int n, std::mt19937_64 &rng)> make;
};

// Rows 0, 1 and 150 couple to the rest by the factor tiny only; rows 7 and
// 200 are zero but for their diagonal; the last row is zero but for its
// subdiagonal element (no reflection needed there).
Mat with_tiny_rows(int n, double tiny, std::mt19937_64 &rng)
{
    Mat a = random_symmetric(n, rng);
    for (int t : {0, 1, 150})
        for (int j = 0; j < n; j++)
            if (j != t)
                a[(size_t)t + (size_t)j * n] = a[(size_t)j + (size_t)t * n] *= tiny;
    for (int t : {7, 200, n - 1})
        for (int j = 0; j < n; j++)
            if (j != t && !(t == n - 1 && j == n - 2))
                a[(size_t)t + (size_t)j * n] = a[(size_t)j + (size_t)t * n] = 0.0;
    return a;
}

// Orders from 200 to 300 take the library's blocked loop for the first
// columns (block 32 above its crossover of 128) and its unblocked one for
// the rest.
// Coupled by 1e-300, a row's Householder divisor in TRED3's form is below
// rtiny; the back transformation must still apply that stage. The blocked
// reduction's divisors are near 1.
const Case kCases[] = {
    {"random", 300, true, [](int n, std::mt19937_64 &rng) { return random_symmetric(n, rng); }},
    {"ties of 40 and 60", 260, true,
     [](int n, std::mt19937_64 &rng) {
         std::vector<double> lambda(n);
         for (int k = 0; k < n; k++)
             lambda[k] = k < 40 ? 3.0 : k < 100 ? -1.0 : 1.0 / (k + 2.0);
         return with_spectrum(lambda, rng);
     }},
    {"rows coupled by 1e-150, decoupled rows", 230, true,
     [](int n, std::mt19937_64 &rng) { return with_tiny_rows(n, 1e-150, rng); }},
    {"rows coupled by 1e-300, decoupled rows", 230, true,
     [](int n, std::mt19937_64 &rng) { return with_tiny_rows(n, 1e-300, rng); }},
    {"huge scale", 210, true,
     [](int n, std::mt19937_64 &rng) {
         Mat a = random_symmetric(n, rng);
         for (double &x : a)
             x *= 1e200;
         return a;
     }},
};

}  // namespace

TEST(EigenBlocked, HouseholderDataReduceTheMatrix)
{
    // Q = H(1) ... H(n-1) built by the back transformation of the identity:
    // Q'AQ must be the tridiagonal (d, e) and Q orthogonal.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        std::mt19937_64 rng(n);
        Mat a = c.make(n, rng);
        std::vector<double> packed = pack(a, n), vals(n), work(ZMAEIG_WORK(n)),
            full(ZMAEIG_BLOCKED_WORK(n));
        ZMAEIGW s;
        zma_eig_bind(&s, n, packed.data(), vals.data(), work.data());
        s.full = full.data();
        zma_tred_blocked(&s);
        EXPECT_EQ(s.fp, 0u);
        EXPECT_EQ(s.e[0], 0.0);
        Mat q((size_t)n * n, 0.0);
        for (int i = 0; i < n; i++)
            q[(size_t)i + (size_t)i * n] = 1.0;
        zma_trbak3_all(&s, n, q.data());
        EXPECT_LE(orthogonality(q, n, n), 30.0 * n * kEps);
        // (Q'AQ)(i, j) against T(i, j)
        Mat aq((size_t)n * n, 0.0);
        for (int j = 0; j < n; j++)
            for (int k = 0; k < n; k++)
                for (int i = 0; i < n; i++)
                    aq[(size_t)i + (size_t)j * n] +=
                        a[(size_t)i + (size_t)k * n] * q[(size_t)k + (size_t)j * n];
        double worst = 0.0;
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++) {
                double t = 0.0;
                for (int k = 0; k < n; k++)
                    t += q[(size_t)k + (size_t)i * n] * aq[(size_t)k + (size_t)j * n];
                double want = i == j ? s.d[i] : i == j + 1 ? s.e[i] : 0.0;
                worst = std::max(worst, std::fabs(t - want));
            }
        // backward error of an orthogonal reduction: a modest multiple of
        // n eps times the norm
        EXPECT_LE(worst, 10.0 * n * kEps * norm1(a, n));
        for (int i = 1; i < n; i++)
            EXPECT_EQ(s.e2[i], s.e[i] * s.e[i]) << i;
    }
}

TEST(EigenBlocked, SolveAgreesWithLapackAndWithTred3)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        std::mt19937_64 rng(n + 1);
        Mat a = c.make(n, rng);
        double anorm = norm1(a, n);
        Solve blocked = solve_by(a, n, "r", true), serial = solve_by(a, n, "r", false);
        std::vector<double> lv;
        Mat lz;
        lapack(a, n, lv, lz);
        ASSERT_EQ(blocked.kept, n);
        EXPECT_EQ(blocked.code, 0);
        EXPECT_EQ(blocked.fp, 0u);
        // eigenvalues: backward stable, so within n eps of the norm of each
        // other and of LAPACK's
        double tol = 10.0 * n * kEps * anorm;
        for (int k = 0; k < n; k++) {
            ASSERT_NEAR(blocked.vals[k], lv[k], tol) << "k=" << k;
            ASSERT_NEAR(blocked.vals[k], serial.vals[k], tol) << "k=" << k;
        }
        // the tidy rule clears components up to n * 1.1e-14, which moves a
        // vector by up to sqrt(n) times that: orthonormality and agreement
        // hold to that plus rounding
        double tidied = std::sqrt((double)n) * n * ZMAEIG_TIDYFAC;
        // vectors: each in the span of LAPACK's vectors of its eigenvalue's
        // cluster, and the canonical tie basis and sign rule make them the
        // serial solve's vectors up to rounding amplified by the gaps
        double gap_tol = 1e-6 * anorm;
        double worst = 0.0;
        for (int k = 0; k < n; k++) {
            EXPECT_NEAR(cluster_projection(blocked.vecs, k, lv, lz, n, gap_tol), 1.0, 1e-8) << "k=" << k;
            for (int i = 0; i < n; i++)
                worst = std::max(worst, std::fabs(blocked.vecs[(size_t)i + (size_t)k * n] -
                                                  serial.vecs[(size_t)i + (size_t)k * n]));
        }
        if (c.like_tred3) {
            EXPECT_LE(worst, 1e-8);
        }
        EXPECT_LE(residual(a, n, blocked.vals, blocked.vecs, n),
                  10.0 * n * kEps * anorm + tidied * std::fabs(lv[0]));
        EXPECT_LE(orthogonality(blocked.vecs, n, n), 30.0 * n * kEps + 2.0 * tidied);
    }
}

TEST(EigenBlocked, ArrayLevelSolveTakesTheBlockedReduction)
{
    // zma_eigsym from ZMAEIG_BLOCKED_MIN on gives the blocked steps' bits.
    const int n = ZMAEIG_BLOCKED_MIN;
    std::mt19937_64 rng(5);
    Mat a = random_symmetric(n, rng);
    Solve whole = solve(a, n, -1, "r"), steps = solve_by(a, n, "r", true);
    EXPECT_EQ(whole.vals, steps.vals);
    EXPECT_EQ(whole.vecs, steps.vecs);
    EXPECT_TRUE(zma_eig_blocked_due(n));
    EXPECT_FALSE(zma_eig_blocked_due(n - 1));
    EXPECT_FALSE(zma_eig_blocked_due(20000));  // scratch over 2^31 bytes
}

TEST(EigenBlocked, Tred3SolveAppliesReflectionsBelowRtiny)
{
    // Rows coupled by so little that TRED3's divisor falls below rtiny (and,
    // at 1e-306, to subnormal): the reduction reflects them, so the back
    // transformation must too, or the vectors are not eigenvectors.
    const int n = 230;   // with_tiny_rows touches rows up to 200
    for (double tiny : {1e-200, 1e-300, 1e-306}) {
        SCOPED_TRACE(tiny);
        std::mt19937_64 rng(11);
        Mat a = with_tiny_rows(n, tiny, rng);
        Solve serial = solve_by(a, n, "r", false);
        ASSERT_EQ(serial.kept, n);
        EXPECT_EQ(serial.fp, 0u);
        double anorm = norm1(a, n);
        double tidied = std::sqrt((double)n) * n * ZMAEIG_TIDYFAC;
        std::vector<double> lv;
        Mat lz;
        lapack(a, n, lv, lz);
        for (int k = 0; k < n; k++)
            EXPECT_NEAR(serial.vals[k], lv[k], 10.0 * n * kEps * anorm) << "k=" << k;
        EXPECT_LE(residual(a, n, serial.vals, serial.vecs, n),
                  10.0 * n * kEps * anorm + tidied * std::fabs(lv[0]));
        EXPECT_LE(orthogonality(serial.vecs, n, n), 30.0 * n * kEps + 2.0 * tidied);
    }
}
