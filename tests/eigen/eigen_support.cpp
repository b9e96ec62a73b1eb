// Test helpers of the eigen solver tests (see eigen_support.h).
#include "eigen_support.h"

#include <algorithm>
#include <cmath>

#include "zma/eigen_core.h"

// Fortran binding of LAPACK's dsyevr: every argument, scalars included, is passed by address, and
// the name carries the trailing underscore of the Fortran symbol.
extern "C" void dsyevr_(const char *jobz, const char *range, const char *uplo, const int *n,
                        double *a, const int *lda, const double *vl, const double *vu,
                        const int *il, const int *iu, const double *abstol, int *m, double *w,
                        double *z, const int *ldz, int *isuppz, double *work, const int *lwork,
                        int *iwork, const int *liwork, int *info);

namespace eigtest {

// Reads only entries with j <= i, so the upper triangle of a is ignored; for n = 3 the result is
// a00, a10, a11, a20, a21, a22, six doubles.
std::vector<double> pack(const Mat &a, int n)
{
    std::vector<double> p;
    p.reserve((size_t)n * (n + 1) / 2);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            p.push_back(a[(size_t)i + (size_t)j * n]);
    return p;
}

Solve solve(const Mat &a, int n, int m, const char *opts, double fill, int shift)
{
    Solve r;
    // A negative m or one above n means all n vectors; m = 0 leaves want at 0.
    int want = m < 0 || m > n ? n : m;
    std::vector<double> packed = pack(a, n);
    // Each array is shift doubles longer and is handed to the solver from element shift on, so
    // only the alignment changes; the leading elements are never read back.
    std::vector<double> ab(packed.size() + shift), vals(n + shift),
        z((size_t)n * std::max(n, 1) + shift), work(ZMAEIG_WORK(n) + shift);
    std::copy(packed.begin(), packed.end(), ab.begin() + shift);
    r.code = zma_eigsym(n, ab.data() + shift, m, opts, fill, vals.data() + shift,
                        z.data() + shift, work.data() + shift, &r.kept, &r.fp);
    r.vals.assign(vals.begin() + shift, vals.end());
    // The solver may keep more vectors than were asked for, as when a request is extended over a
    // tie, so the copy covers whichever count is larger; with n = 4, m = 1 and kept = 2 it takes 8
    // doubles.
    int cols = std::max(want, r.kept);
    r.vecs.assign(z.begin() + shift, z.begin() + shift + (size_t)n * cols);
    return r;
}

Mat random_orthogonal(int n, std::mt19937_64 &rng)
{
    std::normal_distribution<double> g;
    Mat q((size_t)n * n, 0.0);
    for (int i = 0; i < n; i++)
        q[(size_t)i * n + i] = 1.0;
    // Product of n Householder reflections of random directions.
    std::vector<double> v(n);
    // Reflection k is H = I - 2vv'/(v'v) with v zero above row k, applied from the left to the
    // running product; each H is orthogonal, so q stays orthogonal.
    for (int k = 0; k < n; k++) {
        double s = 0.0;
        for (int i = 0; i < n; i++) {
            v[i] = i < k ? 0.0 : g(rng);
            s += v[i] * v[i];
        }
        // An all-zero direction would divide by zero below; skipping it just leaves that
        // reflection out.
        if (s == 0.0)
            continue;
        for (int j = 0; j < n; j++) {
            double t = 0.0;
            for (int i = k; i < n; i++)
                t += v[i] * q[(size_t)i + (size_t)j * n];
            // t becomes 2 v'q_j / (v'v), so the update subtracts that multiple of v from column j,
            // touching only rows k and on, where v is nonzero.
            t *= 2.0 / s;
            for (int i = k; i < n; i++)
                q[(size_t)i + (size_t)j * n] -= t * v[i];
        }
    }
    return q;
}

Mat with_spectrum(const std::vector<double> &lambda, std::mt19937_64 &rng)
{
    int n = (int)lambda.size();
    Mat q = random_orthogonal(n, rng), a((size_t)n * n, 0.0);
    // Each sum for j <= i is written to both (i, j) and (j, i), so the result is symmetric to the
    // bit; column k of q is, to rounding, the eigenvector of lambda[k].
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            double s = 0.0;
            for (int k = 0; k < n; k++)
                s += q[(size_t)i + (size_t)k * n] * lambda[k] * q[(size_t)j + (size_t)k * n];
            a[(size_t)i + (size_t)j * n] = s;
            a[(size_t)j + (size_t)i * n] = s;
        }
    return a;
}

Mat random_symmetric(int n, std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Mat a((size_t)n * n);
    // One draw per pair i >= j is written to both triangles, so the matrix is symmetric and fixed
    // by the generator state.
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            a[(size_t)i + (size_t)j * n] = a[(size_t)j + (size_t)i * n] = u(rng);
    return a;
}

void lapack(const Mat &a, int n, std::vector<double> &vals, Mat &vecs)
{
    // dsyevr overwrites its input matrix, so it works on a copy.
    Mat work_a = a;
    std::vector<double> w(n), z((size_t)n * n);
    std::vector<int> isuppz(2 * n);
    int m = 0, info = 0, il = 1, iu = n, lwork = -1, liwork = -1, iwq = 0;
    double vl = 0, vu = 0, abstol = 0, wq = 0;
    // The first call is a workspace query: lwork = liwork = -1 makes dsyevr return the sizes it
    // needs in wq and iwq, which size the second call.
    dsyevr_("V", "A", "L", &n, work_a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(),
            z.data(), &n, isuppz.data(), &wq, &lwork, &iwq, &liwork, &info);
    lwork = (int)wq;
    liwork = iwq;
    std::vector<double> work(lwork);
    std::vector<int> iwork(liwork);
    dsyevr_("V", "A", "L", &n, work_a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(),
            z.data(), &n, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
    vals.assign(n, 0.0);
    vecs.assign((size_t)n * n, 0.0);
    // For n = 3, value and column 2 move to position 0 and column 0 to position 2.
    for (int k = 0; k < n; k++) {  // ascending -> descending
        vals[k] = w[n - 1 - k];
        std::copy(z.begin() + (size_t)(n - 1 - k) * n, z.begin() + (size_t)(n - k) * n,
                  vecs.begin() + (size_t)k * n);
    }
}

double residual(const Mat &a, int n, const std::vector<double> &vals, const Mat &v, int m)
{
    // scale is the largest magnitude among the entries of a and the eigenvalues, or 1 when all are
    // zero; each residual component is divided by it before squaring so the sum of squares stays
    // in range, and the norm is scaled back at the end.
    double worst = 0.0, scale = 0.0;
    for (double x : a)
        scale = std::max(scale, std::fabs(x));
    for (double x : vals)
        scale = std::max(scale, std::fabs(x));
    if (scale == 0.0)
        scale = 1.0;
    for (int k = 0; k < m; k++) {
        double s2 = 0.0;
        for (int i = 0; i < n; i++) {
            // Products are summed in long double to reduce the rounding of the check itself.
            long double t = 0.0L;
            for (int j = 0; j < n; j++)
                t += (long double)a[(size_t)i + (size_t)j * n] * v[(size_t)j + (size_t)k * n];
            t -= (long double)vals[k] * v[(size_t)i + (size_t)k * n];
            double ts = (double)(t / scale);
            s2 += ts * ts;
        }
        worst = std::max(worst, std::sqrt(s2) * scale);
    }
    return worst;
}

double cluster_projection(const Mat &v, int k, const std::vector<double> &lv, const Mat &lz, int n,
                          double gap_tol)
{
    double proj = 0.0;
    for (int l = 0; l < n; l++) {
        // Only LAPACK vectors whose eigenvalue lies within gap_tol of lv[k] count, l = k among
        // them; since those vectors are orthonormal, the sum of squared dots is the squared length
        // of the projection.
        if (std::fabs(lv[l] - lv[k]) > gap_tol)
            continue;
        double dot = 0.0;
        for (int i = 0; i < n; i++)
            dot += v[(size_t)i + (size_t)k * n] * lz[(size_t)i + (size_t)l * n];
        proj += dot * dot;
    }
    return proj;
}

double orthogonality(const Mat &v, int n, int m)
{
    double worst = 0.0;
    // Visits only l <= k, as V'V is symmetric; the diagonal is compared with 1 and the rest with
    // 0.
    for (int k = 0; k < m; k++)
        for (int l = 0; l <= k; l++) {
            long double s = 0.0L;
            for (int i = 0; i < n; i++)
                s += (long double)v[(size_t)i + (size_t)k * n] * v[(size_t)i + (size_t)l * n];
            worst = std::max(worst, std::fabs((double)s - (k == l ? 1.0 : 0.0)));
        }
    return worst;
}

double norm1(const Mat &a, int n)
{
    double best = 0.0;
    for (int j = 0; j < n; j++) {
        double s = 0.0;
        for (int i = 0; i < n; i++)
            s += std::fabs(a[(size_t)i + (size_t)j * n]);
        best = std::max(best, s);
    }
    return best;
}

}  // namespace eigtest
