// Helpers of the eigen solver tests: test matrices with known spectra,
// packing, the array-level solve, LAPACK's dsyevr as the reference, and
// the residual and orthogonality measures.
#ifndef DUALMAP_TESTS_EIGEN_SUPPORT_H
#define DUALMAP_TESTS_EIGEN_SUPPORT_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace eigtest {

using Mat = std::vector<double>;  // n x n, column-major (symmetric here)

// Result of the array-level solve.
struct Solve {
    std::vector<double> vals;
    Mat vecs;         // n x kept, column-major
    int kept = 0;
    int code = 0;
    unsigned fp = 0;
};

// Packs the lower triangle of the symmetric a (row i at i(i+1)/2).
std::vector<double> pack(const Mat &a, int n);

// Runs zma_eigsym on a copy of a; m < 0 asks for all vectors. shift moves
// every array by that many doubles (to vary alignment).
Solve solve(const Mat &a, int n, int m = -1, const char *opts = "", double fill = 0.0,
            int shift = 0);

// A random orthogonal matrix (QR of a Gaussian matrix by Householder).
Mat random_orthogonal(int n, std::mt19937_64 &rng);

// Q diag(lambda) Q' symmetrised exactly.
Mat with_spectrum(const std::vector<double> &lambda, std::mt19937_64 &rng);

// A random symmetric matrix with entries uniform in [-1, 1].
Mat random_symmetric(int n, std::mt19937_64 &rng);

// LAPACK dsyevr: all eigenvalues (descending) and vectors (same order).
void lapack(const Mat &a, int n, std::vector<double> &vals, Mat &vecs);

// max_k ||A v_k - lambda_k v_k||_2 over the first m vectors.
double residual(const Mat &a, int n, const std::vector<double> &vals, const Mat &v, int m);
// max |V'V - I| over the first m vectors.
double orthogonality(const Mat &v, int n, int m);
// The squared length of vector k of v projected on the span of LAPACK's
// vectors lz of the eigenvalues lv within gap_tol of lv[k]: 1 when vector k
// lies in its eigenvalue's cluster.
double cluster_projection(const Mat &v, int k, const std::vector<double> &lv, const Mat &lz, int n,
                          double gap_tol);
// The 1-norm of a (largest column sum of absolute values).
double norm1(const Mat &a, int n);

constexpr double kEps = 2.220446049250313e-16;

}  // namespace eigtest

#endif
