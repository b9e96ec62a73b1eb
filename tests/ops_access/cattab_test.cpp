// zmacatt and zmacatb: the levels of column groups and the table crossing
// the row groups' levels with the column groups' (zmacatt), or every
// group's levels with every group's (the Burt table, zmacatb), counted in
// one pass. Small cases worked by hand, then many rows against an
// independent model (std::map keyed by the groups' bytes, sums in row
// order) with levels first met long after the first block, and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "module/com.h"
#include "tests/ops_access/ops_fixture.h"

namespace {

using opstest::configurations;
using opstest::dense;
using opstest::make;
using opstest::make_host;
using opstest::with_store;

using opstest::Bytes;
using opstest::bytes_of;

// Levels sort by the bytes of the little-endian doubles: 2 < 3 < 1 (their
// seventh bytes are 0x00, 0x08 and 0xF0; the first six are zero).
// Row side: column 0 (levels 2, 3, 1); column side: column 1 (3, 1), then
// column 2 (2, 3). Weights 1, 2, 4, ... tell every case's share apart.
TEST(OpsCatTab, SmallTableByHand)
{
    const std::vector<double> in = {2, 1, 3,  //
                                    1, 1, 2,  //
                                    2, 3, 3,  //
                                    3, 1, 2,  //
                                    2, 1, 2,  //
                                    1, 3, 3};
    const std::vector<double> weights = {1, 2, 4, 8, 16, 32};
    // case by case: row level of column 0, column level of columns 1 and 2
    const std::vector<double> weighted = {4, 17, 16, 5,  //
                                          0, 8, 8, 0,    //
                                          32, 2, 2, 32};
    const std::vector<double> counted = {1, 2, 1, 2,  //
                                         0, 1, 1, 0,  //
                                         1, 1, 1, 1};
    const int first[3] = {0, 1, 2}, width[3] = {1, 1, 1};
    for (const std::string &words : configurations()) {
        for (char wtype : {'r', 'c', ' '}) {
            SCOPED_TRACE(words + " weight type " + wtype);
            auto host = make_host(words);
            EXPECT_EQ(with_store(*host, [&] {
                make(3, 6, 3, 'r', in);
                if (wtype != ' ')
                    make(7, 6, 1, wtype, weights);
                int counts[3] = {-1, -1, -1};
                ASSERT_EQ(zmacatt(4, 5, 6, 3, 3, 1, first, width, 0.0, wtype == ' ' ? ZMA_NOARG : 7, counts), 0);
                EXPECT_EQ(counts[0], 3);
                EXPECT_EQ(counts[1], 2);
                EXPECT_EQ(counts[2], 2);
                EXPECT_EQ(dense(4), (std::vector<double>{2, 3, 1}));
                EXPECT_EQ(dense(5), (std::vector<double>{3, 1, 2, 3}));
                EXPECT_EQ(dense(6), wtype == ' ' ? counted : weighted);
                EXPECT_EQ(zmatabl(3, 't'), 'r');  // the input is left as it was
                EXPECT_EQ(dense(3), in);
            }), -1);
        }
    }
}

// Two row groups (widths 1 and 2) against two column groups (widths 1 and
// 1), over more rows than three blocks hold, with new levels (sorting first
// and last) met in the last rows; weights of no exact binary form, so any
// other order of adding would show.
TEST(OpsCatTab, ManyRowsAgainstTheModel)
{
    const int rows = 40000, cols = 6, n = 4, nrg = 2;
    const int first[n] = {0, 1, 4, 5}, width[n] = {1, 2, 1, 1};
    const unsigned levels[cols] = {7, 3, 4, 1, 30, 12};
    std::mt19937 rng(2024);
    std::vector<double> v, w;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            v.push_back(static_cast<double>(rng() % levels[c]) + 0.25);
        w.push_back(static_cast<double>(rng() % 1000) / 7.0);
    }
    v[static_cast<size_t>(rows - 3) * cols + 0] = -4.0;   // a late level of group 0
    v[static_cast<size_t>(rows - 2) * cols + 4] = 1e300;  // and of group 2
    v[static_cast<size_t>(rows - 1) * cols + 5] = 0.0;    // group 3: zero sorts first
    std::vector<std::map<Bytes, int>> rank(n);
    std::vector<std::vector<double>> labels(2);
    const int widest[2] = {2, 1};
    for (int g = 0; g < n; ++g) {
        std::map<Bytes, std::vector<double>> model;
        for (int r = 0; r < rows; ++r) {
            const double *at = &v[static_cast<size_t>(r) * cols + first[g]];
            model[bytes_of(at, width[g])] = std::vector<double>(at, at + width[g]);
        }
        int pos = 0;
        for (auto &kv : model) {
            rank[g][kv.first] = pos++;
            std::vector<double> row = kv.second;
            row.resize(widest[g < nrg ? 0 : 1], -1.0);
            labels[g < nrg ? 0 : 1].insert(labels[g < nrg ? 0 : 1].end(), row.begin(), row.end());
        }
    }
    int off[n];
    int nrows = 0, ncols = 0;
    for (int g = 0; g < n; ++g) {
        int &side = g < nrg ? nrows : ncols;
        off[g] = side;
        side += static_cast<int>(rank[g].size());
    }
    std::vector<double> weighted(static_cast<size_t>(nrows) * ncols, 0.0), counted = weighted;
    for (int r = 0; r < rows; ++r) {
        int at[n];
        for (int g = 0; g < n; ++g)
            at[g] = off[g] + rank[g][bytes_of(&v[static_cast<size_t>(r) * cols + first[g]], width[g])];
        for (int g = 0; g < nrg; ++g)
            for (int h = nrg; h < n; ++h) {
                weighted[static_cast<size_t>(at[g]) * ncols + at[h]] += w[r];
                counted[static_cast<size_t>(at[g]) * ncols + at[h]] += 1.0;
            }
    }
    ASSERT_EQ(rank[0].size(), 8u);
    ASSERT_EQ(rank[2].size(), 31u);
    ASSERT_EQ(rank[3].size(), 13u);
    for (const std::string &words : configurations()) {
        for (bool weight : {true, false}) {
            SCOPED_TRACE(words + (weight ? " weighted" : " counted"));
            auto host = make_host(words);
            EXPECT_EQ(with_store(*host, [&] {
                make(3, rows, cols, 'r', v);
                make(7, rows, 1, 'r', w);
                int counts[n];
                ASSERT_EQ(zmacatt(4, 5, 6, 3, n, nrg, first, width, -1.0, weight ? 7 : ZMA_NOARG, counts), 0);
                for (int g = 0; g < n; ++g)
                    EXPECT_EQ(counts[g], static_cast<int>(rank[g].size()));
                EXPECT_TRUE(dense(4) == labels[0]);
                EXPECT_TRUE(dense(5) == labels[1]);
                EXPECT_TRUE(dense(6) == (weight ? weighted : counted));
            }), -1);
        }
    }
}

// Too many levels for the tally: nothing is written and the caller counts
// from the codes. Outputs that are not distinct, a side without a group, a
// group beyond the columns and a weight of another length are errors.
TEST(OpsCatTab, RefusalsWriteNothing)
{
    const int rows = 2000;
    std::vector<double> v;
    for (int r = 0; r < rows; ++r) {
        v.push_back(r);
        v.push_back(rows - r);
    }
    const int first[2] = {0, 1}, width[2] = {1, 1}, beyond[2] = {0, 2};
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        make(3, rows, 2, 'r', v);
        make(7, rows - 1, 1, 'r', std::vector<double>(rows - 1, 1.0));
        int counts[2] = {-1, -1};
        EXPECT_EQ(zmacatt(4, 5, 6, 3, 2, 1, first, width, 0.0, ZMA_NOARG, counts), 1);
        EXPECT_EQ(counts[0], 0);
        EXPECT_EQ(counts[1], 0);
        int before = zmacb()->proc.error;
        EXPECT_EQ(zmacatt(4, 4, 6, 3, 2, 1, first, width, 0.0, ZMA_NOARG, counts), 1);
        EXPECT_EQ(zmacatt(4, 5, 6, 3, 2, 2, first, width, 0.0, ZMA_NOARG, counts), 1);
        EXPECT_EQ(zmacatt(4, 5, 6, 3, 2, 1, beyond, width, 0.0, ZMA_NOARG, counts), 1);
        EXPECT_EQ(zmacatt(4, 5, 6, 3, 2, 1, first, width, 0.0, 7, counts), 1);
        EXPECT_EQ(zmacb()->proc.error, before + 4);
        for (int m : {4, 5, 6})
            EXPECT_EQ(zmatabl(m, 't'), '.') << m;
        EXPECT_EQ(dense(3), v);
    }), -1);
}

// The rows of SmallTableByHand, each group on its own: levels 2 3 1 | 3 1 |
// 2 3 at Burt positions 0-2 | 3-4 | 5-6, so the rows hold the positions
// {0,4,6} {2,4,5} {0,3,6} {1,4,5} {0,4,5} {2,3,6}; a cell counts the rows
// holding both its positions (three groups: the last pair has one member).
TEST(OpsCatTab, SmallBurtTableByHand)
{
    const std::vector<double> in = {2, 1, 3, 1, 1, 2, 2, 3, 3, 3, 1, 2, 2, 1, 2, 1, 3, 3};
    const std::vector<double> burt = {3, 0, 0, 1, 2, 1, 2,  //
                                      0, 1, 0, 0, 1, 1, 0,  //
                                      0, 0, 2, 1, 1, 1, 1,  //
                                      1, 0, 1, 2, 0, 0, 2,  //
                                      2, 1, 1, 0, 4, 3, 1,  //
                                      1, 1, 1, 0, 3, 3, 0,  //
                                      2, 0, 1, 2, 1, 0, 3};
    const int first[3] = {0, 1, 2}, width[3] = {1, 1, 1};
    for (const std::string &words : configurations()) {
        SCOPED_TRACE(words);
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(3, 6, 3, 'r', in);
            int counts[3] = {-1, -1, -1};
            ASSERT_EQ(zmacatb(4, 6, 3, 3, first, width, 0.0, counts), 0);
            EXPECT_EQ(counts[0], 3);
            EXPECT_EQ(counts[1], 2);
            EXPECT_EQ(counts[2], 2);
            EXPECT_EQ(dense(4), (std::vector<double>{2, 3, 1, 3, 1, 2, 3}));
            EXPECT_EQ(dense(6), burt);
            EXPECT_EQ(dense(3), in);
        }), -1);
    }
}

// Four and five groups (an even and an odd number of pairs' members; one
// of width 2), over more rows than three blocks hold, with late levels.
TEST(OpsCatTab, BurtOfManyRowsAgainstTheModel)
{
    const int rows = 30000, cols = 6;
    const unsigned levels[cols] = {5, 3, 2, 9, 4, 17};
    std::mt19937 rng(99);
    std::vector<double> v;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            v.push_back(static_cast<double>(rng() % levels[c]) + 0.5);
    v[static_cast<size_t>(rows - 5) * cols + 0] = -1.0;  // late levels
    v[static_cast<size_t>(rows - 1) * cols + 5] = 1e10;
    v[static_cast<size_t>(rows - 1) * cols + 3] = 0.0;
    for (int n : {4, 5}) {
        const int first[5] = {0, 1, 3, 4, 5}, width[5] = {1, 2, 1, 1, 1};
        std::vector<std::map<Bytes, int>> rank(n);
        std::vector<double> labels;
        int total = 0, off[5];
        for (int g = 0; g < n; ++g) {
            std::map<Bytes, std::vector<double>> model;
            for (int r = 0; r < rows; ++r) {
                const double *at = &v[static_cast<size_t>(r) * cols + first[g]];
                model[bytes_of(at, width[g])] = std::vector<double>(at, at + width[g]);
            }
            off[g] = total;
            for (auto &kv : model) {
                rank[g][kv.first] = total++ - off[g];
                std::vector<double> row = kv.second;
                row.resize(2, 7.0);
                labels.insert(labels.end(), row.begin(), row.end());
            }
        }
        std::vector<double> burt(static_cast<size_t>(total) * total, 0.0);
        for (int r = 0; r < rows; ++r) {
            int at[5];
            for (int g = 0; g < n; ++g)
                at[g] = off[g] + rank[g][bytes_of(&v[static_cast<size_t>(r) * cols + first[g]], width[g])];
            for (int g = 0; g < n; ++g)
                for (int h = 0; h < n; ++h)
                    burt[static_cast<size_t>(at[g]) * total + at[h]] += 1.0;
        }
        ASSERT_EQ(rank[0].size(), 6u);
        ASSERT_EQ(rank[2].size(), 10u);
        for (const std::string &words : configurations()) {
            SCOPED_TRACE(words + " groups " + std::to_string(n));
            auto host = make_host(words);
            EXPECT_EQ(with_store(*host, [&] {
                make(3, rows, cols, 'r', v);
                int counts[5];
                ASSERT_EQ(zmacatb(4, 6, 3, n, first, width, 7.0, counts), 0);
                for (int g = 0; g < n; ++g)
                    EXPECT_EQ(counts[g], static_cast<int>(rank[g].size()));
                EXPECT_TRUE(dense(4) == labels);
                EXPECT_TRUE(dense(6) == burt);
            }), -1);
        }
    }
}

// Too many levels for a Burt table counted in one pass (600 in one group):
// nothing is written; outputs that are not distinct and a group beyond the
// columns are errors.
TEST(OpsCatTab, BurtRefusalsWriteNothing)
{
    std::vector<double> v;
    for (int r = 0; r < 1200; ++r) {
        v.push_back(r % 600);
        v.push_back(r % 3);
    }
    const int first[2] = {0, 1}, width[2] = {1, 1}, beyond[2] = {0, 2};
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        make(3, 1200, 2, 'r', v);
        int counts[2] = {-1, -1};
        EXPECT_EQ(zmacatb(4, 6, 3, 2, first, width, 0.0, counts), 1);
        EXPECT_EQ(counts[0], 0);
        int before = zmacb()->proc.error;
        EXPECT_EQ(zmacatb(4, 4, 3, 2, first, width, 0.0, counts), 1);
        EXPECT_EQ(zmacatb(4, 6, 3, 2, beyond, width, 0.0, counts), 1);
        EXPECT_EQ(zmacb()->proc.error, before + 2);
        for (int m : {4, 6})
            EXPECT_EQ(zmatabl(m, 't'), '.') << m;
        EXPECT_EQ(dense(3), v);
    }), -1);
}

}  // namespace
