// Blocks, index picks, nonzero positions, pasting and concatenation, in
// every configuration of fast and general paths, memory and scratch file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "module/com.h"
#include "tests/ops_access/ops_fixture.h"

namespace {

using opstest::configurations;
using opstest::dense;
using opstest::grid;
using opstest::make;
using opstest::make_host;
using opstest::with_store;

// The dense block rows fr..lr, columns fc..lc of values f(i, j).
template <typename F>
std::vector<double> block(F f, int fr, int lr, int fc, int lc)
{
    // Rows fr..lr and columns fc..lc are both inclusive and the values come out row by row, so
    // block(g, 3, 4, 3, 4) is 34, 35, 44, 45, and the result is empty when fr > lr.
    std::vector<double> out;
    for (int i = fr; i <= lr; ++i)
        for (int j = fc; j <= lc; ++j)
            out.push_back(f(i, j));
    return out;
}

// Matches grid() element for element, so g(i, j) is what element (i, j) of any matrix made from
// grid(rows, cols) reads as when its type stores every element.
double g(int i, int j) { return 10.0 * i + j + 1; }

// One zmaextr call on a 5 x 5 input and the block and type it should produce.
struct ExtrCase {
    char in_type;
    char type;             // requested (' ' = chosen)
    // As passed, -1 stands for an open end: (1, 3, 0, -1) gives rows 1..3 and columns 0..4, and
    // (-1, -1, 2, 2) gives all five rows of column 2.
    int fr, lr, fc, lc;    // as passed
    int r0, r1, c0, c1;    // the block, 0-based
    char result_type;
};

TEST(OpsExtract, Blocks)
{
    // With a type of ' ', zmaextr picks the result type: in these cases one column gives c, one
    // row gives r, and a block of an s input gives r unless s is asked for.
    const ExtrCase cases[] = {
        {'r', ' ', 1, 3, 0, -1, 1, 3, 0, 4, 'r'},   // whole rows
        {'r', ' ', -1, -1, 2, 2, 0, 4, 2, 2, 'c'},  // one column: a c vector
        {'r', ' ', 2, 2, 1, 3, 2, 2, 1, 3, 'r'},    // one row: an r vector
        {'c', ' ', -1, -1, 1, 3, 0, 4, 1, 3, 'c'},  // whole columns
        {'c', 'r', 1, 2, 1, 3, 1, 2, 1, 3, 'r'},    // strided
        {'s', ' ', 1, 3, 0, 2, 1, 3, 0, 2, 'r'},    // symmetric to r
        {'s', 's', 0, 2, 0, 2, 0, 2, 0, 2, 's'},    // leading block
        {'s', 's', 1, 3, 1, 3, 1, 3, 1, 3, 's'},    // inner block: general path
        {'u', ' ', 0, 3, 1, 4, 0, 3, 1, 4, 'c'},
        {'l', ' ', 2, 4, 0, 2, 2, 4, 0, 2, 'r'},
        {'r', 'l', 1, 3, 1, 3, 1, 3, 1, 3, 'l'},
    };
    // Every case runs in each configuration, and all configurations must give the same values.
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            for (const ExtrCase &c : cases) {
                // The expected values come from dense(3), not from grid, so they reflect what the
                // input type actually holds, for example the mirrored values of an s input.
                make(3, 5, 5, c.in_type, grid(5, 5));
                std::vector<double> in = dense(3);
                auto at = [&](int i, int j) { return in[static_cast<size_t>(i * 5 + j)]; };
                ASSERT_EQ(zmaextr(4, c.type, 3, c.fr, c.lr, c.fc, c.lc), 0);
                EXPECT_EQ(zmatabl(4, 't'), c.result_type) << c.in_type << c.fr << c.fc;
                // The row count of the result is the block's height, for example 3 for rows 1..3.
                EXPECT_EQ(zmatabl(4, 'r'), c.r1 - c.r0 + 1);
                std::vector<double> want = block(at, c.r0, c.r1, c.c0, c.c1);
                // Zeroing uses the block's own coordinates: for rows 1..3 and columns 1..3, local
                // element (0, 1) is input element (1, 2) and must read 0.
                if (c.result_type == 'l')   // l keeps on and below its own diagonal
                    for (int i = 0; i <= c.r1 - c.r0; ++i)
                        for (int j = i + 1; j <= c.c1 - c.c0; ++j)
                            want[static_cast<size_t>(i * (c.c1 - c.c0 + 1) + j)] = 0;
                // The message names the case and the configuration words, so a failure points at a
                // single call.
                EXPECT_EQ(dense(4), want) << c.in_type << " " << c.fr << c.lr << c.fc << c.lc
                                          << " " << words;
            }
            // In place: the block replaces the input through matrix 0.
            make(5, 5, 5, 'r', grid(5, 5));
            // Rows 3..end and columns 3..end of the 5 x 5 input give the 2 x 2 block 34, 35, 44,
            // 45, and this block replaces matrix 5.
            ASSERT_EQ(zmaextr(5, ' ', 5, 3, -1, 3, -1), 0);
            EXPECT_EQ(dense(5), block(g, 3, 4, 3, 4)) << words;
        }), -1);
    }
}

TEST(OpsExtract, RefusedBlock)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        make(6, 5, 5, 'r', grid(5, 5));
        // The error counter is read first so that exactly one new error can be checked.
        int before = zmacb()->proc.error;
        // A first row of 4 after a last row of 2 is refused with return code 1.
        EXPECT_EQ(zmaextr(7, ' ', 6, 4, 2, 0, 1), 1);
        EXPECT_EQ(zmacb()->proc.error, before + 1);
        // '.' is what zmatabl reports here for a matrix that was never made.
        EXPECT_EQ(zmatabl(7, 't'), '.');
    }), -1);
    // The log is read only after the session ends, and the two messages below are matched word for
    // word.
    std::string log = host->log();
    EXPECT_NE(log.find("ERROR: zmaextr: the following row and columns numbers do not make sense: "
                       "4 2 0 1."),
              std::string::npos);
    EXPECT_NE(log.find("zmaextr: these are the zero based versions of what you specified."),
              std::string::npos);
}

TEST(OpsExtract, IndexPicks)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(8, 4, 3, 'c', grid(4, 3));
            // With ZMA_NOARG for both index vectors every row and column is taken, and ' ' gives
            // an r result from the c input.
            ASSERT_EQ(zmaindx(9, ' ', 8, ZMA_NOARG, ZMA_NOARG), 0);
            EXPECT_EQ(zmatabl(9, 't'), 'r');
            EXPECT_EQ(dense(9), grid(4, 3));

            // Row picks 3, 0, 3, 1.9: the last one is truncated to row 1 and repeats are allowed.
            make(10, 1, 4, 'r', {3, 0, 3, 1.9});   // 1.9 truncates to 1
            make(11, 2, 1, 'c', {2, 0});
            // Each picked row is combined with column picks 2 and 0, so the first result row is
            // g(3, 2) = 33 and g(3, 0) = 31.
            ASSERT_EQ(zmaindx(12, 'c', 8, 10, 11), 0);
            EXPECT_EQ(dense(12), (std::vector<double>{g(3, 2), g(3, 0), g(0, 2), g(0, 0),
                                                      g(3, 2), g(3, 0), g(1, 2), g(1, 0)}))
                << words;

            // The output may be one of the vectors: built in matrix 0.
            ASSERT_EQ(zmaindx(11, ' ', 8, 11, ZMA_NOARG), 0);
            // Matrix 11, which holds {2, 0}, serves as both the row picks and the output: rows 2
            // and 0 with all columns give 21, 22, 23, 1, 2, 3.
            EXPECT_EQ(dense(11), (std::vector<double>{g(2, 0), g(2, 1), g(2, 2), g(0, 0),
                                                      g(0, 1), g(0, 2)}))
                << words;

            // Column 3 of a three-column input is refused; nothing is made.
            int before = zmacb()->proc.error;
            // Matrix 10 used as column picks holds 3, outside columns 0..2, so the call returns 2
            // and makes nothing.
            EXPECT_EQ(zmaindx(13, ' ', 8, ZMA_NOARG, 10), 2);
            EXPECT_EQ(zmacb()->proc.error, before + 1);
            EXPECT_EQ(zmatabl(13, 't'), '.');
        }), -1);
        EXPECT_NE(host->log().find("ERROR: zmaindx: 3 in matrix 10 is an invalid row index."),
                  std::string::npos);
    }
}

TEST(OpsExtract, NonzeroPositions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            // Against tolerance tol, values of magnitude at most tol count as zero, as the
            // expected positions below show.
            double tol = zmacb()->proc.tolerance;
            make(14, 1, 4, 'r', {0, 3.5, 0, -2});
            // The nonzero values 3.5 and -2 are at 0-based positions 1 and 3, returned as one row.
            ASSERT_EQ(zmaloc(15, 14), 0);
            EXPECT_EQ(dense(15), (std::vector<double>{1, 3})) << words;
            EXPECT_EQ(zmatabl(15, 'r'), 1);

            make(16, 6, 1, 'c', {tol, -tol, 2 * tol, nan, -2 * tol, 0});
            ASSERT_EQ(zmaloc(16, 16), 0);   // in place
            // Only 2 * tol, NaN and -2 * tol, at positions 2, 3 and 4, count: NaN is taken as
            // nonzero and plus or minus tol as zero.
            EXPECT_EQ(dense(16), (std::vector<double>{2, 3, 4})) << words;

            make(17, 1, 3, 'r', {0, tol, -tol});
            make(18, 1, 1, 'r', {5});
            // With no nonzero entries the output ends unmade, even though matrix 18 existed before
            // the call.
            ASSERT_EQ(zmaloc(18, 17), 0);
            EXPECT_EQ(zmatabl(18, 't'), '.');
        }), -1);
    }
}

TEST(OpsExtract, PasteAndConcatenate)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(20, 4, 5, 'c', std::vector<double>(20, 0.0));
            make(21, 2, 3, 'r', grid(2, 3));
            // Pastes the 2 x 3 matrix 21 with its top left at row 1, column 2 of the 4 x 5 matrix
            // 20, filling rows 1..2 and columns 2..4.
            ASSERT_EQ(zmarep(20, 21, 1, 2), 0);
            std::vector<double> want(20, 0.0);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 3; ++j)
                    want[static_cast<size_t>((i + 1) * 5 + j + 2)] = g(i, j);
            EXPECT_EQ(dense(20), want) << words;

            // Into a symmetric output: the mirrored element follows.
            make(22, 3, 3, 's', std::vector<double>(9, 0.0));
            make(23, 1, 1, 'r', {7});
            ASSERT_EQ(zmarep(22, 23, 0, 2), 0);
            // A 7 pasted at (0, 2) of the s output also reads at (2, 0): positions 2 and 6 of the
            // dense 3 x 3.
            EXPECT_EQ(dense(22), (std::vector<double>{0, 0, 7, 0, 0, 0, 7, 0, 0})) << words;

            int before = zmacb()->proc.error;
            // A 4 x 5 matrix cannot fit into a 2 x 3 one at (0, 0), so the call returns 1 and
            // counts one error.
            EXPECT_EQ(zmarep(21, 20, 0, 0), 1);   // does not fit
            EXPECT_EQ(zmacb()->proc.error, before + 1);

            make(24, 2, 2, 'r', {1, 2, 3, 4});
            make(25, 2, 1, 'c', {5, 6});
            // h places 25 to the right of 24 row by row: rows 1 2 5 and 3 4 6.
            ASSERT_EQ(zmaconc(26, 24, 25, 'h'), 0);
            EXPECT_EQ(dense(26), (std::vector<double>{1, 2, 5, 3, 4, 6})) << words;
            make(27, 1, 2, 'r', {7, 8});
            // v stacks the 1 x 2 matrix under the 2 x 2 one, giving 3 x 2, and the output code is
            // the same as the left input.
            ASSERT_EQ(zmaconc(24, 24, 27, 'v'), 0);   // output is the left input
            EXPECT_EQ(zmatabl(24, 'r'), 3);
            EXPECT_EQ(dense(24), (std::vector<double>{1, 2, 3, 4, 7, 8})) << words;

            make(28, 0, 2, 'r', {});
            // An input with zero rows adds nothing, so the result is just 7, 8.
            ASSERT_EQ(zmaconc(29, 28, 27, 'v'), 0);
            EXPECT_EQ(dense(29), (std::vector<double>{7, 8}));

            before = zmacb()->proc.error;
            // Matrix 24 now has 3 rows against 2 in matrix 25, and 'x' is not a concatenation
            // type, so each call adds one error.
            zmaconc(30, 24, 25, 'h');   // 3 rows beside 2
            zmaconc(30, 24, 25, 'x');
            EXPECT_EQ(zmacb()->proc.error, before + 2);
        }), -1);
        std::string log = host->log();
        EXPECT_NE(log.find("ERROR: zmarep: matrices: 21 and 20 do not conform to the operation. "
                           "row=0 col=0."),
                  std::string::npos);
        EXPECT_NE(log.find("ERROR: zmaconc: matrices 24 and 25 do not conform."), std::string::npos);
        EXPECT_NE(log.find("ERROR: zmaconc: invalid concatenation type."), std::string::npos);
    }
}

}  // namespace
