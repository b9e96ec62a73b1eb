// zmacats: distinct rows in byte order and category numbers, checked
// against an independent model (a std::map keyed by the rows' bytes).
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

TEST(OpsCats, ByteOrderNotNumericOrder)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(3, 4, 1, 'r', {2, 1, 2, 3});
            ASSERT_EQ(zmacats(4, 5, 3, -1), 0);
            EXPECT_EQ(dense(4), (std::vector<double>{2, 3, 1})) << words;
            EXPECT_EQ(dense(5), (std::vector<double>{0, 2, 0, 1})) << words;
        }), -1);
    }
}

// Random rows, compared over a leading part only, from a c input (copied to
// r first) and from an r input; each output alone and the distinct rows
// written over the input itself. Few levels give many repeats; many levels
// give thousands of distinct rows, which outgrow the first hash table.
TEST(OpsCats, AgainstAnIndependentModel)
{
    struct Shape {
        int rows, levels;
    };
    const int cols = 3;
    for (Shape shape : {Shape{300, 4}, Shape{5000, 20}}) {
        for (int coln : {-1, 2, 0}) {
            const int rows = shape.rows;
            std::mt19937 rng(77 + coln);
            std::vector<double> v;
            for (int k = 0; k < rows * cols; ++k)
                v.push_back(static_cast<double>(rng() % static_cast<unsigned>(shape.levels)) - 1.5);
            int width = coln < 0 ? cols : coln;
            std::map<Bytes, int> first_row;   // byte order of unsigned bytes
            for (int r = 0; r < rows; ++r)
                first_row.emplace(bytes_of(&v[static_cast<size_t>(r * cols)], width), r);
            std::vector<double> want_rows, want_numbers;
            std::map<Bytes, int> rank;
            for (const auto &[key, r] : first_row) {
                rank[key] = static_cast<int>(rank.size());
                for (int j = 0; j < cols; ++j)
                    want_rows.push_back(v[static_cast<size_t>(r * cols + j)]);
            }
            for (int r = 0; r < rows; ++r)
                want_numbers.push_back(rank[bytes_of(&v[static_cast<size_t>(r * cols)], width)]);
            if (shape.levels > 4 && width == cols) {
                ASSERT_GT(first_row.size(), 2000u);  // past the first table's 1024 slots
            }

            for (const std::string &words : configurations()) {
                auto host = make_host(words);
                EXPECT_EQ(with_store(*host, [&] {
                    for (char type : std::string("rc")) {
                        make(6, rows, cols, type, v);
                        ASSERT_EQ(zmacats(7, 8, 6, coln), 0);
                        if (width == cols) {
                            EXPECT_EQ(dense(7), want_rows) << type << coln << words;
                        } else {   // the uncompared columns come from some row of the group
                            EXPECT_EQ(zmatabl(7, 'r'), static_cast<int>(first_row.size()));
                        }
                        EXPECT_EQ(dense(8), want_numbers) << type << coln << words;
                        ASSERT_EQ(zmacats(ZMA_NOARG, 9, 6, coln), 0);
                        EXPECT_EQ(dense(9), want_numbers);
                    }
                    if (width == cols) {
                        ASSERT_EQ(zmacats(6, ZMA_NOARG, 6, coln), 0);
                        EXPECT_EQ(dense(6), want_rows) << words;
                    }
                }), -1);
            }
        }
    }
}

// Label rows (text, 8 characters to a double) sort in character order.
TEST(OpsCats, LabelsSortAsText)
{
    const char *labels[] = {"pear    ", "apple   ", "pear    ", "Zebra   ", "apple   "};
    std::vector<double> v(5);
    for (int r = 0; r < 5; ++r)
        std::memcpy(&v[static_cast<size_t>(r)], labels[r], 8);
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(10, 5, 1, 'c', v);
            ASSERT_EQ(zmacats(11, 12, 10, -1), 0);
            std::vector<double> got = dense(11);
            ASSERT_EQ(got.size(), 3u);
            char text[25] = {};
            std::memcpy(text, got.data(), 24);
            EXPECT_STREQ(text, "Zebra   apple   pear    ") << words;
            EXPECT_EQ(dense(12), (std::vector<double>{2, 1, 2, 0, 1}));
        }), -1);
    }
}

TEST(OpsCats, Refusals)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        make(13, 3, 2, 'r', {1, 2, 3, 4, 5, 6});
        int before = zmacb()->proc.error;
        zmacats(14, 14, 13, -1);
        zmacats(14, 15, 13, 3);
        EXPECT_EQ(zmacb()->proc.error, before + 2);
        EXPECT_EQ(zmatabl(14, 't'), '.');
    }), -1);
    std::string log = host->log();
    EXPECT_NE(log.find("ERROR: zmacats: output matrices must be different."), std::string::npos);
    EXPECT_NE(log.find("ERROR: zmacats: invalid coln = 3."), std::string::npos);
}

// zmacatm with the codes replacing the input (coded in place), over rows
// that span three read blocks, one group meeting a level only in the last
// row (so codes written before it change); then zmamove hands the codes to
// another number without copying, leaving the input's number unallocated.
TEST(OpsCats, GroupsCodedInPlaceThenMoved)
{
    const int rows = 40000, cols = 5;
    const int first[3] = {0, 1, 4}, width[3] = {1, 2, 1};
    std::mt19937 rng(11);
    std::vector<double> v;
    for (int k = 0; k < rows * cols; ++k)
        v.push_back(static_cast<double>(rng() % (k % cols == 4 ? 30u : 4u)) + 0.5);
    v[static_cast<size_t>(rows - 1) * cols] = -3.0;  // a level of group 0 met last
    std::vector<double> codes;
    std::vector<std::map<Bytes, int>> rank(3);
    for (int g = 0; g < 3; ++g) {
        for (int r = 0; r < rows; ++r)
            rank[g][bytes_of(&v[static_cast<size_t>(r) * cols + first[g]], width[g])] = 0;
        int pos = 0;
        for (auto &kv : rank[g])
            kv.second = pos++;
    }
    for (int r = 0; r < rows; ++r)
        for (int g = 0; g < 3; ++g)
            codes.push_back(rank[g][bytes_of(&v[static_cast<size_t>(r) * cols + first[g]], width[g])]);
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(3, rows, cols, 'r', v);
            int counts[3] = {-1, -1, -1};
            ASSERT_EQ(zmacatm(4, 3, 3, 3, first, width, 0.0, counts), 0);
            EXPECT_EQ(counts[0], static_cast<int>(rank[0].size())) << words;
            int r = 0, c = 0;
            EXPECT_EQ(zmagord(3, &r, &c), 'r') << words;
            EXPECT_EQ(r, rows) << words;
            EXPECT_EQ(c, 3) << words;
            EXPECT_TRUE(dense(3) == codes) << words;
            ASSERT_EQ(zmamove(5, 3), 0);
            EXPECT_EQ(zmagord(3, &r, &c), '.') << words;
            EXPECT_EQ(zmagord(5, &r, &c), 'r') << words;
            EXPECT_EQ(r, rows) << words;
            EXPECT_TRUE(dense(5) == codes) << words;
        }), -1);
    }
}

}  // namespace

namespace {

// zmacatm against the same model: three column groups (widths 1, 2, 1) of
// random rows, coded in one pass. Each group's distinct values in byte
// order are stacked in group order, padded to the widest group; the codes
// are positions within the group. Enough rows to span several read blocks.
TEST(OpsCats, GroupsInOnePassAgainstTheModel)
{
    const int rows = 9000, cols = 5;
    const int first[3] = {0, 1, 4}, width[3] = {1, 2, 1};
    const double pad = -7.25;
    std::mt19937 rng(5);
    std::vector<double> v;
    for (int k = 0; k < rows * cols; ++k)
        v.push_back(static_cast<double>(rng() % (k % cols == 4 ? 40u : 5u)) + 0.5);
    std::vector<double> labels;
    std::vector<std::map<Bytes, int>> rank(3);
    for (int g = 0; g < 3; ++g) {
        std::map<Bytes, std::vector<double>> model;
        for (int r = 0; r < rows; ++r) {
            const double *at = &v[static_cast<size_t>(r) * cols + first[g]];
            model[bytes_of(at, width[g])] = std::vector<double>(at, at + width[g]);
        }
        int pos = 0;
        for (auto &kv : model) {
            rank[g][kv.first] = pos++;
            std::vector<double> row = kv.second;
            row.resize(2, pad);
            labels.insert(labels.end(), row.begin(), row.end());
        }
    }
    std::vector<double> codes;
    for (int r = 0; r < rows; ++r)
        for (int g = 0; g < 3; ++g)
            codes.push_back(rank[g][bytes_of(&v[static_cast<size_t>(r) * cols + first[g]], width[g])]);
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(3, rows, cols, 'r', v);
            int counts[3] = {-1, -1, -1};
            ASSERT_EQ(zmacatm(4, 5, 3, 3, first, width, pad, counts), 0);
            EXPECT_EQ(counts[0] + counts[1] + counts[2], static_cast<int>(labels.size() / 2));
            EXPECT_EQ(counts[0], static_cast<int>(rank[0].size())) << words;
            EXPECT_EQ(counts[2], static_cast<int>(rank[2].size())) << words;
            EXPECT_TRUE(dense(4) == labels) << words;
            EXPECT_TRUE(dense(5) == codes) << words;
        }), -1);
    }
}

}  // namespace
