// zmaredu and zmasort: every statistic per column, per row and over the
// whole matrix against hand-worked values, NaN handling of the step
// rules, packed inputs read as logical matrices; the value ordering with
// missing codes and the exact order of the diminishing-increment sort.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "tests/ops_arith/arith_fixture.h"

namespace {

using arith::diff;
using arith::miss;
using arith::miss_code;

struct ReduCase {
    char stat, rtype;
    std::vector<double> want;
};

class ReduConfig : public ::testing::TestWithParam<const char *> {};

// X = [[1, -2, 3, 4], [5, 6, -7, 8], [9, 10, 11, 0.5]] as r and as c.
TEST_P(ReduConfig, StatisticsByHand)
{
    const ReduCase cases[] = {
        {'+', 'c', {6, 12, 30.5}},
        {'+', 'r', {15, 14, 7, 12.5}},
        {'+', 's', {48.5}},
        {'.', 'c', {1.5, 3, 7.625}},
        {'.', 'r', {5, 14.0 / 3.0, 7.0 / 3.0, 12.5 / 3.0}},
        {'.', 's', {48.5 / 12.0}},
        {'*', 'c', {-24, -1680, 495}},
        {'*', 'r', {45, -120, -231, 16}},
        {'s', 'r', {107, 140, 179, 80.25}},
        {'s', 'c', {30, 174, 302.25}},
        {'s', 's', {506.25}},
        {'<', 'r', {1, -2, -7, 0.5}},
        {'<', 'c', {-2, -7, 0.5}},
        {'<', 's', {-7}},
        {'>', 'r', {9, 10, 11, 8}},
        {'>', 's', {11}},
        {'(', 'c', {1, 5, 0.5}},
        {')', 'c', {4, 8, 11}},
        {')', 'r', {9, 10, 11, 8}},
        {')', 's', {11}},
        {'b', 'r', {2, 2, 2, 1}},
        {'b', 'c', {3, 3, 2}},
        {'l', 'r', {0, 0, 1, 2}},
        {'l', 'c', {1, 2, 3}},
        {'m', 'r', {1, 1, 1, 1}},
        {'x', 'c', {30, 174, 302.25}},
    };
    const std::vector<double> X = {1, -2, 3, 4, 5, 6, -7, 8, 9, 10, 11, 0.5};
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        for (char type : {'r', 'c'}) {
            arith::put(1, 3, 4, type, X);
            for (const ReduCase &c : cases) {
                zmaredu(2, 1, c.stat, c.rtype);
                EXPECT_EQ(zmaent(2)->type, 'r');
                EXPECT_EQ(zmaent(2)->nrows, c.rtype == 'c' ? 3 : 1);
                EXPECT_EQ(zmaent(2)->ncols, c.rtype == 'r' ? 4 : 1);
                EXPECT_EQ(diff(arith::stored(2), c.want, 1e-15), "")
                    << c.stat << " " << c.rtype << " on type " << type;
            }
        }
        // Output = input: the result replaces the input.
        zmaredu(1, 1, '+', 's');
        EXPECT_EQ(diff(arith::stored(1), {48.5}), "");
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos);
}

// The edge cases that matter: ties, missing values, NaN in the step rules,
// logarithms and packed inputs.
TEST_P(ReduConfig, EdgeCases)
{
    const double M = miss();
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put(1, 4, 1, 'r', {3, 7, 7, 1});
        zmaredu(2, 1, 'b', 'r');
        EXPECT_EQ(diff(arith::stored(2), {1}), "");
        zmaredu(2, 1, 'l', 'r');
        EXPECT_EQ(diff(arith::stored(2), {3}), "");
        // Columns with and without a missing value.
        arith::put(3, 3, 3, 'c', {1, 1, 3, M, 2, M, 2, 3, 1});
        zmaredu(2, 3, 'm', 'r');
        EXPECT_EQ(diff(arith::stored(2), {0, 1, 0}), "");
        zmaredu(2, 3, 'x', 'r');
        EXPECT_EQ(diff(arith::stored(2), {M, 14, M}), "");
        zmaredu(2, 3, 'x', 's');
        EXPECT_EQ(diff(arith::stored(2), {M}), "");
        zmaredu(2, 3, 'm', 's');
        EXPECT_EQ(diff(arith::stored(2), {0}), "");
        // A NaN replaces the running minimum; l takes it too.
        arith::put(4, 3, 2, 'r', {3, 3, M, 1, 1, M});
        zmaredu(2, 4, '<', 'r');
        EXPECT_EQ(diff(arith::stored(2), {1, M}), "");
        zmaredu(2, 4, '>', 'r');
        EXPECT_EQ(diff(arith::stored(2), {1, M}), "");
        zmaredu(2, 4, 'l', 'r');
        EXPECT_EQ(diff(arith::stored(2), {2, 2}), "");
        zmaredu(2, 4, 'b', 'r');
        EXPECT_EQ(diff(arith::stored(2), {0, 0}), "");
        // Absolute values.
        arith::put(5, 1, 2, 'r', {-5, 2});
        zmaredu(2, 5, ')', 'c');
        EXPECT_EQ(diff(arith::stored(2), {5}), "");
        zmaredu(2, 5, '(', 'c');
        EXPECT_EQ(diff(arith::stored(2), {2}), "");
        // Sum of natural logarithms.
        arith::put(6, 1, 3, 'r', {1, std::exp(1.0), std::exp(2.0)});
        zmaredu(2, 6, 'n', 's');
        EXPECT_EQ(diff(arith::stored(2), {3}, 1e-15), "");
        // Packed inputs are logical matrices: an l matrix has zeros above
        // the diagonal, an s matrix both triangles, a b matrix its bands.
        arith::put_stored(7, 3, 3, 'l', {1, 2, 3, 4, 5, 6});
        zmaredu(2, 7, '<', 'r');
        EXPECT_EQ(diff(arith::stored(2), {1, 0, 0}), "");
        zmaredu(2, 7, '+', 'c');
        EXPECT_EQ(diff(arith::stored(2), {1, 5, 15}), "");
        arith::put_stored(8, 3, 3, 's', {1, 2, 3, 4, 5, 6});
        zmaredu(2, 8, '+', 'r');
        EXPECT_EQ(diff(arith::stored(2), {7, 10, 15}), "");
        arith::put_stored(9, 3, 3, 'b', {1, 2, 3});
        zmaredu(2, 9, '+', 's');
        EXPECT_EQ(diff(arith::stored(2), {17}), "");
        arith::put_stored(10, 3, 3, 'u', {1, 2, 3, 4, 5, 6});
        zmaredu(2, 10, '.', 's');
        EXPECT_EQ(diff(arith::stored(2), {21.0 / 9.0}, 1e-15), "");
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos);
}

// The whole-matrix fold takes the columns in turn, each from its first row,
// a column's fold its rows in order and a row's fold its columns in order,
// whatever the storage: on values whose sums depend on the order, the bits
// of those loops, for shapes that gather several groups of columns and fold
// rows side by side in blocks with a rest.
TEST_P(ReduConfig, FoldsKeepTheirOrder)
{
    const struct {
        int rows, cols;
    } shapes[] = {{50, 40}, {9000, 13}, {3, 70000}};
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        unsigned seed = 7;
        for (const auto &sh : shapes) {
            std::vector<double> x((size_t)sh.rows * sh.cols);
            for (double &v : x) {
                seed = seed * 1103515245u + 12345u;
                v = std::ldexp((double)(seed >> 8) - 8388608.0, (int)(seed % 40) - 20);
            }
            for (char stat : {'+', 's', ')'}) {
                auto step = [stat](double v, double w) {
                    return stat == '+' ? v + w
                         : stat == 's' ? v + w * w
                                       : (v > std::fabs(w) ? v : std::fabs(w));
                };
                double want = stat == ')' ? std::fabs(x[0]) : 0.0;
                std::vector<double> columns((size_t)sh.cols);
                for (int j = 0; j < sh.cols; ++j) {
                    double col = stat == ')' ? std::fabs(x[(size_t)j]) : 0.0;
                    for (int i = 0; i < sh.rows; ++i) {
                        want = step(want, x[(size_t)i * sh.cols + j]);
                        col = step(col, x[(size_t)i * sh.cols + j]);
                    }
                    columns[(size_t)j] = col;
                }
                std::vector<double> rows((size_t)sh.rows);
                for (int i = 0; i < sh.rows; ++i) {
                    double row = stat == ')' ? std::fabs(x[(size_t)i * sh.cols]) : 0.0;
                    for (int j = 0; j < sh.cols; ++j)
                        row = step(row, x[(size_t)i * sh.cols + j]);
                    rows[(size_t)i] = row;
                }
                for (char type : {'r', 'c'}) {
                    arith::put(1, sh.rows, sh.cols, type, x);
                    zmaredu(2, 1, stat, 's');
                    EXPECT_EQ(arith::stored(2), std::vector<double>{want})
                        << stat << " " << sh.rows << "x" << sh.cols << " " << type;
                    zmaredu(2, 1, stat, 'r');
                    EXPECT_EQ(arith::stored(2), columns)
                        << stat << " by columns " << sh.rows << "x" << sh.cols << " " << type;
                    zmaredu(2, 1, stat, 'c');
                    EXPECT_EQ(arith::stored(2), rows)
                        << stat << " by rows " << sh.rows << "x" << sh.cols << " " << type;
                }
            }
        }
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Configs, ReduConfig, ::testing::ValuesIn(arith::kConfigs));

TEST(Redu, InvalidRequests)
{
    auto host = arith::make_host("zmaabort=9");
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put(1, 2, 2, 'r', {1, 2, 3, 4});
        zmaredu(2, 1, 'b', 's');
        EXPECT_EQ(zmacb()->proc.error, 1);
        EXPECT_EQ(diff(arith::stored(2), {0}), "");
        zmaredu(2, 1, '?', 'r');
        EXPECT_EQ(zmacb()->proc.error, 2);
        EXPECT_EQ(diff(arith::stored(2), {0, 0}), "");
        zmaredu(2, 1, '+', 'q');   // computes nothing: 2 keeps its contents
        EXPECT_EQ(zmacb()->proc.error, 3);
        EXPECT_EQ(diff(arith::stored(2), {0, 0}), "");
    }), -1);
    std::string log = host->log();
    EXPECT_EQ(arith::count_of(log, "ERROR: zmaredu: 'b' or 'l' statistics are invalid with 's' "
                                   "reduction."),
              1);
    EXPECT_EQ(arith::count_of(log, "ERROR: zmaredu: ? is an invalid statistic."), 1);
    EXPECT_EQ(arith::count_of(log, "ERROR: zmaredu: q is an invalid reduction type."), 1);
}

// A NaN with the complemented code in byte 5 (the other encoding read).
double byte5_code(char c)
{
    uint64_t bits = 0xFFF0000000000001ull | (static_cast<uint64_t>(static_cast<unsigned char>(~c)) << 40);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

struct CompareCase {
    double a, b;
    int want;
};

TEST(Sort, ValueOrdering)
{
    auto host = arith::make_host("");
    EXPECT_EQ(host->run_step([&] {
        const double M = miss(), A = miss_code('A'), B = miss_code('B'), Z = miss_code('Z');
        const double U = miss_code('_'), D = miss_code('-');
        const CompareCase cases[] = {
            {1, 2, -1},  {2, 2, 0},   {3, 2, 2},   {-0.0, 0.0, 0}, {1, M, 2},  {M, 1, -1},
            {M, M, 1},   {A, A, 0},   {A, B, -1},  {B, A, 2},      {M, A, -1}, {A, M, 2},
            {D, M, -1},  {D, D, 0},   {U, Z, 2},   {Z, U, -1},     {-INFINITY, M, 1},
            {byte5_code('C'), B, 2},  {byte5_code('C'), miss_code('C'), 0},
            {byte5_code('.'), M, 1},  {std::nan(""), M, 1},
        };
        for (const CompareCase &c : cases)
            EXPECT_EQ(zma_compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
        EXPECT_EQ(zma_missing_code(M), '.');
        EXPECT_EQ(zma_missing_code(A), 'A');
        EXPECT_EQ(zma_missing_code(byte5_code('Q')), 'Q');
        EXPECT_EQ(zma_missing_code(2.0), 0);
        EXPECT_EQ(zma_missing_code(INFINITY), '.');
    }), -1);
}

class SortConfig : public ::testing::TestWithParam<const char *> {};

TEST_P(SortConfig, OrdersByHand)
{
    const double M = miss(), A = miss_code('A');
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        // Missing values first, by code; then numbers ascending.
        arith::put(1, 4, 1, 'r', {3, M, 1, A});
        zmasort(2, 1);
        EXPECT_EQ(zmaent(2)->type, 'c');
        EXPECT_EQ(diff(arith::stored(2), {1, 3, 2, 0}), "");
        arith::put(1, 2, 1, 'r', {A, M});
        zmasort(2, 1);
        EXPECT_EQ(diff(arith::stored(2), {1, 0}), "");
        // Six rows: increments 4 then 1; the ties land where the passes
        // put them (rows 4 before 1 and 2 before 0), worked by hand.
        for (char type : {'r', 'c'}) {
            arith::put(3, 6, 2, type, {5, 6, 3, 5, 5, 4, 1, 3, 3, 2, 2, 1});
            zmasort(4, 3);
            EXPECT_EQ(zmaent(4)->nrows, 6);
            EXPECT_EQ(zmaent(4)->ncols, 2);
            EXPECT_EQ(diff(arith::logical(4), {3, 5, 5, 4, 4, 3, 1, 2, 2, 1, 0, 0}), "")
                << "type " << type;
        }
        // At most four rows: equal values keep their input order.
        arith::put(5, 4, 1, 'c', {2, 2, 1, 2});
        zmasort(5, 5);
        EXPECT_EQ(diff(arith::stored(5), {2, 0, 1, 3}), "");
        // Fourteen rows: increments 13, 4, 1; a permutation that sorts.
        std::vector<double> v = {9, 3, 14, 1, 7, 12, 5, 2, 11, 8, 13, 4, 10, 6};
        arith::put(6, 14, 1, 'r', v);
        zmasort(7, 6);
        std::vector<double> order = arith::stored(7);
        ASSERT_EQ(order.size(), v.size());
        for (size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(v[static_cast<size_t>(order[k])], static_cast<double>(k + 1));
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Configs, SortConfig, ::testing::ValuesIn(arith::kConfigs));

TEST(Sort, EmptyAndNonRectangular)
{
    auto host = arith::make_host("zmaabort=9");
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put(1, 0, 3, 'r', {});
        zmasort(2, 1);
        EXPECT_EQ(zmaent(2)->nrows, 0);
        EXPECT_EQ(zmaent(2)->ncols, 3);
        EXPECT_EQ(zmacb()->proc.error, 0);
        arith::put_stored(3, 2, 2, 's', {1, 2, 3});
        zmasort(4, 3);
        EXPECT_EQ(zmacb()->proc.error, 1);
    }), -1);
    EXPECT_EQ(arith::count_of(host->log(), "ERROR: zmasort: input matrix must be rectangular."), 1);
}

}  // namespace
