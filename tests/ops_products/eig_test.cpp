// zmaeig on store matrices: the same bits as the array-level solver in
// every configuration (fast, general, everything on the scratch file),
// agreement with LAPACK dsyevr, the input types s, d and b, the options,
// and the note step with its "EigenNote" objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "host/catalogue.h"
#include "host/objects/objects.h"
#include "tests/ops_products/products_fixture.h"
#include "zma/eigen_core.h"

namespace {

using prodtest::Dense;
using prodtest::configurations;
using prodtest::dense;
using prodtest::make;
using prodtest::make_host;
using prodtest::random_for;
using prodtest::with_store;

// Double-precision machine epsilon, 2^-52; every tolerance below is a multiple of it, scaled by
// the order n and, for residuals, by the 1-norm of the matrix.
constexpr double kEps = 2.220446049250313e-16;

// Results of one solve: vals holds the n eigenvalues, vecs the vectors row by row with m entries
// per row, and rc the return code of zmaeig (core_solve leaves it 0).
struct Eig {
    Dense vals;   // n x 1
    Dense vecs;   // n x m, row-major as dense() reads it
    int rc = 0;
};

// zmaeig on a store matrix of type made from the dense a.
Eig store_solve(const Dense &a, int n, char type, int m, const char *opt)
{
    // Builds matrix 10 of the given type from the dense a, then solves with values into matrix 20
    // and vectors into matrix 21; m = -1 asks for all n vectors.
    Eig e;
    make(10, n, n, type, a);
    e.rc = zmaeig(20, 21, 10, m, opt);
    e.vals = dense(20);
    // With m == 0 matrix 21 is not read and vecs stays empty.
    if (m != 0)
        e.vecs = dense(21);
    return e;
}

// The array-level solver on the packed lower triangle of a.
Eig core_solve(const Dense &a, int n, int m, const char *opt)
{
    // Packs the lower triangle row by row: for n = 3 the order is a00, a10, a11, a20, a21, a22.
    std::vector<double> packed;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            packed.push_back(a[static_cast<size_t>(i) * n + j]);
    // mm is the number of vector columns to copy back: a negative m means all, so m = -1 with n =
    // 14 gives 14.
    int mm = m < 0 ? n : m, kept = 0;
    // z has room for all n vectors of length n, whatever m is; the work size comes from
    // ZMAEIG_WORK so it matches what zma_eigsym expects.
    std::vector<double> vals(static_cast<size_t>(n)), work(ZMAEIG_WORK(n)),
        z(static_cast<size_t>(n) * n);
    unsigned fp = 0;
    zma_eigsym(n, packed.data(), m, opt, dmap_host->missing, vals.data(), z.data(), work.data(),
               &kept, &fp);
    Eig e;
    e.vals = vals;
    // The solver writes vector k as column k of z, so row-major entry (i, k) is z[k * n + i].
    for (int i = 0; i < n; ++i)          // column-major n x m to row-major
        for (int k = 0; k < mm; ++k)
            e.vecs.push_back(z[static_cast<size_t>(k) * n + i]);
    return e;
}

// Largest absolute column sum of a row-major n x n matrix: for rows {1, -2} and {3, 4} the column
// sums are 4 and 6, so the result is 6.
double norm1(const Dense &a, int n)
{
    double best = 0.0;
    for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += std::fabs(a[static_cast<size_t>(i) * n + j]);
        best = std::max(best, s);
    }
    return best;
}

// Residual and orthonormality of the row-major n x m vectors.
void check_pairs(const Dense &a, int n, const Eig &e, int m)
{
    // Residual bound 20 n eps times the 1-norm; the 1e-300 floor keeps the bound above zero when
    // the matrix is all zeros.
    double tol = 20.0 * n * kEps * std::max(norm1(a, n), 1e-300);
    // For each vector k the test measures the 2-norm of A v_k - lambda_k v_k, then compares the
    // dot products with vectors 0..k against the identity.
    for (int k = 0; k < m; ++k) {
        double r2 = 0.0;
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                s += a[static_cast<size_t>(i) * n + j] * e.vecs[static_cast<size_t>(j) * m + k];
            s -= e.vals[static_cast<size_t>(k)] * e.vecs[static_cast<size_t>(i) * m + k];
            r2 += s * s;
        }
        EXPECT_LE(std::sqrt(r2), tol) << "vector " << k;
        for (int l = 0; l <= k; ++l) {
            double d = 0.0;
            for (int i = 0; i < n; ++i)
                d += e.vecs[static_cast<size_t>(i) * m + k] * e.vecs[static_cast<size_t>(i) * m + l];
            EXPECT_NEAR(d, k == l ? 1.0 : 0.0, 100.0 * n * kEps) << k << "," << l;
        }
    }
}

// Each input type gets its own random matrix, solved in every configuration; the results must
// equal the array-level solver bit for bit and be close to LAPACK in values and residuals.
TEST(ZmaEig, StoreTypesMatchTheCoreBitsAndLapack)
{
    const int n = 14;
    for (char type : {'s', 'd', 'b'}) {
        // Seeding with the type letter fixes one matrix per type, so every configuration sees the
        // same input.
        std::mt19937_64 rng(type);
        Dense a = random_for(type, n, n, rng);
        std::vector<double> lv, lz;
        prodtest::lapack(a, n, lv, lz);
        Dense first_vals, first_vecs;
        for (const std::string &words : configurations()) {
            auto host = make_host(words);
            EXPECT_EQ(with_store(*host, [&] {
                Eig got = store_solve(a, n, type, -1, "s");
                Eig core = core_solve(a, n, -1, "s");
                EXPECT_EQ(got.rc, 0);
                EXPECT_EQ(got.vals, core.vals) << type << " '" << words << "'";
                EXPECT_EQ(got.vecs, core.vecs) << type << " '" << words << "'";
                for (int k = 0; k < n; ++k)
                    EXPECT_NEAR(got.vals[static_cast<size_t>(k)], lv[static_cast<size_t>(k)],
                                20.0 * n * kEps * norm1(a, n));
                check_pairs(a, n, got, n);
                int r, c;
                // Values come back as an n x 1 matrix of type r, vectors as a matrix of type c
                // with n columns.
                EXPECT_EQ(zmagord(20, &r, &c), 'r');
                EXPECT_EQ(r, n);
                EXPECT_EQ(c, 1);
                EXPECT_EQ(zmagord(21, &r, &c), 'c');
                EXPECT_EQ(c, n);
                // The first configuration's output becomes the reference that all later
                // configurations must match exactly.
                if (first_vals.empty()) {
                    first_vals = got.vals;
                    first_vecs = got.vecs;
                } else {   // repeated runs, any configuration: identical bits
                    EXPECT_EQ(got.vals, first_vals);
                    EXPECT_EQ(got.vecs, first_vecs);
                }
            }), -1);
            EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << words << host->log();
        }
    }
}

TEST(ZmaEig, LargerRandomMatrixAgreesWithLapack)
{
    // 120 by TRED3; 230 by blocks in memory, by TRED3 when the store spills
    // (no room for the full-storage scratch) and then one vector at a time.
    for (int n : {120, 230}) {
        SCOPED_TRACE(n);
        std::mt19937_64 rng(99);
        Dense a = random_for('s', n, n, rng);
        std::vector<double> lv, lz;
        prodtest::lapack(a, n, lv, lz);
        // The empty word list runs in memory; zmalimit=2 makes the store spill to the scratch
        // file.
        for (const char *words : {"", "zmalimit=2"}) {
            auto host = make_host(words);
            EXPECT_EQ(with_store(*host, [&] {
                if (*words == '\0')
                    zmacb()->mem.limit = 0;   // room for everything, whatever the stress words
                Eig got = store_solve(a, n, 's', -1, "");
                for (int k = 0; k < n; ++k)
                    EXPECT_NEAR(got.vals[static_cast<size_t>(k)], lv[static_cast<size_t>(k)],
                                20.0 * n * kEps * norm1(a, n));
                check_pairs(a, n, got, n);
                if (*words == '\0') {   // in memory: the array-level solve's bits
                    Eig core = core_solve(a, n, -1, "");
                    EXPECT_EQ(got.vals, core.vals);
                    EXPECT_EQ(got.vecs, core.vecs);
                }
            }), -1);
            EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << words << host->log();
        }
    }
}

// The values come back in decreasing order, 5, 2, -1, and vector k is the unit vector at the
// position of the k-th largest diagonal entry.
TEST(ZmaEig, DiagonalInputGivesSortedValuesAndUnitVectors)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        Eig e = store_solve({2, 0, 0, 0, -1, 0, 0, 0, 5}, 3, 'd', -1, "");
        EXPECT_EQ(e.vals, (Dense{5, 2, -1}));
        for (int i = 0; i < 3; ++i)   // unit vectors, up to sign: e_2, e_0, e_1
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(std::fabs(e.vecs[static_cast<size_t>(i) * 3 + k]),
                          i == (k == 0 ? 2 : k == 1 ? 0 : 1) ? 1.0 : 0.0);
        // A 1 x 1 matrix gives its own entry as the value and a vector of length one with entry
        // +-1.
        Eig one = store_solve({7}, 1, 's', -1, "");
        EXPECT_EQ(one.vals, (Dense{7}));
        EXPECT_EQ(std::fabs(one.vecs[0]), 1.0);
    }), -1);
}

// Option "s" leaves matrix 10 as it was; without it the solve overwrites the input.
TEST(ZmaEig, InputKeptOnlyWithOptionS)
{
    auto host = make_host("");
    Dense a = {4, 1, 0, 1, 3, 1, 0, 1, 2};
    EXPECT_EQ(with_store(*host, [&] {
        make(10, 3, 3, 's', a);
        zmaeig(20, 21, 10, -1, "s");
        EXPECT_EQ(dense(10), a);
        zmaeig(20, 21, 10, -1, "");
        EXPECT_NE(dense(10), a);
    }), -1);
}

// A type r input fails with return code 1 and a log message, even though its values are symmetric.
TEST(ZmaEig, RowMajorInputIsRefused)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        make(10, 2, 2, 'r', {1, 2, 2, 1});
        EXPECT_EQ(zmaeig(20, 21, 10, -1, ""), 1);
        EXPECT_EQ(zmatabl(20, 't'), '.');
    }), -1);
    EXPECT_NE(host->log().find("zmaeig: input matrix 10 is not symmetric."), std::string::npos);
}

// A rank-2 matrix of order 5: three eigenvalues at rounding level.
Dense rank_two()
{
    // The matrix is 3 v v^T + w w^T; v and w are independent, so two eigenvalues are clearly
    // nonzero and the other three are zero in exact arithmetic.
    const double v[5] = {1, 2, 0, -1, 1}, w[5] = {0, 1, 1, 1, -2};
    Dense a(25);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            a[static_cast<size_t>(i) * 5 + j] = 3 * v[i] * v[j] + w[i] * w[j];
    return a;
}

// Under both "z" and "." the three small eigenvalues come back as exactly 0; their vectors are
// zeros under "z" and NaN under ".".
TEST(ZmaEig, SmallEigenvalueOptions)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            for (const char *opt : {"z", "."}) {
                Eig e = store_solve(rank_two(), 5, 's', -1, opt);
                EXPECT_GT(e.vals[1], 1.0);
                for (int k = 2; k < 5; ++k) {
                    EXPECT_EQ(e.vals[static_cast<size_t>(k)], 0.0) << opt;
                    for (int i = 0; i < 5; ++i) {
                        double v = e.vecs[static_cast<size_t>(i) * 5 + k];
                        if (opt[0] == 'z')
                            EXPECT_EQ(v, 0.0);
                        else
                            EXPECT_TRUE(std::isnan(v));
                    }
                }
            }
        }), -1);
    }
}

// The matrix diag(2, 2, 1) has a tied top pair; only one vector is requested, and matrix 21 keeps
// that single column even when "u" works on the whole tie.
TEST(ZmaEig, UptoComputesTiedVectorsAndReturnsTheRequested)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            Dense a = {2, 0, 0, 0, 2, 0, 0, 0, 1};
            Eig plain = store_solve(a, 3, 's', 1, "s");
            Eig upto = store_solve(a, 3, 's', 1, "su");
            int r, c;
            zmagord(21, &r, &c);
            EXPECT_EQ(c, 1);
            EXPECT_EQ(upto.vals, (Dense{2, 2, 1}));
            // with the tie seen whole, the vector is the canonical one: the
            // first row of R of an orthogonal 2 x 2 group is +-e0
            ASSERT_EQ(upto.vecs.size(), 3u);
            EXPECT_NEAR(std::fabs(upto.vecs[0]), 1.0, 4 * kEps);
            EXPECT_LE(std::fabs(upto.vecs[1]), 4 * kEps);
            EXPECT_EQ(upto.vecs[2], 0.0);
            ASSERT_EQ(plain.vecs.size(), 3u);
            EXPECT_EQ(plain.vecs[2], 0.0);
        }), -1);
    }
}

// Under option "r" each of the four returned vectors has a positive sum of entries.
TEST(ZmaEig, TidyRuleGivesPositiveSums)
{
    std::mt19937_64 rng(5);
    Dense a = random_for('s', 9, 9, rng);
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        Eig e = store_solve(a, 9, 's', 4, "r");
        for (int k = 0; k < 4; ++k) {
            double s = 0.0;
            for (int i = 0; i < 9; ++i)
                s += e.vecs[static_cast<size_t>(i) * 4 + k];
            EXPECT_GT(s, 0.0) << k;
        }
    }), -1);
}

// The log line shows the chosen strategy: when the store spills, one vector is transformed at a
// time; when everything fits in memory, all vectors are transformed together.
TEST(ZmaEig, VectorsOnDiskAreTransformedOneAtATime)
{
    std::mt19937_64 rng(8);
    Dense a = random_for('s', 10, 10, rng);
    auto host = make_host("zmalimit=2 zmacomflow=1");
    EXPECT_EQ(with_store(*host, [&] { store_solve(a, 10, 's', -1, ""); }), -1);
    EXPECT_NE(host->log().find("zmaeig : process one eigenvector at a time."), std::string::npos);
    auto mem = make_host("zmacomflow=1");
    EXPECT_EQ(with_store(*mem, [&] {
        zmacb()->mem.limit = 0;   // room for everything, whatever the stress words
        store_solve(a, 10, 's', -1, "");
    }), -1);
    EXPECT_NE(mem->log().find("zmaeig : process all eigenvectors."), std::string::npos);
}

// The output manager of a step, as the procedure gets it from the root.
void *output_manager()
{
    // Asks the object root for the manager with request 147; entry 0 carries tag 144 and the
    // address that receives the manager, and entry 1 stays zeroed by the memset.
    void *root = nullptr, *manager = nullptr;
    host_object_root(&root, 0);
    host_param p[2];
    std::memset(p, 0, sizeof p);
    p[0].tag = 144;
    p[0].type = HOST_PTYPE_OBJECT;
    p[0].v.out = &manager;
    host_object_request(root, 147, 0, p);
    return manager;
}

TEST(ZmaEigNotes, NotesBecomeEigenNoteObjectsAfterRequest435)
{
    // code is passed to the note step and end is its expected result; requests are the ids the
    // manager receives, and notes gives the set-271 catalogue numbers that each 358 request must
    // carry, in order.
    struct Case {
        const char *words;
        const char *opt;
        int code;
        int end;
        std::vector<int64_t> requests;   // what the manager receives, in order
        std::vector<int> notes;          // set-271 numbers of the notes
    } cases[] = {
        {"", "", -131, 1, {435, 358, 358, 358}, {100, 1, 6}},
        {"", "", -21, 0, {358, 358}, {1, 5}},
        {"", "n", -21, 0, {}, {}},
        {"zmaeignote", "n", -10, 0, {358}, {4}},
        {"", "", 0, 0, {}, {}},
    };
    // Each case runs on a fresh host: it installs the manager, runs the note step and records the
    // note state, which must exist exactly when code is negative.
    for (const Case &c : cases) {
        auto host = make_host(c.words);
        int end = -1;
        void *state = nullptr;
        EXPECT_EQ(with_store(*host, [&] {
            zmacb()->proc.outmgr = output_manager();
            end = zma_eig_note_step(c.code, c.opt);
            state = zmacb()->proc.notestate;
        }), -1);
        EXPECT_EQ(end, c.end) << c.code;
        auto &objects = host->session().objects();
        // After the step the session may have released the manager, so the last manager it had is
        // checked instead.
        auto *mgr = objects.manager() ? objects.manager() : objects.last_manager();
        ASSERT_NE(mgr, nullptr);
        std::vector<int64_t> ids;
        for (const auto &r : mgr->received)
            ids.push_back(r.id);
        EXPECT_EQ(ids, c.requests) << c.code << " " << c.opt;
        EXPECT_EQ(state != nullptr, c.code < 0) << c.code;
        // Each 358 request takes the next expected note number, whose catalogue text must appear
        // in the second of its five tagged parameters.
        size_t note = 0;
        for (const auto &r : mgr->received) {
            if (r.id != 358)
                continue;
            ASSERT_LT(note, c.notes.size());
            std::string text = host->session().catalogue().text(271, c.notes[note++]);
            ASSERT_EQ(r.params.size(), 5u);
            EXPECT_EQ(r.params[0].tag, 138);
            EXPECT_EQ(r.params[0].text, "EigenNote");
            EXPECT_EQ(r.params[1].tag, 577);
            EXPECT_EQ(r.params[1].text, text);
            EXPECT_EQ(r.params[2].tag, 280);
            EXPECT_EQ(r.params[2].integer, 1);
            EXPECT_EQ(r.params[3].tag, 371);
            EXPECT_EQ(r.params[3].integer, 1);
            EXPECT_EQ(r.params[4].tag, 273);
            EXPECT_EQ(r.params[4].integer, 'c');
        }
    }
}

// For code -131 the three notes appear in this order: the recompute note, then the bisection note,
// then the convergence failure.
TEST(ZmaEigNotes, MessagesInTheirOrder)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] { zma_eig_note_step(-131, ""); }), -1);
    std::string log = host->log();
    size_t again = log.find("computed again"), ql = log.find("by bisection"),
           failed = log.find("did not converge for some");
    ASSERT_NE(again, std::string::npos) << log;
    ASSERT_NE(ql, std::string::npos);
    ASSERT_NE(failed, std::string::npos);
    EXPECT_LT(again, ql);
    EXPECT_LT(ql, failed);
}

}  // namespace
