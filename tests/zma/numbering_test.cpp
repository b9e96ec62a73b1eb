// Numbering, table growth and the descriptor routines of the matrix store.
#include <gtest/gtest.h>

#include "module/com.h"
#include "tests/zma/zma_fixture.h"

namespace {

using zmatest::as_operation;
using zmatest::make_host;
using zmatest::with_store;

TEST(ZmaNumbering, WorkRequestsTakeMinusTwoThenMinusOneThenGrowTheTable)
{
    auto host = make_host("zmamemflow=2");
    int a = 0, b = 0, c = 0, matmax_after = 0, worklevel_c = -1;
    // Every number from 1 to matmax is marked used before the operation, so the third work request
    // finds no free positive number: the first two take -2 and -1, and the third grows the table
    // from 48 to 59 and gets 49.
    EXPECT_EQ(with_store(*host, [&] {
        for (int k = 1; k <= zmacb()->mem.matmax; ++k)
            zmaent(k)->numused = 1;
        as_operation([&] {
            a = zmanum(WORKSTRUCT);
            b = zmanum(WORKSTRUCT);
            c = zmanum(WORKSTRUCT);
            worklevel_c = zmaent(c)->worklevel;
            // Only the positive work number is expected on the lock list that starts at entry 0;
            // the test does not check -2 or -1 here.
            EXPECT_EQ(zmaent(0)->locknext, c);  // a positive work matrix is on the lock list
            zmaclea(0);
        });
        matmax_after = zmacb()->mem.matmax;
        // The cleanup at the end of the operation must release the grown work number and the
        // negative ones alike.
        EXPECT_EQ(zmaent(c)->numused, 0);       // released by the cleanup
        EXPECT_EQ(zmaent(-2)->numused, 0);
    }), -1);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, 49);
    EXPECT_EQ(worklevel_c, 1);
    EXPECT_EQ(matmax_after, 59);
    std::string log = host->log();
    // The log messages come from zmamemflow=2; the second is the advice printed whenever the table
    // has to grow.
    EXPECT_NE(log.find("zmanum : reallocate matrix table with 59 matrices."), std::string::npos);
    EXPECT_NE(log.find("Unless you really cannot know in advance"), std::string::npos);
    EXPECT_NE(log.find("zmanum : return, (POSITIVE WORK MATRIX NUMBER) num=49."), std::string::npos);
}

TEST(ZmaNumbering, GrowthKeepsEntriesAndLeaveAccounting)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        ZMACB *zc = zmacb();
        zmaname(7, "SEVEN", 1, 2, 3, 4);
        zmaallo(7, 2, 3, 'r');
        double *p = zmawrit(7);
        for (int i = 0; i < 6; ++i)
            p[i] = i * 1.5;
        int leave_before = zc->proc.leave;
        // Numbers 1 to 4 stay free but zmanum(5) asks for 5 itself, which is taken, so the table
        // still grows.
        for (int k = 5; k <= zc->mem.matmax; ++k)
            zmaent(k)->numused = 1;
        EXPECT_EQ(zmanum(5), 49);            // old matmax + 1
        EXPECT_EQ(zc->mem.matmax, 59);
        // The table holds entries -3 to matmax, so 48 numbers need 52 entries and 59 need 63;
        // leave is charged 1.5 times the table size in doubles, and only the difference between
        // the two sizes is added.
        long oldbytes = 52L * sizeof(ZMAMAT), newbytes = 63L * sizeof(ZMAMAT);
        EXPECT_EQ(zc->proc.leave, leave_before + static_cast<int>(1.5 * newbytes / 8) -
                                      static_cast<int>(1.5 * oldbytes / 8));
        // Names, descriptor fields and array contents of an existing matrix must survive the move
        // to the larger table, as must entry -3.
        EXPECT_STREQ(zmaent(7)->name, "SEVEN");
        EXPECT_EQ(zmaent(7)->colnames, 2);
        EXPECT_EQ(zmaent(7)->collabels, 4);
        EXPECT_EQ(zmaent(7)->ptr[5], 7.5);
        EXPECT_STREQ(zmaent(-3)->name, "(NOARG)");
        // The ten entries added by growth start free: type '.', unlocked and unused.
        for (int k = 50; k <= 59; ++k) {
            EXPECT_EQ(zmaent(k)->type, '.');
            EXPECT_EQ(zmaent(k)->lock, 'u');
            EXPECT_EQ(zmaent(k)->numused, 0);
        }
    }), -1);
}

TEST(ZmaNumbering, NumberBeyondMatmaxGrowsToHoldIt)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        // A number above matmax grows the table to that number plus 10, here 60 to 70, and comes
        // back marked used.
        EXPECT_EQ(zmanum(60), 60);
        EXPECT_EQ(zmacb()->mem.matmax, 70);
        EXPECT_EQ(zmaent(60)->numused, 1);
        EXPECT_EQ(zmanum(1), 1);             // a free number needs no growth
        EXPECT_EQ(zmacb()->mem.matmax, 70);
    }), -1);
}

TEST(ZmaNumbering, SmallInitialTableFromDebugWord)
{
    auto host = make_host("zmamatmax=1");
    EXPECT_EQ(with_store(*host, [&] {
        EXPECT_EQ(zmacb()->mem.matmax, 1);
        as_operation([&] {
            EXPECT_EQ(zmanum(WORKSTRUCT), -2);
            EXPECT_EQ(zmanum(WORKSTRUCT), -1);
            // With matmax 1, -2, -1 and 1 are free; the fourth request needs 2, so the table grows
            // to 2 + 10.
            EXPECT_EQ(zmanum(WORKSTRUCT), 1);
            EXPECT_EQ(zmanum(WORKSTRUCT), 2);   // grows: 2 + 10
            EXPECT_EQ(zmacb()->mem.matmax, 12);
            zmaclea(0);
        });
    }), -1);
}

TEST(ZmaNumbering, NumberListCarriesTheCallersDepth)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        as_operation([&] {
            int a = 0, b = 0, c = 0;
            // zmanuml fills the given count of pointers and returns that count.
            EXPECT_EQ(zmanuml(WORKSTRUCT, 3, &a, &b, &c), 3);
            EXPECT_EQ(a, -2);
            EXPECT_EQ(b, -1);
            EXPECT_EQ(c, 1);
            // Work numbers carry the worklevel of the operation that asked for them, so the
            // operation's cleanup releases all three.
            for (int m : {a, b, c})
                EXPECT_EQ(zmaent(m)->worklevel, 1) << m;
            zmaclea(0);
            for (int m : {a, b, c})
                EXPECT_EQ(zmaent(m)->numused, 0) << m;
        });
        int x = 0, y = 0;
        // Consecutive numbers from 10 are handed out outside any operation, with worklevel 0.
        EXPECT_EQ(zmanuml(10, 2, &x, &y), 2);
        EXPECT_EQ(x, 10);
        EXPECT_EQ(y, 11);
        EXPECT_EQ(zmaent(11)->worklevel, 0);
    }), -1);
}

struct EleCase {
    int rows, cols;
    char type;
    int count;
};

TEST(ZmaNumbering, ElementCounts)
{
    // Square and band types use only cols: 4 for 's' gives 4*5/2 = 10, 7 for 'u' and 'l' gives
    // 7*8/2 = 28 even with 0 or 9 rows, 'b' and 'd' give n, and a free type or zero rows give 0.
    const EleCase cases[] = {
        {3, 4, 'r', 12}, {3, 4, 'c', 12}, {4, 4, 's', 10}, {5, 5, 'b', 5}, {0, 7, 'u', 28},
        {9, 7, 'l', 28}, {6, 6, 'd', 6},  {3, 3, '.', 0},  {0, 5, 'r', 0},
    };
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        for (const EleCase &c : cases)
            EXPECT_EQ(zmanele(c.rows, c.cols, c.type), c.count) << c.rows << "x" << c.cols << c.type;
    }), -1);
}

TEST(ZmaNumbering, DescriptorRoutines)
{
    auto host = make_host("zmacomflow=2");
    EXPECT_EQ(with_store(*host, [&] {
        int r = 0, c = 0;
        // 1000 elements fit one row of 125 eight-element columns; 1001 needs 126, leaving 126*8 -
        // 1001 = 7 unused, which the log reports as dif.
        zmanrc(1000, &r, &c);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(c, 125);
        zmanrc(1001, &r, &c);
        EXPECT_EQ(c, 126);
        zmaname(3, "NSROWCOOR", 0, 0, 0, 0);
        // Names are cut to eight characters, and a null name stores an empty string.
        EXPECT_STREQ(zmaent(3)->name, "NSROWCOO");
        zmaname(4, nullptr, 0, 0, 0, 0);
        EXPECT_STREQ(zmaent(4)->name, "");
        ASSERT_EQ(zmaallo(5, 3, 4, 'r'), 0);
        EXPECT_EQ(zmagord(5, &r, &c), 'r');
        EXPECT_EQ(r, 3);
        EXPECT_EQ(c, 4);
        // Zero dimensions ignore the given type and keep the stored one, flattening the 12
        // elements into a vector of that kind: a row 1 x 12 for 'r', a column 12 x 1 for 'c'.
        zmashap(5, 0, 0, 'c');               // the type stays: a row vector
        EXPECT_EQ(zmagord(5, &r, &c), 'r');
        EXPECT_EQ(r, 1);
        EXPECT_EQ(c, 12);
        zmashap(5, 3, 4, 'c');
        zmashap(5, 0, 0, 'x');
        EXPECT_EQ(zmagord(5, &r, &c), 'c');
        EXPECT_EQ(r, 12);
        EXPECT_EQ(c, 1);
    }), -1);
    std::string log = host->log();
    EXPECT_NE(log.find("zmanrc: return, nrows=1, ncols=126, dif=7."), std::string::npos);
    EXPECT_NE(log.find("zmaname: matrix number=3 corner=NSROWCOOR"), std::string::npos);
}

struct NonzCase {
    char type;
    char rc;
    int k;
    char mode;
    int first, last;
};

TEST(ZmaNumbering, StoredStretchOfRowsAndColumns)
{
    // A 5 x 5 matrix of each type; k = 2.
    const NonzCase cases[] = {
        {'r', 'r', 2, 'r', 0, 4}, {'c', 'c', 2, 'w', 0, 4}, {'s', 'r', 2, 'r', 0, 4},
        {'s', 'c', 2, 'w', 0, 2}, {'b', 'r', 2, 'r', 0, 4}, {'b', 'r', 2, 'w', 0, 0},
        {'l', 'r', 2, 'r', 0, 2}, {'l', 'c', 2, 'r', 2, 4}, {'u', 'r', 2, 'w', 2, 4},
        {'u', 'c', 2, 'r', 0, 2}, {'d', 'r', 2, 'r', 2, 2}, {'d', 'c', 2, 'w', 2, 2},
    };
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        for (const NonzCase &c : cases) {
            // Matrix 1 is reallocated with each type in turn, so every case starts from a fresh 5
            // x 5 shape.
            ASSERT_EQ(zmaallo(1, 5, 5, c.type), 0);
            int first = -1, last = -1;
            // first and last bound the stored elements of row or column k; for 's' a read sees the
            // whole row through symmetry but a write of column 2 only reaches indices 0 to 2, and
            // a diagonal keeps only index k.
            zmanonz(1, c.rc, c.k, &first, &last, c.mode);
            EXPECT_EQ(first, c.first) << c.type << c.rc << c.mode;
            EXPECT_EQ(last, c.last) << c.type << c.rc << c.mode;
        }
    }), -1);
}

}  // namespace
