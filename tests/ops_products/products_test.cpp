// Matrix products: every kernel of the table against an independent dense
// product, the kernel and general paths and the scratch file agreeing to
// the bit, and X'X fresh, accumulated and read row by row from disk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>

#include "tests/ops_products/products_fixture.h"

namespace {

using prodtest::Dense;
using prodtest::configurations;
using prodtest::dense;
using prodtest::make;
using prodtest::make_host;
using prodtest::max_diff;
using prodtest::product;
using prodtest::random_for;
using prodtest::with_store;

bool square_type(char t) { return std::strchr("bdlsu", t) != nullptr; }

// Shapes of a triple: square types force the dimensions they touch to 5.
void shapes(const char *triple, int &M, int &K, int &N)
{
    M = 4, K = 7, N = 3;
    bool sq_r = square_type(triple[0]), sq_l = square_type(triple[1]), sq_x = square_type(triple[2]);
    if (sq_r)
        M = N = 5;
    if (sq_l)
        M = K = 5;
    if (sq_x)
        K = N = 5;
    if ((sq_r && (sq_l || sq_x)) || (sq_l && sq_x))
        M = K = N = 5;
}

// What a result of type rt holds of the dense product p (m x n).
Dense as_stored(char rt, const Dense &p, int m, int n)
{
    Dense out(p.size());
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double v = p[static_cast<size_t>(i) * n + j];
            if (rt == 's')
                v = j <= i ? v : p[static_cast<size_t>(j) * n + i];
            if ((rt == 'd' && i != j) || (rt == 'l' && j > i) || (rt == 'u' && i > j))
                v = 0.0;
            out[static_cast<size_t>(i) * n + j] = v;
        }
    return out;
}

const char *const kTable[] = {
    "ccd", "cdc", "clc", "crr", "csc", "ddd", "rbr", "rbs", "rcc", "rcd",
    "rcr", "rcs", "rdc", "rdr", "rds", "rrb", "rrc", "rrd", "rrr", "rrs",
    "rsb", "rsc", "rsd", "rsr", "rss", "scr", "src", "sss", "sul",
};
// Triples without a kernel: the general path alone.
const char *const kOthers[] = {"rlu", "cub", "lll", "sbb", "rcl", "cdd", "ubr"};

// Runs every triple of the list under one configuration; the dense results.
std::vector<Dense> run_triples(const std::string &words, const std::vector<const char *> &triples,
                               std::vector<Dense> *expected)
{
    std::vector<Dense> got;
    auto host = make_host(words);
    EXPECT_EQ(with_store(*host, [&] {
        std::mt19937_64 rng(11);
        for (const char *t : triples) {
            int M, K, N;
            shapes(t, M, K, N);
            Dense a = random_for(t[1], M, K, rng), b = random_for(t[2], K, N, rng);
            make(10, M, K, t[1], a);
            make(11, K, N, t[2], b);
            EXPECT_EQ(zmamult(12, t[0], 10, 11), 0);
            int r = 0, c = 0;
            EXPECT_EQ(zmagord(12, &r, &c), t[0]) << t;
            EXPECT_EQ(r, M) << t;
            EXPECT_EQ(c, N) << t;
            got.push_back(dense(12));
            if (expected)
                expected->push_back(as_stored(t[0], product(a, b, M, K, N), M, N));
        }
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << words << host->log();
    return got;
}

TEST(ZmaMult, EveryKernelAndTheGeneralPathAgreeWithTheDenseProduct)
{
    for (const auto &list : {std::vector<const char *>(std::begin(kTable), std::end(kTable)),
                             std::vector<const char *>(std::begin(kOthers), std::end(kOthers))}) {
        std::vector<Dense> expected;
        std::vector<Dense> first = run_triples("", list, &expected);
        for (size_t k = 0; k < list.size(); ++k)
            EXPECT_LE(max_diff(first[k], expected[k]), 1e-14) << list[k];
        for (const std::string &words : configurations()) {
            std::vector<Dense> other = run_triples(words, list, nullptr);
            ASSERT_EQ(other.size(), first.size());
            for (size_t k = 0; k < list.size(); ++k)
                EXPECT_EQ(other[k], first[k]) << list[k] << " under '" << words << "'";
        }
    }
}

// Which path a product takes, as the trace tells it.
TEST(ZmaMult, KernelTriplesAvoidTheGeneralPath)
{
    struct Case {
        const char *words;
        const char *triple;
        bool general;
    } cases[] = {
        {"zmacomflow=1", "rrr", false}, {"zmacomflow=1", "sul", false},
        {"zmacomflow=1", "rlu", true},  {"zmacomflow=1 zmageneral", "rrr", true},
    };
    for (const Case &c : cases) {
        auto host = make_host(c.words);
        EXPECT_EQ(with_store(*host, [&] {
            zmacb()->mem.limit = 0;   // all in memory, whatever the stress words
            std::mt19937_64 rng(3);
            int M, K, N;
            shapes(c.triple, M, K, N);
            make(10, M, K, c.triple[1], random_for(c.triple[1], M, K, rng));
            make(11, K, N, c.triple[2], random_for(c.triple[2], K, N, rng));
            zmamult(12, c.triple[0], 10, 11);
        }), -1);
        std::string general = std::string("zmamult: general ") + c.triple[0] + " = " + c.triple[1] +
                              " * " + c.triple[2] + ".";
        EXPECT_EQ(host->log().find(general) != std::string::npos, c.general) << c.words << " " << c.triple;
    }
}

// Blocks of the kernels (64 rows, 256 inner, 256 columns) crossed in every
// direction, and outer products (one inner value), which skip the blocks:
// the kernels still give the general path's bits. The last two are large
// enough to be shared among threads (on a machine with more than one
// processor), which must not change a bit either.
TEST(ZmaMult, LargeKernelsGiveTheGeneralBits)
{
    const struct {
        char rt, lt, xt;
        int M, K, N;
    } cases[] = {{'r', 'r', 'r', 70, 300, 260}, {'s', 'r', 'c', 130, 290, 130},
                 {'r', 's', 'c', 140, 140, 70}, {'c', 'r', 'r', 67, 260, 9},
                 {'r', 'c', 'r', 90, 1, 270},   {'c', 'r', 'r', 67, 1, 300},
                 {'r', 'r', 'r', 530, 300, 270}, {'s', 'r', 'c', 600, 300, 600}};
    for (const auto &c : cases) {
        std::vector<Dense> results;
        for (const char *words : {"", "zmageneral"}) {
            auto host = make_host(words);
            EXPECT_EQ(with_store(*host, [&] {
                zmacb()->mem.limit = 0;   // the kernels need memory, whatever the stress words
                std::mt19937_64 rng(17);
                make(10, c.M, c.K, c.lt, random_for(c.lt, c.M, c.K, rng));
                make(11, c.K, c.N, c.xt, random_for(c.xt, c.K, c.N, rng));
                zmamult(12, c.rt, 10, 11);
                results.push_back(dense(12));
            }), -1);
        }
        EXPECT_EQ(results[0], results[1]) << c.rt << c.lt << c.xt;
    }
}

TEST(ZmaMult, ShapesTypesAndOperands)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            // 2 x 3 times 3 x 2, blank type = the store's default type r
            make(10, 2, 3, 'r', {1, 2, 3, 4, 5, 6});
            make(11, 3, 2, 'r', {7, 8, 9, 10, 11, 12});
            zmamult(12, ' ', 10, 11);
            int r, c;
            EXPECT_EQ(zmagord(12, &r, &c), 'r');
            EXPECT_EQ(dense(12), (Dense{58, 64, 139, 154}));
            // the output may be an operand: built in matrix 0, then placed
            zmamult(10, 'c', 10, 11);
            EXPECT_EQ(zmagord(10, &r, &c), 'c');
            EXPECT_EQ(dense(10), (Dense{58, 64, 139, 154}));
            // d x r scales the rows
            make(13, 2, 2, 'd', {2, 0, 0, -3});
            make(14, 2, 3, 'r', {1, 2, 3, 4, 5, 6});
            zmamult(15, 'r', 13, 14);
            EXPECT_EQ(dense(15), (Dense{2, 4, 6, -12, -15, -18}));
            // two non-commuting symmetric matrices into s: the lower triangle
            make(16, 2, 2, 's', {1, 2, 2, 3});
            make(17, 2, 2, 's', {0, 1, 1, 0});
            zmamult(18, 's', 16, 17);   // full product [[2, 1], [3, 2]]
            EXPECT_EQ(dense(18), (Dense{2, 3, 3, 2}));
        }), -1);
        EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << words;
    }
}

TEST(ZmaMult, NonConformingOperandsAreRefused)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        make(10, 2, 3, 'r', {1, 2, 3, 4, 5, 6});
        make(11, 2, 3, 'r', {1, 2, 3, 4, 5, 6});
        int before = zmacb()->proc.error;
        EXPECT_EQ(zmamult(12, 'r', 10, 11), 0);
        EXPECT_EQ(zmacb()->proc.error, before + 1);
    }), -1);
    EXPECT_NE(host->log().find("zmamult: matrices 10 and 11 do not conform."), std::string::npos)
        << host->log();
}

// X'X of a matrix of every type, against the dense cross products.
TEST(ZmaXpx, EveryTypeAgreesWithTheDenseCrossProduct)
{
    const struct {
        char type;
        int m, p;
    } cases[] = {{'r', 9, 4}, {'c', 9, 4}, {'l', 5, 5}, {'s', 5, 5},
                 {'u', 5, 5}, {'b', 5, 5}, {'d', 5, 5}, {'r', 120, 30}};
    std::map<std::string, std::vector<Dense>> runs;
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            std::mt19937_64 rng(23);
            for (const auto &c : cases) {
                Dense x = random_for(c.type, c.m, c.p, rng);
                make(10, c.m, c.p, c.type, x);
                EXPECT_EQ(zmaxpx(11, 10, 0), 0);
                int r, k;
                EXPECT_EQ(zmagord(11, &r, &k), 's');
                EXPECT_EQ(r, c.p);
                Dense xt(x.size());
                for (int i = 0; i < c.m; ++i)
                    for (int j = 0; j < c.p; ++j)
                        xt[static_cast<size_t>(j) * c.m + i] = x[static_cast<size_t>(i) * c.p + j];
                Dense got = dense(11);
                EXPECT_LE(max_diff(got, product(xt, x, c.p, c.m, c.p)), 1e-15 * c.m * c.m) << c.type;
                runs[words].push_back(got);
            }
        }), -1);
        EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << words;
    }
    for (const std::string &words : configurations())
        EXPECT_EQ(runs[words], runs[""]) << words;
}

TEST(ZmaXpx, HandWorkedAccumulationAndRefusals)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            // X = [1 2; 3 4; 5 6]: X'X = [35 44; 44 56]
            make(10, 3, 2, 'r', {1, 2, 3, 4, 5, 6});
            zmaxpx(11, 10, 0);
            EXPECT_EQ(dense(11), (Dense{35, 44, 44, 56}));
            zmaxpx(11, 10, 1);
            EXPECT_EQ(dense(11), (Dense{70, 88, 88, 112}));
            // output = X, accumulating: S + S'S for S = [2 1; 1 3]
            make(12, 2, 2, 's', {2, 1, 1, 3});
            EXPECT_EQ(zmaxpx(12, 12, 1), 0);   // S'S = [5 5; 5 10]
            EXPECT_EQ(dense(12), (Dense{7, 6, 6, 13}));
            // an r output cannot take an accumulation
            make(13, 2, 2, 'r', {0, 0, 0, 0});
            int before = zmacb()->proc.error;
            zmaxpx(13, 10, 1);
            EXPECT_EQ(zmacb()->proc.error, before + 1);
            EXPECT_EQ(dense(13), (Dense{0, 0, 0, 0}));
        }), -1);
        EXPECT_NE(host->log().find("zmaxpx: output matrix 13 must be symmetric."), std::string::npos)
            << words;
    }
}

// zmaxpxb: a large X'X of an r or c X in memory by the BLAS, equal to the
// dense cross product to rounding; everything else is zmaxpx's, bit for bit.
TEST(ZmaXpxb, LargeProductsByTheBlasSmallOnesByTheKernel)
{
    const struct {
        char type;
        int m, p;
        bool blas;   // 0.5 m p^2 reaches the size the BLAS takes
    } cases[] = {{'r', 220, 200, true}, {'c', 130, 260, true}, {'r', 9, 4, false},
                 {'s', 40, 40, false}};
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            std::mt19937_64 rng(31);
            for (const auto &c : cases) {
                SCOPED_TRACE(std::string(1, c.type) + " '" + words + "'");
                Dense x = random_for(c.type, c.m, c.p, rng);
                make(10, c.m, c.p, c.type, x);
                EXPECT_EQ(zmaxpxb(11, 10), 0);
                EXPECT_EQ(zmaxpx(12, 10, 0), 0);
                int r, k;
                EXPECT_EQ(zmagord(11, &r, &k), 's');
                EXPECT_EQ(r, c.p);
                EXPECT_EQ(k, c.p);
                Dense xt(x.size());
                for (int i = 0; i < c.m; ++i)
                    for (int j = 0; j < c.p; ++j)
                        xt[static_cast<size_t>(j) * c.m + i] = x[static_cast<size_t>(i) * c.p + j];
                // entries in [-1, 1]: each sum of m products is within m eps
                // of its value, whatever the order of the sums
                Dense got = dense(11);
                EXPECT_LE(max_diff(got, product(xt, x, c.p, c.m, c.p)),
                          2.220446049250313e-16 * c.m * c.m);
                bool by_blas = c.blas && words.find("zmageneral") == std::string::npos &&
                               words.find("zmalimit") == std::string::npos;
                if (!by_blas) {
                    EXPECT_EQ(got, dense(12));
                }
            }
        }), -1);
        EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << words;
    }
    auto traced = make_host("zmacomflow=1");
    EXPECT_EQ(with_store(*traced, [&] {
        zmacb()->mem.limit = 0;   // room for everything, whatever the stress words
        std::mt19937_64 rng(31);
        make(10, 220, 200, 'r', random_for('r', 220, 200, rng));
        zmaxpxb(11, 10);
    }), -1);
    EXPECT_NE(traced->log().find("zmaxpxb : X'X by the BLAS."), std::string::npos) << traced->log();
}

// A row-major X on the scratch file is read row by row into a result in
// memory: the memory limit leaves room for the small result only.
TEST(ZmaXpx, RowMajorInputOnDiskIsReadRowWise)
{
    auto host = make_host("zmalimit=1200 zmacomflow=1");
    Dense got;
    EXPECT_EQ(with_store(*host, [&] {
        Dense x;
        for (int i = 0; i < 400; ++i)   // rows (1, 2) (3, 4) (5, 6) and zeros
            for (int j = 0; j < 2; ++j)
                x.push_back(i < 3 ? 2.0 * i + j + 1 : 0.0);
        make(10, 400, 2, 'r', x);
        EXPECT_EQ(zmatabl(10, 'm'), 'd');
        zmacb()->mem.limit = zmacb()->mem.memspace + zmacb()->proc.leave + 200;   // not X, but the result
        zmaxpx(11, 10, 0);
        got = dense(11);
    }), -1);
    EXPECT_EQ(got, (Dense{35, 44, 44, 56}));
    EXPECT_NE(host->log().find("zmaxpx : special xpx from disk row-wise."), std::string::npos)
        << host->log();
}

}  // namespace

namespace {

// Under zmaprint the operations list their inputs (level 2) and results.
TEST(ZmaMult, PrintsInputsAndResultUnderZmaprint)
{
    const struct {
        const char *words;
        bool inputs, result;
    } cases[] = {{"zmaprint=2", true, true}, {"zmaprint=1", false, true}, {"", false, false}};
    for (const auto &c : cases) {
        auto host = make_host(c.words);
        EXPECT_EQ(with_store(*host, [&] {
            make(10, 1, 2, 'r', {1, 2});
            make(11, 2, 1, 'r', {3, 4});
            zmamult(12, 'r', 10, 11);
            zmaxpx(13, 10, 0);
        }), -1);
        const std::string log = host->listing();
        EXPECT_EQ(log.find("Matrix number 10(r): zmamult left input") != std::string::npos, c.inputs);
        EXPECT_EQ(log.find("Matrix number 11(r): zmamult right input") != std::string::npos, c.inputs);
        EXPECT_EQ(log.find("Matrix number 10(r): zmaxpx input") != std::string::npos, c.inputs);
        EXPECT_EQ(log.find("Matrix number 12(r): zmamult result") != std::string::npos, c.result);
        EXPECT_EQ(log.find("Matrix number 13(s): zmaxpx result") != std::string::npos, c.result);
    }
}

}  // namespace
