// zmaelop: the letter table with its NaN rules, broadcasting of row and
// column vectors in both operand positions and for r and c layouts
// (checked against an independent broadcast loop), the result type rule,
// the inner product over packed types, in-place use, conformance, and
// the floating-point discipline of the BLAS sum.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>

#include "tests/ops_arith/arith_fixture.h"

namespace {

using arith::diff;
using arith::miss;

class ElopConfig : public ::testing::TestWithParam<const char *> {};

struct PairCase {
    char op;
    std::vector<double> want;
};

// a = (1, ., 2, 3), b = (2, 1, ., 3) as 1 x 4 r rows.
TEST_P(ElopConfig, LettersAndMissingValues)
{
    const double M = miss();
    const PairCase cases[] = {
        {'+', {3, M, M, 6}},     {'-', {-1, M, M, 0}},   {'*', {2, M, M, 9}},
        {'/', {0.5, M, M, 1}},   {'<', {1, 1, 1, 0}},    {'>', {0, 0, 0, 0}},
        {'=', {0, 1, 1, 1}},     {'l', {1, 1, 1, 1}},    {'g', {0, 0, 0, 1}},
        {'n', {1, 0, 0, 0}},     {'b', {2, 1, M, 3}},    {'s', {1, 1, M, 3}},
        {'r', {1, M, M, 3}},     {'u', {2, M, M, 3}},    {'x', {2, M, M, 9}},
        {'z', {2, 0, 0, 9}},     {'i', {}},
    };
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put(1, 1, 4, 'r', {1, M, 2, 3});
        arith::put(2, 1, 4, 'r', {2, 1, M, 3});
        for (const PairCase &c : cases) {
            if (c.op == 'i')
                continue;
            zmaelop(3, ' ', 1, c.op, 2);
            EXPECT_EQ(zmaent(3)->type, 'r');
            EXPECT_EQ(diff(arith::stored(3), c.want), "") << "letter " << c.op;
        }
        // Ordered comparisons and extremes without NaN.
        arith::put(4, 1, 3, 'r', {1, 2, 3});
        arith::put(5, 1, 3, 'r', {2, 2, 2});
        const PairCase ordered[] = {{'<', {1, 0, 0}}, {'>', {0, 0, 1}}, {'=', {0, 1, 0}},
                                    {'l', {1, 1, 0}}, {'g', {0, 1, 1}}, {'n', {1, 0, 1}},
                                    {'b', {2, 2, 3}}, {'s', {1, 2, 2}}};
        for (const PairCase &c : ordered) {
            zmaelop(3, ' ', 4, c.op, 5);
            EXPECT_EQ(diff(arith::stored(3), c.want), "") << "letter " << c.op;
        }
        // Power: 0 for a small base; no guard on division.
        arith::put(6, 1, 4, 'r', {2, 1e-9, 4, 9});
        arith::put(7, 1, 4, 'r', {3, 2, 0.5, 0});
        zmaelop(3, ' ', 6, 'p', 7);
        EXPECT_EQ(diff(arith::stored(3), {8, 0, 2, 1}), "");
        arith::put(8, 1, 2, 'r', {1, -1});
        arith::put(9, 1, 2, 'r', {0, 0});
        zmaelop(3, ' ', 8, '/', 9);
        EXPECT_EQ(diff(arith::stored(3), {INFINITY, -INFINITY}), "");
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << host->log();
}

// The logical element of a w x h matrix given row by row, broadcast.
double bget(const std::vector<double> &v, int rows, int cols, int i, int j)
{
    return v[static_cast<size_t>(rows == 1 ? 0 : i) * cols + (cols == 1 ? 0 : j)];
}

double apply(char op, double a, double b)
{
    switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return a / b;
    case 'r': return std::isfinite(b) ? a : b;
    default: return a >= b ? 1.0 : 0.0;   // 'g'
    }
}

struct Shape {
    int rows, cols;
};

// Broadcasting in every position and layout, for the kernel letters and
// one general letter, against an independent loop.
TEST_P(ElopConfig, BroadcastAgainstIndependentLoop)
{
    const double M = miss();
    const std::vector<double> X = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, M};   // 3 x 4
    const std::vector<double> col = {1, 2, 4};                              // 3 x 1
    const std::vector<double> row = {10, 20, M, 40};                        // 1 x 4
    const std::vector<double> one = {5};
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        struct Operand {
            const std::vector<double> *v;
            Shape s;
        };
        const Operand mat = {&X, {3, 4}}, cv = {&col, {3, 1}}, rv = {&row, {1, 4}};
        const Operand first_row = {&row, {1, 4}}, scalar = {&one, {1, 1}};
        const struct {
            Operand l, r;
        } pairs[] = {{mat, cv}, {cv, mat}, {mat, rv}, {rv, mat}, {mat, mat},
                     {first_row, scalar}, {scalar, first_row}, {cv, cv}};
        for (char ltype : {'r', 'c'}) {
            for (char rtype : {'r', 'c'}) {
                for (const auto &p : pairs) {
                    for (char op : {'+', '-', '*', '/', 'r', 'g', 'i'}) {
                        // The inner product runs on the data without missing values.
                        std::vector<double> lv = *p.l.v, rv2 = *p.r.v;
                        if (op == 'i') {
                            for (double &v : lv)
                                v = std::isnan(v) ? 3.0 : v;
                            for (double &v : rv2)
                                v = std::isnan(v) ? 3.0 : v;
                        }
                        arith::put(1, p.l.s.rows, p.l.s.cols, ltype, lv);
                        arith::put(2, p.r.s.rows, p.r.s.cols, rtype, rv2);
                        int nr = std::max(p.l.s.rows, p.r.s.rows);
                        int nc = std::max(p.l.s.cols, p.r.s.cols);
                        std::vector<double> want;
                        double sum = 0.0;
                        for (int i = 0; i < nr; ++i)
                            for (int j = 0; j < nc; ++j) {
                                double a = bget(lv, p.l.s.rows, p.l.s.cols, i, j);
                                double b = bget(rv2, p.r.s.rows, p.r.s.cols, i, j);
                                want.push_back(apply(op, a, b));
                                sum += a * b;
                            }
                        zmaelop(3, ' ', 1, op, 2);
                        std::string what = std::string("op ") + op + " types " + ltype + rtype +
                                           " shapes " + std::to_string(p.l.s.rows) + "x" +
                                           std::to_string(p.l.s.cols) + " " +
                                           std::to_string(p.r.s.rows) + "x" +
                                           std::to_string(p.r.s.cols);
                        if (op == 'i') {
                            EXPECT_EQ(zmaent(3)->nrows, 1) << what;
                            EXPECT_EQ(zmaent(3)->ncols, 1) << what;
                            EXPECT_EQ(diff(arith::stored(3), {sum}), "") << what;
                            continue;
                        }
                        EXPECT_EQ(zmaent(3)->nrows, nr) << what;
                        EXPECT_EQ(zmaent(3)->ncols, nc) << what;
                        EXPECT_EQ(diff(arith::logical(3), want), "") << what;
                    }
                }
            }
        }
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos);
}

// Row and column vectors subtracted from a 3 x 4 matrix, worked by hand.
TEST_P(ElopConfig, VectorSubtractionByHand)
{
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put(1, 3, 4, 'r', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        arith::put(2, 3, 1, 'r', {1, 2, 3});
        arith::put(3, 1, 4, 'c', {10, 20, 30, 40});
        // The stress words leave the operands on the utility data set.
        EXPECT_EQ(arith::in_memory(1),
                  std::string(GetParam()) != "zmalimit=2" && !arith::stress_words());
        zmaelop(4, ' ', 1, '-', 2);
        EXPECT_EQ(diff(arith::logical(4), {0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9}), "");
        zmaelop(4, ' ', 1, '-', 3);
        EXPECT_EQ(diff(arith::logical(4),
                       {-9, -18, -27, -36, -5, -14, -23, -32, -1, -10, -19, -28}), "");
        zmaelop(4, ' ', 2, '-', 1);
        EXPECT_EQ(diff(arith::logical(4), {0, -1, -2, -3, -3, -4, -5, -6, -6, -7, -8, -9}), "");
        zmaelop(4, ' ', 1, 'i', 2);   // row sums 10, 26, 42 weighted 1, 2, 3
        EXPECT_EQ(diff(arith::stored(4), {188}), "");
        // In place on the left operand: the matrix keeps its array.
        double *before = zmaent(1)->ptr;
        zmaelop(1, ' ', 1, '-', 2);
        EXPECT_EQ(zmaent(1)->ptr, before);
        EXPECT_EQ(diff(arith::logical(1), {0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9}), "");
        // Output is the vector operand: built aside and moved into it.
        zmaelop(2, ' ', 1, '+', 2);
        EXPECT_EQ(zmaent(2)->nrows, 3);
        EXPECT_EQ(zmaent(2)->ncols, 4);
        EXPECT_EQ(diff(arith::logical(2), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), "");
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos);
}

// Result types and packed operands.
TEST_P(ElopConfig, ResultTypesAndPackedOperands)
{
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        // s + column vector: the vector rule gives s, which becomes r.
        arith::put_stored(1, 3, 3, 's', {1, 2, 3, 4, 5, 6});
        arith::put(2, 3, 1, 'c', {1, 2, 3});
        zmaelop(3, ' ', 1, '+', 2);
        EXPECT_EQ(zmaent(3)->type, 'r');
        EXPECT_EQ(diff(arith::logical(3), {2, 3, 5, 4, 5, 7, 7, 8, 9}), "");
        // Equal types keep their type: s + s is s.
        zmaelop(3, ' ', 1, '*', 1);
        EXPECT_EQ(zmaent(3)->type, 's');
        EXPECT_EQ(diff(arith::stored(3), {1, 4, 9, 16, 25, 36}), "");
        // Different non-vector types: the store's default type.
        arith::put(4, 3, 3, 'c', {1, 1, 1, 1, 1, 1, 1, 1, 1});
        zmaelop(3, ' ', 1, '-', 4);
        EXPECT_EQ(zmaent(3)->type, 'r');
        EXPECT_EQ(diff(arith::logical(3), {0, 1, 3, 1, 2, 4, 3, 4, 5}), "");
        // Explicit result types compute only their stored part.
        arith::put(5, 3, 3, 'r', {1, 2, 3, 4, 5, 6, 7, 8, 9});
        zmaelop(3, 'l', 5, '+', 4);
        EXPECT_EQ(zmaent(3)->type, 'l');
        EXPECT_EQ(diff(arith::stored(3), {2, 5, 6, 8, 9, 10}), "");
        zmaelop(3, 'u', 5, '+', 4);
        EXPECT_EQ(diff(arith::stored(3), {2, 3, 6, 4, 7, 10}), "");
        arith::put_stored(6, 3, 3, 'd', {1, 2, 3});
        zmaelop(3, 'd', 6, '*', 5);
        EXPECT_EQ(diff(arith::stored(3), {1, 10, 27}), "");
        arith::put_stored(7, 3, 3, 'b', {1, 2, 3});
        arith::put(8, 3, 3, 'r', std::vector<double>(9, 10.0));
        zmaelop(3, 'b', 7, '+', 8);
        EXPECT_EQ(diff(arith::stored(3), {11, 12, 13}), "");
        // l with l stays l; the unstored part reads 0.
        arith::put_stored(9, 3, 3, 'l', {1, 2, 3, 4, 5, 6});
        zmaelop(10, ' ', 9, '+', 9);
        EXPECT_EQ(zmaent(10)->type, 'l');
        EXPECT_EQ(diff(arith::logical(10), {2, 0, 0, 4, 6, 0, 8, 10, 12}), "");
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos);
}

// The inner product is the sum over all logical elements, whatever the types.
TEST_P(ElopConfig, InnerProductOverPackedTypes)
{
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put_stored(1, 3, 3, 's', {1, 2, 3, 4, 5, 6});   // [[1,2,4],[2,3,5],[4,5,6]]
        arith::put_stored(2, 3, 3, 's', {1, 1, 1, 1, 1, 1});
        zmaelop(3, ' ', 1, 'i', 2);
        EXPECT_EQ(diff(arith::stored(3), {32}), "");
        zmaelop(3, ' ', 1, 'i', 1);
        EXPECT_EQ(diff(arith::stored(3), {136}), "");
        arith::put_stored(4, 3, 3, 'b', {1, 2, 3});            // [[1,2,3],[2,1,2],[3,2,1]]
        arith::put_stored(5, 3, 3, 'b', {1, 1, 1});
        zmaelop(3, ' ', 4, 'i', 5);
        EXPECT_EQ(diff(arith::stored(3), {17}), "");
        zmaelop(3, ' ', 4, 'i', 4);
        EXPECT_EQ(diff(arith::stored(3), {37}), "");
        arith::put_stored(6, 3, 3, 'l', {1, 2, 3, 4, 5, 6});
        zmaelop(3, ' ', 6, 'i', 6);
        EXPECT_EQ(diff(arith::stored(3), {91}), "");
        zmaelop(3, ' ', 6, 'i', 1);   // l against s: 1 + 2*2 + 3*3 + 4*4 + 5*5 + 6*6
        EXPECT_EQ(diff(arith::stored(3), {91}), "");
        EXPECT_EQ(zmaent(3)->type, 'r');
    }), -1);
}

INSTANTIATE_TEST_SUITE_P(Configs, ElopConfig, ::testing::ValuesIn(arith::kConfigs));

// Operands that do not conform, and an invalid letter.
TEST(Elop, ConformanceAndLetters)
{
    auto host = arith::make_host("zmaabort=9");
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put(1, 3, 4, 'r', std::vector<double>(12, 1.0));
        arith::put(2, 1, 1, 'r', {2});
        arith::put(3, 3, 3, 'r', std::vector<double>(9, 1.0));
        arith::put(4, 1, 4, 'r', {1, 2, 3, 4});
        zmaelop(5, ' ', 1, '-', 2);   // 1 x 1 against 3 x 4
        EXPECT_EQ(zmacb()->proc.error, 1);
        EXPECT_EQ(diff(arith::stored(5), std::vector<double>(12, miss())), "");
        zmaelop(5, ' ', 1, '+', 3);   // 3 x 4 against 3 x 3
        EXPECT_EQ(zmacb()->proc.error, 2);
        zmaelop(5, ' ', 4, '+', 2);   // 1 x 1 against a row conforms
        EXPECT_EQ(zmacb()->proc.error, 2);
        EXPECT_EQ(diff(arith::stored(5), {3, 4, 5, 6}), "");
        zmaelop(5, ' ', 4, '%', 4);
        EXPECT_EQ(zmacb()->proc.error, 3);
        EXPECT_EQ(diff(arith::stored(5), std::vector<double>(4, miss())), "");
    }), -1);
    std::string log = host->log();
    EXPECT_EQ(arith::count_of(log, "ERROR: zmaelop: matrices 1 and 2 do not conform."), 1);
    EXPECT_EQ(arith::count_of(log, "ERROR: zmaelop: matrices 1 and 3 do not conform."), 1);
    EXPECT_EQ(arith::count_of(log, "ERROR: zmaelop: invalid operation: %."), 1);
}

// The general line and the in-place sum through BLAS.
TEST(Elop, PathsAndInPlaceSum)
{
    for (const char *words : {"zmacomflow=1", "zmacomflow=1 zmageneral"}) {
        auto host = arith::make_host(words);
        EXPECT_EQ(arith::with_store(*host, [&] {
            zmacb()->mem.limit = 0;
            arith::put(1, 2, 3, 'r', {1, 2, 3, 4, 5, 6});
            arith::put(2, 2, 3, 'r', {10, 20, 30, 40, 50, 60});
            ASSERT_TRUE(arith::in_memory(1));
            zmaelop(1, ' ', 1, '+', 2);
            EXPECT_EQ(diff(arith::stored(1), {11, 22, 33, 44, 55, 66}), "");
            zmaelop(3, ' ', 1, '<', 2);
            EXPECT_EQ(diff(arith::stored(3), {0, 0, 0, 0, 0, 0}), "");
            // Broadcasts along rows of r and columns of c take the vector path.
            arith::put(4, 2, 1, 'r', {1, 2});
            arith::put(5, 1, 3, 'c', {1, 2, 3});
            arith::put(6, 2, 3, 'c', {1, 2, 3, 4, 5, 6});
            zmaelop(3, ' ', 1, '-', 4);
            EXPECT_EQ(diff(arith::logical(3), {10, 21, 32, 42, 53, 64}), "");
            zmaelop(3, ' ', 5, '*', 6);
            EXPECT_EQ(diff(arith::logical(3), {1, 4, 9, 4, 10, 18}), "");
            zmaelop(3, ' ', 6, '/', 4);
            EXPECT_EQ(diff(arith::logical(3), {1, 2, 3, 2, 2.5, 3}), "");
        }), -1);
        std::string log = host->log();
        bool general = std::string(words).find("zmageneral") != std::string::npos;
        EXPECT_EQ(arith::count_of(log, "zmaelop: general r = r + r."), general ? 1 : 0) << log;
        EXPECT_EQ(arith::count_of(log, "zmaelop: general r = r < r."), 1);
        EXPECT_EQ(arith::count_of(log, "zmaelop: general r = r - r."), general ? 1 : 0);
        EXPECT_EQ(arith::count_of(log, "zmaelop: general c = c * c."), general ? 1 : 0);
        EXPECT_EQ(arith::count_of(log, "zmaelop: general c = c / r."), general ? 1 : 0);
        EXPECT_EQ(arith::count_of(log, "zmaelop: 1  ( ) = 1  + 2 ."), 1);
    }
}

struct FpCase {
    std::vector<double> a, b;
    const char *name;   // the condition reported, null for none
};

// A floating-point condition in the BLAS sum ends the step with an error
// line; the process and the caller's exception masks and rounding go on.
TEST(Elop, FloatingPointConditionsEndTheStep)
{
    const double big = 1e308;
    const FpCase cases[] = {
        {{big, big, big}, {big, 0, 0}, "overflow"},
        {{INFINITY, 1, 2}, {-INFINITY, 1, 2}, "invalid operation"},
        {{big, INFINITY, 1}, {big, -INFINITY, 1}, "overflow"},   // overflow is named first
        {{1, 2, 3}, {miss(), 1, 1}, nullptr},                   // a quiet NaN raises nothing
        {{big, big}, {big, big}, nullptr},                      // two elements: no BLAS
    };
    for (const FpCase &c : cases) {
        auto host = arith::make_host("");
        unsigned csr = _mm_getcsr();
        int n = static_cast<int>(c.a.size());
        std::vector<double> got;
        int code = arith::with_store(*host, [&] {
            zmacb()->mem.limit = 0;
            arith::put(1, 1, n, 'r', c.a);
            arith::put(2, 1, n, 'r', c.b);
            zmaelop(1, ' ', 1, '+', 2);
            got = arith::stored(1);
        });
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, csr & ~0x3Fu);   // masks and rounding kept
        if (c.name == nullptr) {
            EXPECT_EQ(code, -1);
            ASSERT_EQ(got.size(), c.a.size());
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_TRUE(arith::same_value(got[k], c.a[k] + c.b[k]));
            continue;
        }
        EXPECT_EQ(code, 1012) << c.name;
        EXPECT_EQ(arith::count_of(host->log(), std::string("ERROR: zmaelop: floating-point ") +
                                                   c.name + " in the BLAS sum (daxpy)."),
                  1)
            << host->log();
        EXPECT_TRUE(got.empty());
    }
}

}  // namespace
