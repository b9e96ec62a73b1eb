// Element access, runs of rows and columns, lookup, type changes and fills,
// in memory and on the scratch file, checked against the storage layouts
// worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "module/com.h"
#include "tests/ops_access/ops_fixture.h"

namespace {

using opstest::configurations;
using opstest::dense;
using opstest::grid;
using opstest::make;
using opstest::make_host;
using opstest::make_seq;
using opstest::with_store;

struct ElemCase {
    char type;
    int i, j;
    double expect;   // with element array position p holding 100 + p
};

// Positions of the offset rule for a 4 x 4 matrix, worked by hand.
TEST(OpsAccess, OffsetRuleEveryType)
{
    const ElemCase cases[] = {
        {'r', 1, 2, 106}, {'r', 3, 0, 112}, {'c', 1, 2, 109}, {'c', 3, 0, 103},
        {'s', 2, 1, 104}, {'s', 1, 2, 104}, {'s', 3, 3, 109}, {'l', 2, 1, 104},
        {'l', 1, 2, 0},   {'l', 0, 1, 0},   {'u', 0, 2, 103}, {'u', 1, 0, 0},
        {'u', 2, 3, 108}, {'d', 2, 2, 102}, {'d', 0, 1, 0},   {'b', 3, 1, 102},
        {'b', 1, 3, 102}, {'b', 0, 0, 100},
    };
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            for (const ElemCase &c : cases) {
                make_seq(3, 4, 4, c.type, 100);
                EXPECT_EQ(zmaelem(3, c.i, c.j), c.expect) << c.type << c.i << c.j << words;
            }
        }), -1);
    }
}

// A write outside the stored pattern changes nothing; inside, exactly one
// position changes and the Current flag drops.
TEST(OpsAccess, SetInsideAndOutsideThePattern)
{
    struct SetCase { char type; int i, j; int pos; };   // pos -1: outside
    const SetCase cases[] = {{'d', 0, 1, -1}, {'l', 0, 1, -1}, {'u', 1, 0, -1},
                             {'l', 1, 0, 1},  {'u', 0, 1, 1},  {'s', 0, 2, 3},
                             {'b', 0, 2, 2},  {'c', 2, 1, 5}};
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            for (const SetCase &c : cases) {
                make_seq(4, 3, 3, c.type, 1);
                zmaent(4)->current = 1;
                int n = zmanele(3, 3, c.type);
                zmaeset(4, c.i, c.j, -7.5);
                for (int p = 0; p < n; ++p)
                    EXPECT_EQ(zmaelemk(4, p), p == c.pos ? -7.5 : 1.0 + p) << c.type << p << words;
                EXPECT_EQ(zmacb()->mem.zero, 0.0);
                EXPECT_EQ(zmaent(4)->current, 0);
            }
        }), -1);
    }
}

// zmaeadr: the address inside the array, the static zero outside the
// pattern, null for a bad type.
TEST(OpsAccess, ElementAddresses)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        zmacb()->mem.limit = 0;
        ASSERT_EQ(zmaallo(5, 3, 3, 'l'), 0);
        double *base = zmawrit(5);
        EXPECT_EQ(zmaeadr(5, 2, 1), base + 4);
        EXPECT_EQ(zmaeadr(5, 1, 2), &zmacb()->mem.zero);
        zmaent(5)->type = 'q';
        EXPECT_EQ(zmaeadr(5, 0, 0), nullptr);
        zmaent(5)->type = 'l';
        zmaclea(0);
    }), -1);
    EXPECT_NE(host->log().find("ERROR: ZMAIND: nrows=3, ncols=3, type=q."), std::string::npos);
}

// The reading of (i, j) of an n x n matrix of each type holding grid values
// written row by row (a model independent of the library's layouts).
double model(char type, int n, int i, int j)
{
    auto g = [](int a, int b) { return 10.0 * a + b + 1; };
    switch (type) {
    case 's': return i >= j ? g(i, j) : g(j, i);
    case 'l': return j <= i ? g(i, j) : 0.0;
    case 'u': return i <= j ? g(i, j) : 0.0;
    case 'd': return i == j ? g(i, j) : 0.0;
    case 'b': return g(n - 1, n - 1 - std::abs(i - j));
    default: return g(i, j);
    }
}

// Every run of every row and column of every type, read ('r' and 'c')
// and written back ('w'), in memory and on the scratch file.
TEST(OpsAccess, RunsOfEveryType)
{
    const int n = 5;
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            for (char type : std::string("rcsludb")) {
                make(6, n, n, type, grid(n, n));
                zmakey(6, 'f');
                if (words.find("zmalimit") != std::string::npos) {
                    EXPECT_EQ(zmatabl(6, 'm'), 'd');   // the disk paths are the ones under test
                }
                for (char rc : std::string("rc"))
                    for (int k = 0; k < n; ++k)
                        for (int first = 0; first < n; ++first)
                            for (int last = first; last < n; ++last) {
                                double work[8];
                                for (char action : std::string("rc")) {
                                    double *run = zmavec(6, rc, k, first, last, work, action);
                                    ASSERT_NE(run, nullptr);
                                    for (int p = first; p <= last; ++p) {
                                        double want = rc == 'r' ? model(type, n, k, p)
                                                                : model(type, n, p, k);
                                        EXPECT_EQ(run[p - first], want)
                                            << type << rc << k << first << last << action << words;
                                    }
                                }
                            }
                // Writing each row back over itself keeps every element.
                for (int k = 0; k < n; ++k) {
                    double work[8];
                    double *run = zmavec(6, 'r', k, 0, n - 1, work, 'c');
                    zmavec(6, 'r', k, 0, n - 1, run, 'w');
                }
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j)
                        EXPECT_EQ(zmaelem(6, i, j), model(type, n, i, j)) << type << words;
                zmaclea(0);
            }
        }), -1);
    }
}

// A write of a run lands where the type stores it: a non-contiguous column
// of an r matrix and a row of an l matrix past the diagonal.
TEST(OpsAccess, WritingRuns)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(7, 3, 4, 'r', grid(3, 4));
            zmakey(7, 'f');
            double col[3] = {-1, -2, -3};
            zmavec(7, 'c', 2, 0, 2, col, 'w');
            std::vector<double> want = grid(3, 4);
            want[2] = -1; want[6] = -2; want[10] = -3;
            EXPECT_EQ(dense(7), want) << words;

            make(8, 3, 3, 'l', grid(3, 3));
            zmakey(8, 'f');
            double row[3] = {-4, -5, -6};
            zmavec(8, 'r', 1, 0, 2, row, 'w');   // (1, 2) is not stored
            EXPECT_EQ(dense(8), (std::vector<double>{1, 0, 0, -4, -5, 0, 21, 22, 23})) << words;
            zmaclea(0);
        }), -1);
    }
}

// A read of a contiguous in-memory run gives a pointer into the matrix; the
// same row of a c matrix comes back in the work area.
TEST(OpsAccess, ReadWithoutCopy)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        zmacb()->mem.limit = 0;
        make(9, 3, 4, 'r', grid(3, 4));
        make(10, 3, 4, 'c', grid(3, 4));
        zmakeyl('f', 2, 9, 10);
        double work[4];
        EXPECT_EQ(zmavec(9, 'r', 1, 0, 3, work, 'r'), zmaent(9)->ptr + 4);
        EXPECT_EQ(zmavec(10, 'r', 1, 0, 3, work, 'r'), work);
        EXPECT_EQ(work[3], 14.0);
        // One row: a column request is contiguous too.
        make(11, 1, 5, 'r', grid(1, 5));
        zmakey(11, 'f');
        EXPECT_EQ(zmavec(11, 'c', 3, 0, 0, nullptr, 'r'), zmaent(11)->ptr + 3);
        zmaclea(0);
    }), -1);
}

// Refused requests: null result, the diagnostic, one error each.
TEST(OpsAccess, RefusedRuns)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        make(12, 3, 3, 'b', grid(3, 3));
        zmakey(12, 'f');
        double work[4];
        int before = zmacb()->proc.error;
        EXPECT_EQ(zmavec(12, 'r', 0, 2, 1, work, 'r'), nullptr);
        EXPECT_EQ(zmavec(12, 'r', 0, 0, 3, work, 'r'), nullptr);
        EXPECT_EQ(zmavec(12, 'x', 0, 0, 1, work, 'r'), nullptr);
        EXPECT_EQ(zmavec(12, 'r', 0, 0, 1, work, 'q'), nullptr);
        EXPECT_EQ(zmavec(12, 'r', 0, 0, 1, nullptr, 'r'), nullptr);
        EXPECT_EQ(zmacb()->proc.error, before + 5);
        zmaclea(0);
    }), -1);
    std::string log = host->log();
    EXPECT_NE(log.find("ERROR: zmavec: 12, last = 1 < first = 2."), std::string::npos);
    EXPECT_NE(log.find("ERROR: zmavec: 12, last=3 >= ncols=3."), std::string::npos);
    EXPECT_NE(log.find("ERROR: zmavec: 12, invalid rowcol=x."), std::string::npos);
    EXPECT_NE(log.find("ERROR: zmavec: 12, invalid action=q."), std::string::npos);
    EXPECT_NE(log.find("ERROR: zmavec: 12, workptr may not be NULL with 'b' matrices."),
              std::string::npos);
}

struct TablCase {
    int rows, cols;
    char type;
    char which;
    int expect;
};

TEST(OpsAccess, Lookup)
{
    const TablCase cases[] = {
        {1, 1, 'r', 'v', 1}, {1, 5, 'c', 'v', 5}, {5, 1, 'c', 'v', 5}, {3, 3, 'r', 'v', 0},
        {1, 1, 'd', 'v', 0}, {3, 4, 'r', 'r', 3}, {3, 4, 'r', 'c', 4}, {3, 3, 'u', 't', 'u'},
        {3, 4, 'r', 'i', 1}, {3, 4, 'r', 'j', 0}, {3, 4, 'c', 'i', 0}, {3, 4, 'c', 'j', 1},
        {1, 4, 'c', 'i', 1}, {3, 3, 'l', 'i', 1}, {3, 3, 'u', 'j', 1}, {3, 3, 's', 'i', 0},
        {3, 3, 'd', 'i', 1}, {3, 3, 'd', 'j', 1}, {3, 3, 'b', 'j', 0}, {3, 3, 's', 'z', -1},
    };
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        for (const TablCase &c : cases) {
            make_seq(13, c.rows, c.cols, c.type, 0);
            EXPECT_EQ(zmatabl(13, c.which), c.expect) << c.rows << c.cols << c.type << c.which;
        }
        EXPECT_EQ(zmatabl(14, 't'), '.');
        EXPECT_EQ(zmatabl(14, 'm'), '.');
        EXPECT_EQ(zmatabl(13, 'l'), 'u');
        zmakey(13, 'l');
        EXPECT_EQ(zmatabl(13, 'l'), 'l');
        EXPECT_EQ(zmatabl(13, 'm'), 'm');
        zmaclea(0);
        zmatodi(13);
        EXPECT_EQ(zmatabl(13, 'm'), 'd');
    }), -1);
    EXPECT_NE(host->log().find("ERROR: zmatabl: invalid whichone: z."), std::string::npos);
}

TEST(OpsAccess, TypeChanges)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(15, 2, 3, 'r', grid(2, 3));
            zmaname(15, "MAT", 20, 21, 22, 23);
            zmatype(15, 't');
            EXPECT_EQ(zmatabl(15, 't'), 'c');
            EXPECT_EQ(dense(15), (std::vector<double>{1, 11, 2, 12, 3, 13})) << words;
            EXPECT_EQ(zmaent(15)->rownames, 21);
            EXPECT_EQ(zmaent(15)->collabels, 22);
            zmatype(15, 't');
            EXPECT_EQ(zmaent(15)->nrows, 2);
            EXPECT_EQ(dense(15), grid(2, 3));
            EXPECT_EQ(zmaent(15)->rownames, 20);
            EXPECT_STREQ(zmaent(15)->name, "MAT");

            make(16, 3, 3, 'l', grid(3, 3));
            zmatype(16, 't');   // l becomes u: the transpose
            EXPECT_EQ(dense(16), (std::vector<double>{1, 11, 21, 0, 12, 22, 0, 0, 23}));

            make(17, 3, 3, 'd', grid(3, 3));
            zmatype(17, 'r');
            EXPECT_EQ(zmaent(17)->nrows, 1);
            EXPECT_EQ(dense(17), (std::vector<double>{1, 12, 23}));

            make(18, 1, 4, 'r', grid(1, 4));
            zmatype(18, 'c');
            EXPECT_EQ(zmaent(18)->nrows, 4);
            EXPECT_EQ(dense(18), (std::vector<double>{1, 2, 3, 4}));
            zmatype(18, 'd');   // a vector becomes the diagonal
            EXPECT_EQ(dense(18)[5], 2.0);

            make(19, 3, 3, 'r', grid(3, 3));
            zmatype(19, 's');
            EXPECT_EQ(zmatabl(19, 't'), 'r');
        }), -1);
        EXPECT_NE(host->log().find("ERROR: zmatype: cannot create a s matrix from a r matrix."),
                  std::string::npos);
    }
}

TEST(OpsAccess, Fills)
{
    for (const std::string &words : configurations()) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            make(20, 3, 4, 'r', grid(3, 4));
            EXPECT_EQ(zmareps(20, 0.5, 1, -1, 2, 2, ' '), 0);   // rows 1.., column 2
            std::vector<double> want = grid(3, 4);
            want[6] = want[10] = 0.5;
            EXPECT_EQ(dense(20), want) << words;
            EXPECT_EQ(zmareps(20, 9, -5, 0, -1, -1, ' '), 0);   // row 0, every column
            want[0] = want[1] = want[2] = want[3] = 9;
            EXPECT_EQ(dense(20), want) << words;

            EXPECT_EQ(zmareps(21, 2.5, 0, 40, 0, 40, 's'), 0);
            EXPECT_EQ(zmatabl(21, 't'), 's');
            std::vector<double> all = dense(21);
            EXPECT_EQ(all.size(), 1600u);
            for (double v : all)
                ASSERT_EQ(v, 2.5);

            int before = zmacb()->proc.error;
            zmareps(20, 1, 0, 3, 0, 0, ' ');   // row 3 does not exist
            EXPECT_EQ(zmacb()->proc.error, before + 1);
            EXPECT_EQ(dense(20), want);
        }), -1);
        EXPECT_NE(host->log().find("ERROR: zmareps: index out of range: rows=0 3, cols=0 0."),
                  std::string::npos);
    }
}

}  // namespace
