// zmascop: every letter against hand-worked values, under the fast path,
// the general path and with everything on the utility data set; the
// storage-order rules (stored elements only, index fill), in-place use and
// the invalid letter.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/ops_arith/arith_fixture.h"

namespace {

using arith::diff;
using arith::miss;

struct ScopCase {
    char op;
    double x;
    std::vector<double> in;     // a 1 x n row, type r
    std::vector<double> want;
};

const double E1 = std::exp(1.0);

std::vector<ScopCase> scop_cases()
{
    const double M = miss();
    return {
        {'*', 2.0, {1, -2, 3.5, 0, M, 4}, {2, -4, 7, 0, M, 8}},
        {'+', 1.5, {1, -2, 0}, {2.5, -0.5, 1.5}},
        {'-', 10.0, {1, -2, 0}, {9, 12, 10}},
        {'/', 1.0, {2, 1e-9, -4, 0, 0.5, -1e-8}, {0.5, 0, -0.25, 0, 2, 0}},
        {'/', 3.0, {2e-8, -6}, {1.5e8, -0.5}},
        {'2', 0.0, {3, -2, 0.5}, {9, 4, 0.25}},
        {'<', 1.0, {0, 2, M, 1}, {0, 1, 1, 1}},
        {'>', 1.0, {0, 2, M, 1}, {1, 2, 1, 1}},
        {'.', 2.0, {1, 2, 3, M}, {M, 1, 1, M}},
        {'a', 0.0, {-3, 2, -0.0}, {3, 2, 0}},
        {'b', 2.0, {3, 1, 0}, {4, 0, -0.5}},
        {'b', 0.0, {E1, 1}, {1, 0}},
        {'c', 7.0, {1, M, 3}, {7, 7, 7}},
        {'c', 0.0, {1, M, 3}, {0, 0, 0}},
        {'c', M, {1, 2}, {M, M}},
        {'e', 2.0, {3, -1, 0}, {8, 0.5, 1}},
        {'e', 0.0, {0, 1}, {1, E1}},
        {'f', 0.001, {2.0004, 2.4, -1.5, -2.9995, 0.0005}, {2, 2.4, -1.5, -3, 0}},
        {'f', -0.5, {-1.5, 2.5, 2.4, 1.6}, {-2, 3, 2, 2}},
        {'f', 0.4, {-1.5, 2.6}, {-1.5, 3}},
        {'i', 1.0, {9, 9, 9, 9}, {1, 2, 3, 4}},
        {'i', -0.5, {9, 9}, {-0.5, 0.5}},
        {'l', 0.0, {1, E1 * E1}, {0, 2}},
        {'l', 10.0, {1000, 0.01}, {3, -2}},
        {'l', 2.0, {8, 0.25}, {3, -2}},
        {'m', 0.0, {1, M, 0, -5}, {1, 0, 1, 1}},
        {'n', 5.0, {1, M, 0}, {1, 5, 0}},
        {'p', 0.5, {4, 2.25, 0}, {2, 1.5, 0}},
        {'p', -0.5, {4, 1e-9, 0.25}, {0.5, 0, 2}},
        {'p', -1.0, {2, 1e-9, -4}, {0.5, 0, -0.25}},
        {'p', 2.0, {3, -2}, {9, 4}},
        {'p', 0.0, {5, 0}, {1, 1}},
        {'p', 3.0, {1e-9, 2}, {1e-27, 8}},
        {'r', 0.5, {1.3, -1.25, 0.2, 0.25, -0.2}, {1.5, -1.5, 0, 0.5, 0}},
        {'r', 10.0, {14, 15, -15, -24}, {10, 20, -20, -20}},
        {'s', 0.0, {M, 1e-20, 2, -3, 1e-9, -1e-7}, {0, 0, 1, -1, 0, -1}},
        // infinities and NaNs have every exponent bit set: missing values
        {'s', 0.0, {HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""), 1e308}, {0, 0, 0, 0, 1}},
        {'t', 0.0, {-2.5, 2.5, 3, -0.0}, {-3, 2, 3, 0}},
        {'x', 1.0, {1, M, -1}, {2, M, 0}},
        {'y', 3.0, {2, M, -1}, {6, M, -3}},
        {'z', 1.0, {0.5, 1, 2, M, -3}, {0, 1, 2, 0, 0}},
    };
}

class ScopConfig : public ::testing::TestWithParam<const char *> {};

// Every letter, out != in and in place, against the hand-worked values.
TEST_P(ScopConfig, LettersMatchHandValues)
{
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        for (const ScopCase &c : scop_cases()) {
            int n = static_cast<int>(c.in.size());
            arith::put(1, 1, n, 'r', c.in);
            zmascop(2, c.x, c.op, 1);
            EXPECT_EQ(zmaent(2)->type, 'r');
            EXPECT_EQ(zmaent(2)->nrows, 1);
            EXPECT_EQ(zmaent(2)->ncols, n);
            EXPECT_EQ(diff(arith::stored(2), c.want, 1e-15), "")
                << "letter " << c.op << " x=" << c.x;
            EXPECT_EQ(diff(arith::stored(1), c.in), "") << "input changed by " << c.op;
            zmascop(1, c.x, c.op, 1);
            EXPECT_EQ(diff(arith::stored(1), c.want, 1e-15), "")
                << "in place, letter " << c.op << " x=" << c.x;
        }
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << host->log();
}

// Only stored elements are visited, in storage order, for every type.
TEST_P(ScopConfig, StoredElementsOnly)
{
    auto host = arith::make_host(GetParam());
    EXPECT_EQ(arith::with_store(*host, [&] {
        // l: lower triangle changed, the upper stays zero.
        arith::put_stored(1, 3, 3, 'l', {1, 2, 3, 4, 5, 6});
        zmascop(2, 10.0, '+', 1);
        EXPECT_EQ(diff(arith::logical(2), {11, 0, 0, 12, 13, 0, 14, 15, 16}), "");
        // u keeps its storage order (upper triangle by columns).
        arith::put(3, 3, 3, 'u', {1, 2, 4, 0, 3, 5, 0, 0, 6});
        zmascop(4, 2.0, '*', 3);
        EXPECT_EQ(diff(arith::logical(4), {2, 4, 8, 0, 6, 10, 0, 0, 12}), "");
        // s, b, d: each stored value once.
        arith::put_stored(5, 3, 3, 's', {1, 2, 3, 4, 5, 6});
        zmascop(5, 1.0, '+', 5);
        EXPECT_EQ(diff(arith::logical(5), {2, 3, 5, 3, 4, 6, 5, 6, 7}), "");
        arith::put_stored(6, 3, 3, 'b', {1, 2, 3});
        zmascop(6, 2.0, '2', 6);
        EXPECT_EQ(diff(arith::stored(6), {1, 4, 9}), "");
        EXPECT_EQ(diff(arith::logical(6), {1, 4, 9, 4, 1, 4, 9, 4, 1}), "");
        arith::put_stored(7, 3, 3, 'd', {2, 4, 8});
        zmascop(7, 1.0, '/', 7);
        EXPECT_EQ(diff(arith::logical(7), {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.125}), "");
        // Index fill in storage order: a c matrix counts down its columns,
        // an l matrix along its packed rows.
        arith::put_stored(8, 2, 3, 'c', {9, 9, 9, 9, 9, 9});
        zmascop(9, 0.0, 'i', 8);
        EXPECT_EQ(zmaent(9)->type, 'c');
        EXPECT_EQ(diff(arith::logical(9), {0, 2, 4, 1, 3, 5}), "");
        zmascop(1, 1.0, 'i', 1);
        EXPECT_EQ(diff(arith::stored(1), {1, 2, 3, 4, 5, 6}), "");
        // Constant fill of an existing 3 x 3 r matrix with 0 and with missing.
        arith::put_stored(10, 3, 3, 'r', {1, 2, 3, 4, 5, 6, 7, 8, 9});
        zmascop(10, 0.0, 'c', 10);
        EXPECT_EQ(diff(arith::stored(10), std::vector<double>(9, 0.0)), "");
        zmascop(10, miss(), 'c', 10);
        EXPECT_EQ(diff(arith::stored(10), std::vector<double>(9, miss())), "");
    }), -1);
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos) << host->log();
}

INSTANTIATE_TEST_SUITE_P(Configs, ScopConfig, ::testing::ValuesIn(arith::kConfigs));

// The store's tolerance decides what is small.
TEST(Scop, ToleranceComesFromTheStore)
{
    auto host = arith::make_host("");
    EXPECT_EQ(arith::with_store(*host, [&] {
        zmacb()->proc.tolerance = 1e-3;
        arith::put(1, 1, 4, 'r', {5e-4, -2e-3, 1e-3, 0});
        zmascop(2, 1.0, '/', 1);
        EXPECT_EQ(diff(arith::stored(2), {0, -500, 0, 0}), "");
        zmascop(2, 0.0, 's', 1);
        EXPECT_EQ(diff(arith::stored(2), {0, -1, 0, 0}), "");
        zmascop(2, -1.0, 'p', 1);
        EXPECT_EQ(diff(arith::stored(2), {0, -500, 0, 0}), "");
    }), -1);
}

// The general line shows which path ran: none for the kernels in memory,
// one per call with zmageneral.
TEST(Scop, FastPathTakenInMemory)
{
    for (const char *words : {"zmacomflow=2", "zmacomflow=2 zmageneral"}) {
        auto host = arith::make_host(words);
        bool memory = false;
        EXPECT_EQ(arith::with_store(*host, [&] {
            zmacb()->mem.limit = 0;   // room for everything, whatever the words
            arith::put(1, 2, 2, 'r', {1, 2, 3, 4});
            memory = arith::in_memory(1);
            zmascop(2, 2.0, '*', 1);
            zmascop(2, 0.5, 'p', 1);
            zmascop(2, 1.0, 'c', 1);
            zmascop(2, 1.0, 't', 1);     // no kernel: general everywhere
        }), -1);
        ASSERT_TRUE(memory);
        std::string log = host->log();
        bool general = std::string(words).find("zmageneral") != std::string::npos;
        EXPECT_EQ(arith::count_of(log, "zmascop: general r(*)."), general ? 1 : 0) << log;
        EXPECT_EQ(arith::count_of(log, "zmascop: general r(p)."), general ? 1 : 0);
        EXPECT_EQ(arith::count_of(log, "zmascop: general r(t)."), 1);
        EXPECT_EQ(arith::count_of(log, "zmascop: 2 "), 4);
        EXPECT_EQ(arith::count_of(log, "zmascop: rc=0."), 4);
    }
}

// An invalid letter is reported; the result holds missing values.
TEST(Scop, InvalidLetter)
{
    auto host = arith::make_host("zmaabort=5");
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put(1, 1, 2, 'r', {1, 2});
        zmascop(2, 1.0, 'q', 1);
        EXPECT_EQ(diff(arith::stored(2), {miss(), miss()}), "");
        EXPECT_EQ(zmacb()->proc.error, 1);
    }), -1);
    EXPECT_EQ(arith::count_of(host->log(), "ERROR: zmascop: invalid operation q."), 1);
}

// With the default zmaabort the invalid letter ends the step.
TEST(Scop, InvalidLetterEndsTheStep)
{
    auto host = arith::make_host("");
    EXPECT_EQ(arith::with_store(*host, [&] {
        arith::put(1, 1, 2, 'r', {1, 2});
        zmascop(2, 1.0, '?', 1);
        ADD_FAILURE() << "the step went on";
    }), 1012);
}

}  // namespace
