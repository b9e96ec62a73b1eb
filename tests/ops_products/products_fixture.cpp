// Shared pieces of the product, eigen and printer tests (see
// products_fixture.h).
#include "tests/ops_products/products_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Fortran LAPACK entry point: every argument is passed by pointer and the matrices are
// column-major.
extern "C" void dsyevr_(const char *jobz, const char *range, const char *uplo, const int *n,
                        double *a, const int *lda, const double *vl, const double *vu,
                        const int *il, const int *iu, const double *abstol, int *m, double *w,
                        double *z, const int *ldz, int *isuppz, double *work, const int *lwork,
                        int *iwork, const int *liwork, int *info);

namespace prodtest {

std::unique_ptr<dmtest::HostFixture> make_host(const std::string &words,
                                               const std::map<std::string, std::string> &options)
{
    storetest::HostOptions o;
    o.words = words;
    o.tolerate_errors = true;
    o.options = options;
    // Errors are tolerated so that a failing operation's diagnostic stays in the log for the test
    // to check.
    return storetest::make_host(o);
}

void make(int m, int rows, int cols, char type, const Dense &values)
{
    // ASSERT_EQ returns from this void function on failure, leaving the matrix unwritten.
    ASSERT_EQ(zmaallo(m, rows, cols, type), 0);
    double *p = zmawrit(m);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // A negative position marks an element the type does not store (e.g. above the
            // diagonal of an l matrix), so that dense value is skipped and never reaches the
            // matrix.
            int pos = ZMAIND(type, rows, cols, i, j);
            if (pos >= 0)
                p[pos] = values[static_cast<size_t>(i) * cols + j];
        }
    zmaclea(0);
}

// Reads element by element into a row-major vector of rows*cols values, including positions the
// type leaves out, as the element routine reports them.
Dense dense(int m)
{
    int rows = 0, cols = 0;
    zmagord(m, &rows, &cols);
    zmakey(m, 'f');
    Dense out;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            out.push_back(zmaelem(m, i, j));
    zmaclea(0);
    return out;
}

Dense random_for(char type, int rows, int cols, std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Dense a(static_cast<size_t>(rows) * cols, 0.0);
    // Always drawn first, even for types other than b, so the draws that follow depend only on the
    // seed and the shape.
    std::vector<double> band(static_cast<size_t>(std::max(rows, cols)));
    for (double &b : band)
        b = u(rng);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            double &v = a[static_cast<size_t>(i) * cols + j];
            switch (type) {
            // Each diagonal is constant: entry (i, j) is band[|i - j|]. For 5 x 5, (0, 3) and (1,
            // 4) both take band[3]; band has max(rows, cols) entries, so |i - j| always fits.
            case 'b': v = band[static_cast<size_t>(std::abs(i - j))]; break;
            case 'd': v = i == j ? u(rng) : 0.0; break;
            case 'l': v = j <= i ? u(rng) : 0.0; break;
            case 'u': v = i <= j ? u(rng) : 0.0; break;
            case 's': v = j <= i ? u(rng) : 0.0; break;
            default: v = u(rng); break;
            }
        }
    // The lower triangle drawn above is mirrored into the upper one, so a[i][j] == a[j][i] for a
    // square matrix.
    if (type == 's')
        for (int i = 0; i < rows; ++i)
            for (int j = i + 1; j < cols; ++j)
                a[static_cast<size_t>(i) * cols + j] = a[static_cast<size_t>(j) * cols + i];
    return a;
}

Dense product(const Dense &a, const Dense &b, int m, int k, int n)
{
    Dense c(static_cast<size_t>(m) * n, 0.0);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            // The sum is kept in long double and rounded once, so the reference does not depend on
            // double rounding order; e.g. a = {1, 2}, b = {3, 4} with k = 2 gives 11.
            long double s = 0.0L;
            for (int q = 0; q < k; ++q)
                s += static_cast<long double>(a[static_cast<size_t>(i) * k + q]) *
                     b[static_cast<size_t>(q) * n + j];
            c[static_cast<size_t>(i) * n + j] = static_cast<double>(s);
        }
    return c;
}

double max_diff(const Dense &a, const Dense &b)
{
    // Different lengths start at HUGE_VAL, so any tolerance check fails; only the common prefix is
    // compared, and two empty vectors give 0.
    double d = a.size() == b.size() ? 0.0 : HUGE_VAL;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        d = std::max(d, std::fabs(a[k] - b[k]));
    return d;
}

void lapack(const Dense &full, int n, std::vector<double> &vals, std::vector<double> &vecs)
{
    // A copy because dsyevr overwrites its input matrix.
    Dense a = full;  // symmetric: row-major equals column-major
    std::vector<double> w(static_cast<size_t>(n)), z(static_cast<size_t>(n) * n);
    std::vector<int> isuppz(2 * static_cast<size_t>(n));
    int m = 0, info = 0, il = 1, iu = n, lwork = -1, liwork = -1, iwq = 0;
    double vl = 0, vu = 0, abstol = 0, wq = 0;
    // First call with lwork = liwork = -1 is a workspace query: the sizes come back in wq and iwq
    // and are used to size the buffers for the second call.
    dsyevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(),
            &n, isuppz.data(), &wq, &lwork, &iwq, &liwork, &info);
    lwork = static_cast<int>(wq);
    liwork = iwq;
    std::vector<double> work(static_cast<size_t>(lwork));
    std::vector<int> iwork(static_cast<size_t>(liwork));
    dsyevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(),
            &n, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
    // On failure ASSERT_EQ returns here and vals and vecs keep their old contents.
    ASSERT_EQ(info, 0);
    vals.assign(static_cast<size_t>(n), 0.0);
    vecs.assign(static_cast<size_t>(n) * n, 0.0);
    // dsyevr returns eigenvalues ascending; k = 0 takes the last one. With n = 3, vals[0] = w[2]
    // and vecs[0..2] = z[6..8], the last column.
    for (int k = 0; k < n; ++k) {   // ascending -> descending
        vals[static_cast<size_t>(k)] = w[static_cast<size_t>(n - 1 - k)];
        for (int i = 0; i < n; ++i)
            vecs[static_cast<size_t>(k) * n + i] = z[static_cast<size_t>(n - 1 - k) * n + i];
    }
}

}  // namespace prodtest
