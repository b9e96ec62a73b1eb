// zmacopy across every pair of storage types, in place through matrix 0,
// and the chunked copy of row-major matrices between places on the
// scratch file; the expected values follow from the storage rules alone.
#include <gtest/gtest.h>

#include <cmath>

#include "module/com.h"
#include "tests/ops_access/ops_fixture.h"

namespace {

using opstest::configurations;
using opstest::dense;
using opstest::grid;
using opstest::make;
using opstest::make_host;
using opstest::with_store;

// What a matrix of type t reads as after receiving the n x n dense values
// v row by row, later rows winning where the type keeps one value for
// several elements.
std::vector<double> held(char t, int n, const std::vector<double> &v)
{
    std::vector<double> out(v.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double x = v[static_cast<size_t>(i * n + j)];
            switch (t) {
            case 's': x = i >= j ? x : v[static_cast<size_t>(j * n + i)]; break;
            case 'l': x = j <= i ? x : 0.0; break;
            case 'u': x = i <= j ? x : 0.0; break;
            case 'd': x = i == j ? x : 0.0; break;
            case 'b': x = v[static_cast<size_t>((n - 1) * n + n - 1 - std::abs(i - j))]; break;
            default: break;
            }
            out[static_cast<size_t>(i * n + j)] = x;
        }
    return out;
}

TEST(OpsCopy, EveryPairOfTypes)
{
    const int n = 4;
    const std::string types = "rcsludb";
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            for (char from : types)
                for (char to : types) {
                    make(3, n, n, from, grid(n, n));
                    std::vector<double> in = dense(3);
                    ASSERT_EQ(zmacopy(4, to, 3), 0);
                    EXPECT_EQ(zmatabl(4, 't'), to);
                    EXPECT_EQ(dense(4), held(to, n, in)) << from << "->" << to << " " << words;
                    EXPECT_EQ(dense(3), in);   // the input is untouched
                }
        }), -1);
    }
}

TEST(OpsCopy, RectangularAndInPlace)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(5, 3, 5, 'r', grid(3, 5));
            ASSERT_EQ(zmacopy(6, 'c', 5), 0);
            EXPECT_EQ(dense(6), grid(3, 5));
            std::vector<double> cm;   // column-major order of the array
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 3; ++i)
                    cm.push_back(10.0 * i + j + 1);
            zmakey(6, 'f');
            for (int p = 0; p < 15; ++p)
                EXPECT_EQ(zmaelemk(6, p), cm[static_cast<size_t>(p)]) << p << words;
            zmaclea(0);

            EXPECT_EQ(zmacopy(5, ' ', 5), 0);   // nothing to do
            EXPECT_EQ(zmatabl(5, 't'), 'r');
            EXPECT_EQ(zmacopy(5, 'c', 5), 0);   // converted through matrix 0
            EXPECT_EQ(zmatabl(5, 't'), 'c');
            EXPECT_EQ(dense(5), grid(3, 5)) << words;
            EXPECT_EQ(zmatabl(0, 't'), '.');

            make(7, 0, 3, 'r', {});
            EXPECT_EQ(zmacopy(8, 'c', 7), 0);
            EXPECT_EQ(zmatabl(8, 'r'), 0);
            EXPECT_EQ(zmatabl(8, 'c'), 3);
        }), -1);
    }
}

// Both matrices on the scratch file and a memory limit that holds a third
// of the input: the copy goes in chunks of rows, to r and to c.
TEST(OpsCopy, ChunksOnTheScratchFile)
{
    const int rows = 30, cols = 7;
    for (char to : std::string("rc")) {
        auto host = make_host("zmacomflow=1");
        EXPECT_EQ(with_store(*host, [&] {
            zmacb()->mem.limit = zmacb()->proc.leave + 100;
            make(9, rows, cols, 'r', grid(rows, cols));
            ASSERT_EQ(zmatabl(9, 'm'), 'd');
            ASSERT_EQ(zmacopy(10, to, 9), 0);
            EXPECT_EQ(zmatabl(10, 'm'), 'd');
            EXPECT_EQ(zmatabl(10, 't'), to);
            EXPECT_EQ(dense(10), grid(rows, cols)) << to;
        }), -1);
        std::string log = host->log();
        EXPECT_NE(log.find(std::string("zmacopy: special ") + to + " = r disk code, chunk = "),
                  std::string::npos)
            << log.substr(0, 3000);
    }
}

}  // namespace

namespace {

// Under zmaprint the frame prints inputs (level 2) and results (any level)
// into the listing.
TEST(OpsFrame, PrintsInputsAndResults)
{
    for (int level : {1, 2}) {
        auto host = opstest::make_host("zmaprint=" + std::to_string(level));
        EXPECT_EQ(opstest::with_store(*host, [&] {
            opstest::make(3, 2, 2, 'r', {1, 2, 3, 4});
            ASSERT_EQ(zmacopy(4, 'c', 3), 0);
            ASSERT_EQ(zmacats(5, 6, 3, -1), 0);
        }), -1);
        const std::string all = host->listing();
        EXPECT_NE(all.find("Matrix number 4(c): zmacopy result"), std::string::npos) << level;
        EXPECT_NE(all.find("zmacats numbers"), std::string::npos) << level;
        EXPECT_EQ(all.find("zmacopy input") != std::string::npos, level > 1) << level;
    }
}

}  // namespace
