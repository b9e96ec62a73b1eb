// Agreement with LAPACK dsyevr on random symmetric matrices: eigenvalues to
// rounding, vectors up to sign for isolated eigenvalues and as subspaces for
// close ones; and the solver's own residual and orthonormality.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "eigen_support.h"
#include "zma/eigen_core.h"

using namespace eigtest;

TEST(EigenLapack, RandomSymmetricAgree)
{
    std::mt19937_64 rng(99);
    for (int n : {2, 3, 5, 17, 64, 200, 500}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        Mat a = random_symmetric(n, rng);
        double anorm = norm1(a, n);
        Solve s = solve(a, n);
        std::vector<double> lv;
        Mat lz;
        lapack(a, n, lv, lz);
        ASSERT_EQ(s.kept, n);
        EXPECT_EQ(s.code, 0);
        double tol = 10.0 * n * kEps * anorm;
        for (int k = 0; k < n; k++)
            ASSERT_NEAR(s.vals[k], lv[k], tol) << "k=" << k;
        // Each vector lies in the span of LAPACK's vectors of the
        // eigenvalues within the gap tolerance of its own.
        double gap_tol = 1e-6 * anorm;
        for (int k = 0; k < n; k++) {
            EXPECT_NEAR(cluster_projection(s.vecs, k, lv, lz, n, gap_tol), 1.0, 1e-8) << "k=" << k;
        }
        EXPECT_LE(residual(a, n, s.vals, s.vecs, n), 10.0 * n * kEps * anorm);
        EXPECT_LE(orthogonality(s.vecs, n, n), 30.0 * n * kEps);
    }
}

TEST(EigenLapack, BisectionEigenvaluesAgreeWithQl)
{
    // The fallback path on its own: TRIDIB after TRED3 gives QL's eigenvalues
    // and tags, and inverse iteration from them gives good vectors.
    std::mt19937_64 rng(7);
    for (int n : {1, 4, 40, 150}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        Mat a = random_symmetric(n, rng);
        if (n == 40)  // split the matrix into two blocks
            for (int i = 0; i < 20; i++)
                for (int j = 20; j < n; j++)
                    a[(size_t)i + (size_t)j * n] = a[(size_t)j + (size_t)i * n] = 0.0;
        std::vector<double> packed = pack(a, n), w1(n), w2(n), work(ZMAEIG_WORK(n));
        ZMAEIGW s;
        zma_eig_bind(&s, n, packed.data(), w1.data(), work.data());
        zma_tred3(&s);
        std::vector<double> saved(work.begin(), work.begin() + 3 * n);
        ASSERT_EQ(zma_imtql1(&s), 0);
        std::vector<int32_t> tags_ql(s.tag, s.tag + n);
        std::copy(saved.begin(), saved.end(), work.begin());
        s.w = w2.data();
        zma_tridib(&s);
        EXPECT_EQ(s.e2[0], 2.0);
        double anorm = norm1(a, n);
        for (int k = 0; k < n; k++) {
            EXPECT_NEAR(w1[k], w2[k], 10.0 * n * kEps * anorm) << "k=" << k;
            if (k > 0) {
                EXPECT_GE(w2[k - 1], w2[k]);
            }
        }
        if (n == 40) {
            // Two submatrices: both methods tag each eigenvalue with its block.
            int zeros = 0;
            for (int k = 0; k < n; k++) {
                EXPECT_EQ(s.tag[k], tags_ql[k]) << "k=" << k;
                zeros += s.tag[k] == 0;
            }
            EXPECT_EQ(zeros, 20);
        }
        Mat z((size_t)n * n);
        ASSERT_EQ(zma_tinvit(&s, n, z.data(), s.scratch), 0);
        zma_trbak3_all(&s, n, z.data());
        EXPECT_LE(residual(a, n, w2, z, n), 10.0 * n * kEps * anorm);
        EXPECT_LE(orthogonality(z, n, n), 30.0 * n * kEps);
    }
}

TEST(EigenLapack, BackTransformOneAtATimeEqualsAllAtOnce)
{
    std::mt19937_64 rng(5);
    const int n = 300;
    Mat a = random_symmetric(n, rng);
    std::vector<double> packed = pack(a, n), w(n), work(ZMAEIG_WORK(n));
    ZMAEIGW s;
    zma_eig_bind(&s, n, packed.data(), w.data(), work.data());
    ASSERT_EQ(zma_eig_values(&s), 0);
    Mat z((size_t)n * n);
    ASSERT_EQ(zma_tinvit(&s, n, z.data(), s.scratch), 0);
    Mat one = z;
    zma_trbak3_all(&s, n, z.data());
    for (int k = 0; k < n; k++)
        zma_trbak3_one(&s, one.data() + (size_t)k * n);
    EXPECT_EQ(0, std::memcmp(z.data(), one.data(), z.size() * sizeof(double)));
    EXPECT_LE(residual(a, n, w, z, n), 10.0 * n * kEps * norm1(a, n));
}
