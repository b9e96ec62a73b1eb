// The solver's own rules: the canonical basis of tied eigenvalues, identical
// bits on repeated calls, the sign rule, the options z . u, the notes, and
// the floating-point discipline of the BLAS wrapper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <xmmintrin.h>

#include "eigen_support.h"
#include "tests/support/module_harness.h"
#include "zma/eigen_core.h"
#include "zma/zma_blas.h"

using namespace eigtest;

namespace {

// B = P A P' with B(i, j) = A(perm[i], perm[j]).
Mat permute(const Mat &a, int n, const std::vector<int> &perm)
{
    // If a x = lambda x then b y = lambda y with y_i = x_perm[i]: the eigenvalues stay and the
    // vector components are permuted, which the tie test undoes.
    Mat b((size_t)n * n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            b[(size_t)i + (size_t)j * n] = a[(size_t)perm[i] + (size_t)perm[j] * n];
    return b;
}

}  // namespace

// Vectors of tied eigenvalues are fixed only up to a rotation within their eigenspace, so this
// checks that the solver chooses the same basis whatever order the rows come in, compared entry by
// entry to 1e-10.
TEST(EigenTies, CanonicalBasisDoesNotDependOnRowOrder)
{
    // Eigenvalue 2 has multiplicity 3 and -1 multiplicity 2.
    const std::vector<double> lambda = {4.0, 2.0, 2.0, 2.0, 1.0, 0.5, -1.0, -1.0, -3.0, 0.25,
                                        0.125, 3.0};
    const int n = (int)lambda.size();
    std::mt19937_64 rng(42);
    Mat a = with_spectrum(lambda, rng);
    for (const char *opts : {"r", ""}) {
        SCOPED_TRACE(std::string("options '") + opts + "'");
        Solve base = solve(a, n, -1, opts);
        for (int trial = 0; trial < 6; trial++) {
            std::vector<int> perm(n);
            std::iota(perm.begin(), perm.end(), 0);
            // The shuffles draw from the same generator as the matrix, so the trials are
            // reproducible from the seed.
            std::shuffle(perm.begin(), perm.end(), rng);
            Solve s = solve(permute(a, n, perm), n, -1, opts);
            for (int k = 0; k < n; k++) {
                // Map the components back: s's component i is a's perm[i].
                std::vector<double> back(n);
                for (int i = 0; i < n; i++)
                    back[perm[i]] = s.vecs[(size_t)i + (size_t)k * n];
                // The tidy rule fixes the sign; without it only up to sign.
                double sign = 1.0;
                if (*opts == '\0') {
                    double dot = 0.0;
                    for (int i = 0; i < n; i++)
                        dot += back[i] * base.vecs[(size_t)i + (size_t)k * n];
                    // Only with empty options does the sign of the dot product with the base
                    // vector pick the orientation, so a vector equal to the base one up to sign
                    // passes.
                    sign = dot < 0.0 ? -1.0 : 1.0;
                }
                for (int i = 0; i < n; i++)
                    EXPECT_NEAR(sign * back[i], base.vecs[(size_t)i + (size_t)k * n], 1e-10)
                        << "trial " << trial << " k=" << k << " i=" << i;
            }
        }
    }
}

TEST(EigenTies, CanonicalBasisIsOrthonormalAndSpansTheEigenspace)
{
    const std::vector<double> lambda = {1.0, 1.0, 1.0, 1.0, 0.0, 0.0, -2.0};
    const int n = (int)lambda.size();
    std::mt19937_64 rng(3);
    Mat a = with_spectrum(lambda, rng);
    // Eigenvalues come out in descending order, so the value 1 of multiplicity 4 holds columns 0
    // to 3.
    Solve s = solve(a, n);
    EXPECT_LE(orthogonality(s.vecs, n, n), 30.0 * n * kEps);
    EXPECT_LE(residual(a, n, s.vals, s.vecs, n), 10.0 * n * kEps * norm1(a, n));
    // The basis of the eigenvalue 1 is the R factor of a pivoted QR: each
    // vector k has zeros at the pivot positions of the vectors before it,
    // so the 4 x 4 block at the pivot positions is triangular.
    std::vector<int> piv;
    for (int k = 0; k < 4; k++) {
        const double *v = s.vecs.data() + (size_t)k * n;
        for (int p : piv)
            EXPECT_EQ(v[p], 0.0) << "k=" << k << " p=" << p;
        // Each pivot is the largest free component of vector k, ties keeping the lower index;
        // starting from 0 also works when 0 is already a pivot, since its component must then be 0
        // and any nonzero free component replaces it.
        int best = 0;
        for (int i = 1; i < n; i++)
            if (std::fabs(v[i]) > std::fabs(v[best]) &&
                std::find(piv.begin(), piv.end(), i) == piv.end())
                best = i;
        piv.push_back(best);
    }
}

TEST(EigenRepeat, RepeatedCallsGiveIdenticalBits)
{
    std::mt19937_64 rng(11);
    const int n = 120;
    Mat a = random_symmetric(n, rng);
    Mat tied = with_spectrum(std::vector<double>(40, 1.5), rng);
    Solve first = solve(a, n, -1, "r");
    solve(tied, 40);  // something else in between
    // The shifts 0, 1 and 3, together with the 40-fold tie solved in between, check that neither
    // array alignment nor state left by another call changes a single bit of values or vectors.
    for (int shift : {0, 1, 3}) {
        Solve again = solve(a, n, -1, "r", 0.0, shift);
        EXPECT_EQ(0, std::memcmp(first.vals.data(), again.vals.data(), n * sizeof(double)))
            << "shift " << shift;
        EXPECT_EQ(0, std::memcmp(first.vecs.data(), again.vecs.data(),
                                 first.vecs.size() * sizeof(double)))
            << "shift " << shift;
    }
}

TEST(EigenSign, TidyRuleCases)
{
    const double s = 1.0 / std::sqrt(2.0);
    // In the sixth case the sum is 0 and the third component exceeds the first by 1e-6, more than
    // sqrt-eps, so its negative sign flips the vector; in the last the sum 5e-9 counts as zero and
    // the second exceeds the first by only 5e-9, so the negative first component decides.
    struct Case {
        const char *name;
        std::vector<double> in, out;
    } cases[] = {
        {"positive sum kept", {0.6, 0.8}, {0.6, 0.8}},
        {"negative sum flipped", {0.6, -0.8}, {-0.6, 0.8}},
        {"tiny components cleared", {1e-15, -1.0}, {0.0, 1.0}},
        {"zero sum, first largest positive", {s, -s}, {s, -s}},
        {"zero sum, first largest negative", {-s, s}, {s, -s}},
        {"zero sum, later largest by more than sqrt-eps", {0.5, 0.0, -0.5 - 1e-6, 1e-6},
         {-0.5, 0.0, 0.5 + 1e-6, -1e-6}},
        {"zero sum, later largest by less than sqrt-eps", {-0.6, 0.6 + 5e-9, 0.0},
         {0.6, -0.6 - 5e-9, 0.0}},
    };
    // zma_eig_tidy is applied to one vector of length n; the cases show that tiny components such
    // as 1e-15 become 0, that a negative sum flips the vector and that a zero sum leaves the sign
    // to the largest component.
    for (const Case &c : cases) {
        std::vector<double> v = c.in;
        int n = (int)v.size();
        zma_eig_tidy(n, 1, v.data());
        // The expected outputs are the inputs negated or cleared, so exact comparison applies.
        for (int i = 0; i < n; i++)
            EXPECT_EQ(v[i], c.out[i]) << c.name << " i=" << i;
    }
}

TEST(EigenSign, OptionRAppliesTheRuleToEveryVector)
{
    std::mt19937_64 rng(8);
    const int n = 60;
    Mat a = random_symmetric(n, rng);
    Solve s = solve(a, n, -1, "r");
    for (int k = 0; k < n; k++) {
        const double *v = s.vecs.data() + (size_t)k * n;
        double sum = 0.0;
        for (int i = 0; i < n; i++)
            sum += v[i];
        // For the vectors of a random matrix the sum is far from zero, so under the rule it must
        // come out positive and at least ZMAEIG_SQRTEPS.
        EXPECT_GE(sum, ZMAEIG_SQRTEPS) << "k=" << k;
    }
    // [[2, 1], [1, 2]]: (1, 1)/sqrt 2 for 3 and, sum zero, (1, -1)/sqrt 2 for 1.
    Solve t = solve(Mat{2.0, 1.0, 1.0, 2.0}, 2, -1, "r");
    const double r = 1.0 / std::sqrt(2.0);
    EXPECT_NEAR(t.vals[0], 3.0, 4 * kEps);
    EXPECT_NEAR(t.vals[1], 1.0, 4 * kEps);
    // vecs is column-major: entries 0 and 1 are the vector of 3 and entries 2 and 3 that of 1,
    // whose zero sum leaves the sign to the first of two equal magnitudes.
    EXPECT_NEAR(t.vecs[0], r, 4 * kEps);
    EXPECT_NEAR(t.vecs[1], r, 4 * kEps);
    EXPECT_NEAR(t.vecs[2], r, 4 * kEps);
    EXPECT_NEAR(t.vecs[3], -r, 4 * kEps);
}

TEST(EigenOptions, ZeroAndDotClearSmallEigenvalues)
{
    // Sorted in descending order the values are 5, 2, 1e-20, 0, -1e-17 and -1e-14; the four small
    // ones are expected to be cleared, so kept falls to 2.
    const std::vector<double> lambda = {5.0, 2.0, 1e-20, 0.0, -1e-17, -1e-14};
    const int n = (int)lambda.size();
    std::mt19937_64 rng(21);
    Mat a = with_spectrum(lambda, rng);
    const double missing = std::nan("");
    for (const char *opts : {"z", "."}) {
        SCOPED_TRACE(opts);
        // The NaN fill shows where it goes: option . writes it into the cleared vectors, while z
        // writes zeros and ignores it.
        Solve s = solve(a, n, -1, opts, missing);
        EXPECT_EQ(s.kept, 2);
        EXPECT_NEAR(s.vals[0], 5.0, 1e-13);
        EXPECT_NEAR(s.vals[1], 2.0, 1e-13);
        for (int k = 2; k < n; k++) {
            EXPECT_EQ(s.vals[k], 0.0) << "k=" << k;
            for (int i = 0; i < n; i++) {
                double x = s.vecs[(size_t)i + (size_t)k * n];
                if (*opts == 'z') {
                    EXPECT_EQ(x, 0.0);
                } else {
                    EXPECT_TRUE(std::isnan(x));
                }
            }
        }
        // Only the two kept vectors are checked, as the cleared columns hold zeros or NaN and are
        // no eigenvectors.
        EXPECT_LE(residual(a, n, s.vals, s.vecs, 2), 1e-13);
    }
    // Without the options the small eigenvalues keep their computed values.
    Solve plain = solve(a, n);
    // Index 5 holds -1e-14 in exact arithmetic, the largest in magnitude of the small values, so
    // it is expected to stay nonzero.
    EXPECT_NE(plain.vals[5], 0.0);
    EXPECT_EQ(plain.kept, n);
}

TEST(EigenOptions, UptoExtendsOverTiesWithTheLastRequested)
{
    const std::vector<double> lambda = {3.0, 3.0, 1.0, 0.5};
    std::mt19937_64 rng(2);
    Mat a = with_spectrum(lambda, rng);
    // Request 1 ends on the first 3, tied with the second, so u keeps both; request 3 ends on 1,
    // which has no tie, and stays at 3.
    EXPECT_EQ(solve(a, 4, 1, "u").kept, 2);
    EXPECT_EQ(solve(a, 4, 1, "").kept, 1);
    EXPECT_EQ(solve(a, 4, 3, "u").kept, 3);
    // m = 0 asks for no vectors, yet all four values are still returned.
    Solve none = solve(a, 4, 0, "u");
    EXPECT_EQ(none.kept, 0);
    EXPECT_NEAR(none.vals[0], 3.0, 1e-14);
    EXPECT_NEAR(none.vals[3], 0.5, 1e-14);
}

// A request of m vectors with option t gives, to the bit, the first m
// vectors of a request of all: the cut may fall inside a tie group (the
// tie basis is taken over the whole group) or among small eigenvalues
// that z clears.
TEST(EigenOptions, GroupRequestGivesTheLeadingVectorsOfAFullRequest)
{
    struct Spectrum {
        const char *name;
        std::vector<double> lambda;
        int group_of_first;  // vectors computed for a request of 1 with t
    };
    const Spectrum spectra[] = {
        {"distinct", {5.0, 3.0, 2.0, 1.0, 0.5, 0.25}, 1},
        {"leading pair tied", {3.0, 3.0, 1.0, 0.5, 0.2}, 2},
        {"triple inside", {4.0, 2.0, 2.0, 2.0, 1.0, 0.5, -1.0, -1.0}, 1},
        {"small tail", {5.0, 2.0, 2.0, 1e-20, 0.0, -1e-17}, 1},
    };
    for (const Spectrum &sp : spectra) {
        SCOPED_TRACE(sp.name);
        const int n = (int)sp.lambda.size();
        // Reseeding for each spectrum makes each matrix independent of its place in the array.
        std::mt19937_64 rng(7);
        Mat a = with_spectrum(sp.lambda, rng);
        EXPECT_EQ(solve(a, n, 1, "t").kept, sp.group_of_first);
        for (const char *opts : {"r", "rz"}) {
            SCOPED_TRACE(opts);
            Solve full = solve(a, n, -1, opts);
            const std::string reduced_opts = std::string(opts) + "t";
            // Every cut m from 1 to n is tried, so it lands inside each tie group and, with rz,
            // inside the cleared tail.
            for (int m = 1; m <= n; m++) {
                Solve part = solve(a, n, m, reduced_opts.c_str());
                // With rz the full solve keeps fewer than n vectors, 3 for the small tail where z
                // clears the last three, so only min(m, full.kept) vectors are required and
                // compared.
                ASSERT_GE(part.kept, std::min(m, full.kept)) << "m=" << m;
                // All n values must match to the bit whatever m is, so the cut may affect only the
                // vectors.
                for (int k = 0; k < n; k++)
                    EXPECT_EQ(part.vals[k], full.vals[k]) << "m=" << m << " k=" << k;
                for (int k = 0; k < std::min(m, full.kept); k++)
                    for (int i = 0; i < n; i++)
                        EXPECT_EQ(part.vecs[(size_t)i + (size_t)k * n],
                                  full.vecs[(size_t)i + (size_t)k * n])
                            << "m=" << m << " vector " << k << " component " << i;
            }
        }
    }
}

// TRED3 as published, one row after the other on one thread: the solver
// shares the rows of a large reduction among threads (one per processor)
// and must leave exactly these bits.
static void tred3_serial(int n, double *a, double *d, double *e, double *e2)
{
    unsigned fp = 0;
    // Row i of the packed lower triangle starts at i(i+1)/2 and holds entries 0 to i.
    auto row_at = [a](int i) { return a + (long)i * (i + 1) / 2; };
    // Rows are reduced from the last up; the first i entries of row i form the Householder vector
    // that zeroes all but the last of them.
    for (int i = n - 1; i >= 0; i--) {
        int l = i;
        double *row = row_at(i);
        double h = 0.0, scale = 0.0;
        for (int k = 0; k < l; k++) {
            d[k] = row[k];
            scale += std::fabs(d[k]);
        }
        // A row without off-diagonal entries, or whose entries sum to a negligible magnitude,
        // needs no reflection.
        if (l < 1 || scale <= ZMAEIG_TINY) {
            e[i] = e2[i] = 0.0;
        } else {
            for (int k = 0; k < l; k++) {
                d[k] /= scale;
                h += d[k] * d[k];
            }
            // e2[i] is the squared length of the unscaled row, scale squared times that of the
            // scaled one.
            e2[i] = scale * scale * h;
            double f = d[l - 1];
            // g takes the sign opposite to f, so f - g below adds magnitudes instead of
            // cancelling.
            double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
            e[i] = scale * g;
            // h becomes u'u / 2 for u = d with last entry f - g, the divisor of the reflection I -
            // uu'/h.
            h -= f * g;
            d[l - 1] = f - g;
            // The row keeps scale times u: its other entries already equal scale * d[k], so only
            // the last is written.
            row[l - 1] = scale * d[l - 1];
            if (l > 1) {
                // This loop forms e = A u over the remaining lower triangle: row j supplies its
                // dot with d and, by symmetry, adds d[j] times its entries into e[0..j-1];
                // assigning e[j] rather than adding to it clears what earlier rows left there
                // before later j add their parts.
                for (int j = 0; j < l; j++) {
                    const double *aj = row_at(j);
                    double g2 = zma_ddot(j, aj, d, &fp);
                    fp |= zma_daxpy(j, d[j], aj, e);
                    e[j] = g2 + aj[j] * d[j];
                }
                double f2 = 0.0;
                for (int j = 0; j < l; j++) {
                    // e becomes p = A u / h and f2 the product u'p.
                    e[j] /= h;
                    f2 += e[j] * d[j];
                }
                // hh = u'p / (2h), and e becomes q = p - hh u.
                double hh = f2 / (h + h);
                for (int j = 0; j < l; j++)
                    e[j] -= hh * d[j];
                // The symmetric rank-two update A - u q' - q u', applied to the first j + 1
                // entries of each row j.
                for (int j = 0; j < l; j++) {
                    fp |= zma_daxpy(j + 1, -d[j], e, row_at(j));
                    fp |= zma_daxpy(j + 1, -e[j], d, row_at(j));
                }
            }
        }
        // The diagonal moves to d, and the diagonal slot of the row keeps scale * sqrt(h), which
        // is 0 when no reflection was made.
        d[i] = row[i];
        row[i] = scale * std::sqrt(h);
    }
    // Row 0 has no subdiagonal, so e[0] and e2[0] are set to 0.
    e[0] = e2[0] = 0.0;
}

TEST(EigenTred, SharedReductionGivesTheSerialBits)
{
    // For two large sizes the reduced packed data and d, e and e2 must equal the serial reference
    // bit for bit, with no floating-point condition raised.
    for (int n : {390, 700}) {
        SCOPED_TRACE(n);
        std::mt19937_64 rng(n);
        std::vector<double> packed = pack(random_symmetric(n, rng), n);
        // ref is a separate copy, as the serial reduction overwrites the packed array in place.
        std::vector<double> ref = packed, d(n), e(n), e2(n);
        tred3_serial(n, ref.data(), d.data(), e.data(), e2.data());

        std::vector<double> vals(n), work(ZMAEIG_WORK(n));
        ZMAEIGW s;
        zma_eig_bind(&s, n, packed.data(), vals.data(), work.data());
        zma_tred3(&s);
        EXPECT_EQ(s.fp, 0u);
        EXPECT_TRUE(packed == ref) << "Householder data differ";
        for (int i = 0; i < n; i++) {
            ASSERT_EQ(s.d[i], d[i]) << i;
            ASSERT_EQ(s.e[i], e[i]) << i;
            ASSERT_EQ(s.e2[i], e2[i]) << i;
        }
    }
}

TEST(EigenNotes, CodesDecodeToMessages)
{
    struct Case {
        int code;
        std::vector<int> nums;
        int end;
    } cases[] = {
        {0, {}, 0},          {-1, {1}, 0},        {-10, {4}, 0},         {-11, {1, 4}, 0},
        {-20, {5}, 0},       {-21, {1, 5}, 0},    {-30, {6}, 1},         {-31, {1, 6}, 1},
        {-100, {100}, 0},    {-101, {100, 1}, 0}, {-110, {100, 4}, 0},   {-131, {100, 1, 6}, 1},
    };
    // In the table a hundreds digit 1 gives note 100 first, a units digit 1 gives note 1, the tens
    // digits 1, 2 and 3 give notes 4, 5 and 6 last, and end is 1 only with tens digit 3.
    for (const Case &c : cases) {
        // nums has room for three numbers, the most any case expects; end starts at -1, so a call
        // that never sets it fails the check.
        int nums[3], end = -1;
        int cnt = zma_eig_note_numbers(c.code, nums, &end);
        EXPECT_EQ(std::vector<int>(nums, nums + cnt), c.nums) << "code " << c.code;
        EXPECT_EQ(end, c.end) << "code " << c.code;
    }
}

TEST(EigenNotes, IssuedThroughTheHostWithTheirNumbers)
{
    dmtest::HostFixture fx;
    std::vector<int> added;
    int end = -1;
    // The notes are issued inside a host step so that they reach the fixture's log; the
    // captureless lambda converts to a plain function pointer that receives &added as its context.
    fx.run_step([&] {
        end = zma_eig_issue_notes(
            -31, [](void *ctx, int num) { static_cast<std::vector<int> *>(ctx)->push_back(num); },
            &added);
    });
    EXPECT_EQ(end, 1);
    EXPECT_EQ(added, (std::vector<int>{1, 6}));
    std::string log = fx.log();
    size_t ql = log.find("eigenvalues were computed by bisection");
    size_t failed = log.find("Inverse iteration did not converge");
    EXPECT_NE(ql, std::string::npos) << log;
    EXPECT_NE(failed, std::string::npos) << log;
    EXPECT_LT(ql, failed);
}

TEST(EigenBlas, WrapperComputesAndReportsConditions)
{
    unsigned fp = 0;
    double x[4] = {1.0, 2.0, 3.0, 4.0}, y[4] = {1.0, 1.0, 1.0, 1.0};
    // Small integers keep every product and partial sum exact, so exact equality holds whatever
    // the summation order: 1, 5, 14 and 30.
    for (int n : {1, 2, 3, 4}) {
        double want = 0.0;
        for (int i = 0; i < n; i++)
            want += x[i] * x[i];
        EXPECT_EQ(zma_ddot(n, x, x, &fp), want) << "n=" << n;
    }
    EXPECT_EQ(zma_ddot(0, x, x, &fp), 0.0);
    // daxpy adds alpha x to y and returns the conditions raised: y becomes 3, 5, 7, 9, and then
    // its first two entries drop by x to 2 and 3.
    EXPECT_EQ(zma_daxpy(4, 2.0, x, y), 0u);
    EXPECT_EQ(y[3], 9.0);
    EXPECT_EQ(zma_daxpy(2, -1.0, x, y), 0u);
    EXPECT_EQ(y[0], 2.0);
    EXPECT_EQ(fp, 0u);

    // MXCSR, the SSE control and status word, is read before the calls that raise conditions and
    // must be unchanged after each of them.
    unsigned before = _mm_getcsr();
    double big[3] = {1e308, 1e308, 1e308}, acc[3] = {1e308, 1e308, 1e308};
    // 1e308 + 10 * 1e308 exceeds the largest double, so the overflow bit must be among the
    // returned flags.
    EXPECT_EQ(zma_daxpy(3, 10.0, big, acc) & ZMA_FP_OVERFLOW, ZMA_FP_OVERFLOW);
    EXPECT_EQ(_mm_getcsr(), before) << "the caller's control word comes back";
    double inf = INFINITY, u[3] = {inf, 0.0, 0.0}, v[3] = {0.0, 1.0, 1.0};
    fp = 0;
    // inf * 0 is an invalid operation and makes the dot product NaN; ddot reports it through fp,
    // not through its return value.
    EXPECT_TRUE(std::isnan(zma_ddot(3, u, v, &fp)));
    EXPECT_EQ(fp & ZMA_FP_INVALID, ZMA_FP_INVALID);
    EXPECT_EQ(_mm_getcsr(), before);

    // With several bits set, one name is given, overflow ahead of division by zero ahead of
    // invalid operation; no bits give a null pointer.
    EXPECT_STREQ(zma_fp_name(ZMA_FP_OVERFLOW | ZMA_FP_DIVZERO | ZMA_FP_INVALID), "overflow");
    EXPECT_STREQ(zma_fp_name(ZMA_FP_DIVZERO | ZMA_FP_INVALID), "division by zero");
    EXPECT_STREQ(zma_fp_name(ZMA_FP_INVALID), "invalid operation");
    EXPECT_EQ(zma_fp_name(0), nullptr);
}

// The library calls that may run on the library's own threads: dgemm and
// dsytrd compute, report a non-finite result of a finite input as the
// condition it stands for, pass an input's own NaN on without a report, and
// give the caller's control word back.
TEST(EigenBlas, LibraryCallsReportWhatTheirThreadsMeet)
{
    unsigned before = _mm_getcsr();
    // [1 2; 3 4]' [1 2; 3 4] = [10 14; 14 20] (column-major a)
    double a[4] = {1.0, 3.0, 2.0, 4.0}, c[4] = {0.0, 0.0, 0.0, 0.0};
    // a holds [1 2; 3 4] column-major; with 'T' the product is A'A, written column-major into c.
    EXPECT_EQ(zma_dgemm('T', 'N', 2, 2, 2, a, 2, a, 2, c, 2), 0u);
    EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{10.0, 14.0, 14.0, 20.0}));
    double big[4] = {1e200, 1e200, 1e200, 1e200};
    // Each product 1e200 * 1e200 exceeds the largest double, a non-finite result from finite
    // input, and is reported as exactly the overflow bit.
    EXPECT_EQ(zma_dgemm('T', 'N', 2, 2, 2, big, 2, big, 2, c, 2), ZMA_FP_OVERFLOW);
    EXPECT_EQ(_mm_getcsr(), before);

    // [2 1; 1 2] is already tridiagonal: d = (2, 2), e = 1 up to sign
    const int n = 2;
    double sym[4] = {2.0, 1.0, 1.0, 2.0}, d[2], e[1], tau[1], work[64];
    int info = -1;
    // A 2 x 2 matrix needs no reduction, so d holds its diagonal and e its off-diagonal up to the
    // sign of the reflection.
    EXPECT_EQ(zma_dsytrd_upper(n, sym, d, e, tau, work, 64, &info), 0u);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(d[0], 2.0);
    EXPECT_EQ(d[1], 2.0);
    EXPECT_EQ(std::fabs(e[0]), 1.0);
    // entries near the largest double: the rank-two update overflows
    const int m = 3;
    double huge[9], dh[3], eh[2], th[2], wh[192];
    for (int i = 0; i < 9; i++)
        huge[i] = 1.5e308;
    EXPECT_EQ(zma_dsytrd_upper(m, huge, dh, eh, th, wh, 192, &info) & ZMA_FP_OVERFLOW,
              ZMA_FP_OVERFLOW);
    double nan_in[4] = {std::nan(""), 1.0, 1.0, 2.0};
    EXPECT_EQ(zma_dsytrd_upper(n, nan_in, d, e, tau, work, 64, &info), 0u);
    EXPECT_EQ(_mm_getcsr(), before);
}

// The array-level entry returns at once for an empty matrix, computes the
// values alone for m = 0, and names a bad argument by its position.
TEST(EigenArguments, QuickReturnAndArgumentCodes)
{
    int kept = -1;
    unsigned fp = 99;
    // n = 0 returns success with every pointer null, yet kept and fp are still written, fp from 99
    // to 0.
    EXPECT_EQ(zma_eigsym(0, nullptr, -1, "", 0.0, nullptr, nullptr, nullptr, &kept, &fp), 0);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(fp, 0u);

    // diag(3, 1) packed; m = 0: values only, the vector array is not needed
    std::vector<double> a = {3, 0, 1}, vals(2), work(ZMAEIG_WORK(2));
    EXPECT_EQ(zma_eigsym(2, a.data(), 0, "", 0.0, vals.data(), nullptr, work.data(), &kept, &fp), 0);
    EXPECT_EQ(kept, 0);
    // a diagonal matrix: its values, within the rounding of the solver's scaling
    EXPECT_NEAR(vals[0], 3, 1e-14);
    EXPECT_NEAR(vals[1], 1, 1e-14);

    std::vector<double> z(4);
    struct Case {
        int n;
        bool a, vals, z, work, kept, fp;
        const char *opts;
        int code;
    } cases[] = {
        {-1, true, true, true, true, true, true, "", -1},
        {2, false, true, true, true, true, true, "", -2},
        {2, true, true, true, true, true, true, nullptr, -4},
        {2, true, false, true, true, true, true, "", -6},
        {2, true, true, false, true, true, true, "", -7},
        {2, true, true, true, false, true, true, "", -8},
        {2, true, true, true, true, false, true, "", -9},
        {2, true, true, true, true, true, false, "", -10},
    };
    // The code is minus the position of the bad argument: n is 1, a 2, opts 4, vals 6, z 7, work
    // 8, kept 9 and fp 10, and each case breaks exactly one argument.
    for (const Case &c : cases) {
        // A fresh packed copy for each case keeps any change one call makes to its input from
        // reaching the next.
        std::vector<double> packed = {3, 0, 1};
        EXPECT_EQ(zma_eigsym(c.n, c.a ? packed.data() : nullptr, -1, c.opts, 0.0,
                             c.vals ? vals.data() : nullptr, c.z ? z.data() : nullptr,
                             c.work ? work.data() : nullptr, c.kept ? &kept : nullptr,
                             c.fp ? &fp : nullptr),
                  c.code);
    }
}
