// Locks and keys, reading and writing pointers, and the cleanup that ends
// every store operation (result placement by swap or copy).
#include <gtest/gtest.h>

#include "module/com.h"
#include "tests/zma/zma_fixture.h"

namespace {

using zmatest::alloc_filled;
using zmatest::as_operation;
using zmatest::contents;
using zmatest::make_host;
using zmatest::with_store;

// Each row puts matrix 3 in its start lock, applies one key, and checks the lock and, where given,
// numused afterwards.
struct KeyCase {
    char start;   // lock before the key ('.' = unallocated)
    char key;
    char lock;    // lock after
    int numused;  // numused after (-1: not checked)
};

// The lock table of the keys on a matrix in memory (or unallocated).
TEST(ZmaKeys, LockTransitions)
{
    // In this table 'b' absorbs every key but 'u', which undoes it; 'p' turns 'l' into 'u'; 'm'
    // turns 'u' into 'f' with numused 1; 'r' releases, leaving numused 0 and type '.'. On an
    // unallocated matrix only 'u', 'p', 'r' and 'm' appear, and all are accepted.
    const KeyCase cases[] = {
        {'u', 'l', 'l', -1}, {'u', 'f', 'l', -1}, {'u', 'b', 'b', -1}, {'u', 'm', 'f', 1},
        {'u', 'u', 'u', -1}, {'u', 'p', 'u', -1}, {'u', 'r', 'u', 0},  {'f', 'l', 'l', -1},
        {'f', 'm', 'f', -1}, {'f', 'u', 'u', -1}, {'f', 'b', 'b', -1}, {'l', 'b', 'b', -1},
        {'l', 'm', 'l', -1}, {'l', 'p', 'u', -1}, {'b', 'l', 'b', -1}, {'b', 'f', 'b', -1},
        {'b', 'p', 'b', -1}, {'b', 'u', 'u', -1}, {'b', 'm', 'b', -1}, {'b', 'b', 'b', -1},
        {'.', 'u', 'u', 0},  {'.', 'p', 'u', 0},  {'.', 'r', 'u', 0},  {'.', 'm', 'f', 1},
    };
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        zmacb()->mem.limit = 0;   // room for every lock, whatever the debug words
        for (const KeyCase &c : cases) {
            // Every row starts by releasing matrix 3 and cleaning up, so no lock or array from the
            // row before survives; releasing an unallocated matrix is accepted.
            zmakey(3, 'r');
            zmaclea(0);
            if (c.start != '.') {
                alloc_filled(3, 2, 2, 'r', 1.0);
                zmaclea(0);                     // now 'u'
                // The key 'f' would give 'l' from 'u' (see the table), so 'f' is reached with 'm'
                // instead.
                if (c.start == 'f')
                    zmakey(3, 'm');
                else if (c.start != 'u')
                    zmakey(3, c.start);
            }
            // An unallocated matrix reports lock 'u'.
            ASSERT_EQ(zmaent(3)->lock, c.start == '.' ? 'u' : c.start);
            EXPECT_EQ(zmakey(3, c.key), 0);
            EXPECT_EQ(zmaent(3)->lock, c.lock) << c.start << " key " << c.key;
            if (c.numused >= 0) {
                EXPECT_EQ(zmaent(3)->numused, c.numused) << c.start << " key " << c.key;
            }
            // Every key other than release leaves the data of 1, 2, 3, 4 untouched.
            if (c.start != '.' && c.key != 'r') {
                EXPECT_EQ(contents(3), (std::vector<double>{1, 2, 3, 4}));
            }
            if (c.key == 'r') {
                EXPECT_EQ(zmaent(3)->type, '.');
            }
        }
    }), -1);
    // No row logs an error, so every transition in the table is a legal one.
    EXPECT_EQ(host->log().find("ERROR"), std::string::npos);
}

TEST(ZmaKeys, BoltingABoltedMatrixWarnsWhenTraced)
{
    // zmacomflow=1 is what lets the warning through; only the second bolt warns, and the lock
    // stays 'b'.
    auto host = make_host("zmacomflow=1");
    EXPECT_EQ(with_store(*host, [&] {
        alloc_filled(2, 2, 2, 'r', 0.0);
        zmakey(2, 'b');
        zmakey(2, 'b');
        EXPECT_EQ(zmaent(2)->lock, 'b');
    }), -1);
    EXPECT_EQ(zmatest::count_of(host->log(), "zmakey : WARNING: bolting a bolted matrix"), 1);
}

TEST(ZmaKeys, LockListAndCleanup)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        // Each allocation pushes its matrix onto the lock list headed by entry 0, so the list
        // reads 3, 2, 1 and ends at -3; bolting 2 does not move it.
        alloc_filled(1, 1, 1, 'r', 0.0);
        alloc_filled(2, 1, 1, 'r', 0.0);
        alloc_filled(3, 1, 1, 'r', 0.0);
        zmakey(2, 'b');
        EXPECT_EQ(zmaent(0)->locknext, 3);      // pushed at the head
        EXPECT_EQ(zmaent(3)->locknext, 2);
        EXPECT_EQ(zmaent(2)->locknext, 1);
        EXPECT_EQ(zmaent(1)->locknext, -3);
        zmaclea(0);
        // Cleanup empties the list, unlocks all but the bolted matrix, and sets each locknext to
        // 0, so 0 marks a matrix not on the list.
        EXPECT_EQ(zmaent(0)->locknext, -3);
        EXPECT_EQ(zmaent(1)->lock, 'u');
        EXPECT_EQ(zmaent(2)->lock, 'b');        // bolted stays bolted
        EXPECT_EQ(zmaent(3)->lock, 'u');
        for (int m : {1, 2, 3})
            EXPECT_EQ(zmaent(m)->locknext, 0);
        // zmakeyl: fastens first, skips -3, sums the results.
        EXPECT_EQ(zmakeyl('l', 3, 1, ZMA_NOARG, 3), 0);
        // With three matrices given, 1 and 3 are locked and 3, locked last, heads the list again.
        EXPECT_EQ(zmaent(1)->lock, 'l');
        EXPECT_EQ(zmaent(3)->lock, 'l');
        EXPECT_EQ(zmaent(0)->locknext, 3);
    }), -1);
}

// Releasing matrix 0 inside an operation frees its array but leaves numused at 1, so entry 0 stays
// reserved as at the start.
TEST(ZmaKeys, ReleaseOfMatrixZeroKeepsItInUse)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        as_operation([&] {
            ASSERT_EQ(zmaallo(0, 2, 2, 'r'), 0);
            zmakey(0, 'r');
            EXPECT_EQ(zmaent(0)->numused, 1);
            EXPECT_EQ(zmaent(0)->type, '.');
        });
    }), -1);
}

// A 2x2 's' needs 3 elements and fits in the 9 of the 3x3 'r', so the array and its place in the
// memory list are kept: ptr[2] still holds the third fill value, 12. A 4x4 'r' needs 16, so it
// gets a new array placed after matrix 5.
TEST(ZmaKeys, ReallocationWithFewerElementsStaysInPlace)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        alloc_filled(4, 3, 3, 'r', 10.0);
        alloc_filled(5, 1, 1, 'r', 0.0);
        double *before = zmaent(4)->ptr;
        std::vector<int> list_before = zmatest::memory_list();
        ASSERT_EQ(zmaallo(4, 2, 2, 's'), 0);
        EXPECT_EQ(zmaent(4)->ptr, before);
        EXPECT_EQ(zmaent(4)->memspace, 9);
        EXPECT_EQ(zmaent(4)->ptr[2], 12.0);     // contents kept
        EXPECT_EQ(zmatest::memory_list(), list_before);
        ASSERT_EQ(zmaallo(4, 4, 4, 'r'), 0);    // more: a new array, appended as newest
        EXPECT_EQ(zmaent(4)->memspace, 16);
        EXPECT_EQ(zmatest::memory_list(), (std::vector<int>{5, 4}));
    }), -1);
}

// An unlocked output takes the result by swap: matrix 5 takes matrix 0's array, type and size.
TEST(ZmaKeys, CleanupSwapsResultIntoLockedOutput)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        alloc_filled(5, 2, 2, 'r', 100.0);
        double *old = zmaent(5)->ptr;
        (void)old;
        as_operation([&] {
            ASSERT_EQ(zmaallo(0, 3, 3, 's'), 0);
            double *p = zmawrit(0);
            for (int i = 0; i < 6; ++i)
                p[i] = i + 0.5;
            double *result = zmaent(0)->ptr;
            zmaclea(5);
            EXPECT_EQ(zmaent(5)->ptr, result);
        });
        int r = 0, c = 0;
        EXPECT_EQ(zmagord(5, &r, &c), 's');
        EXPECT_EQ(r, 3);
        EXPECT_EQ(c, 3);
        // A 3x3 's' holds 3 * 4 / 2 = 6 elements.
        EXPECT_EQ(zmaent(5)->memspace, 6);
        EXPECT_EQ(zmaent(5)->lock, 'u');
        EXPECT_EQ(contents(5), (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
        EXPECT_EQ(zmaent(0)->type, '.');
        EXPECT_EQ(zmaent(0)->ptr, nullptr);
        EXPECT_EQ(zmaent(0)->numused, 1);
        EXPECT_EQ(zmatest::memory_list(), (std::vector<int>{5}));
        // A total of 6 means matrix 5's old 4-element array was freed, not kept.
        EXPECT_EQ(zmacb()->mem.memspace, 6.0);
    }), -1);
}

// A bolted output keeps its own array: the result is copied in, type and size follow it, and
// memspace stays at the 9 of room though only 6 are used.
TEST(ZmaKeys, CleanupCopiesResultIntoBoltedOutput)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        alloc_filled(5, 3, 3, 'r', 100.0);      // room for 9 elements
        zmakey(5, 'b');
        double *own = zmaent(5)->ptr;
        as_operation([&] {
            ASSERT_EQ(zmaallo(0, 3, 3, 's'), 0);
            double *p = zmawrit(0);
            for (int i = 0; i < 6; ++i)
                p[i] = -i;
            zmaclea(5);
        });
        EXPECT_EQ(zmaent(5)->ptr, own);
        EXPECT_EQ(zmaent(5)->type, 's');
        EXPECT_EQ(zmaent(5)->lock, 'b');
        EXPECT_EQ(zmaent(5)->memspace, 9);
        EXPECT_EQ(contents(5), (std::vector<double>{0, -1, -2, -3, -4, -5}));
        EXPECT_EQ(zmaent(0)->type, '.');
        EXPECT_EQ(zmacb()->mem.memspace, 9.0);  // matrix 0's array went back
    }), -1);
}

// The bolted array has room for 4 elements, and a 3x3 'r' result needs 9, so cleanup cannot copy
// it in.
TEST(ZmaKeys, TooSmallBoltedOutputIsAnError)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [&] {
        alloc_filled(5, 2, 2, 'r', 0.0);
        zmakey(5, 'b');
        as_operation([&] {
            ASSERT_EQ(zmaallo(0, 3, 3, 'r'), 0);
            zmaclea(5);
        });
        ADD_FAILURE() << "the step should have ended";
    }), 1012);
    EXPECT_NE(host->log().find("ERROR: zmaclea: not enough room for output in bolted or "
                               "suballocated matrix number 5."), std::string::npos);
    EXPECT_NE(host->log().find("The matrix store stopped the procedure"), std::string::npos);
}

// One misuse: the call run as a whole step, and the error line it must leave in the log.
struct MisuseCase {
    const char *name;
    std::function<void()> call;
    const char *line;
};

// Each misuse ends the step with 1012 after its error line; the next step
// of the same host runs normally.
TEST(ZmaKeys, MisuseEndsTheStep)
{
    // The bad key is reported by its character code, 113 for 'q'. The read case sets no limit and
    // unlocks matrix 2 before reading it.
    const MisuseCase cases[] = {
        {"proc code allocates 0", [] { zmaallo(0, 1, 1, 'r'); },
         "ERROR: zmaallo: proc code may not allocate matrix 0."},
        {"not square", [] { zmaallo(1, 2, 3, 's'); }, "ERROR: zmaallo: matrix 1 is type s but not square."},
        {"bad type", [] { zmaallo(1, 2, 3, 'x'); }, "ERROR: zmaallo: matrix 1 has invalid type x."},
        {"negative", [] { zmaallo(1, -2, 3, 'r'); }, "ERROR: zmaallo: negative rows=-2 or columns=3."},
        {"out of range", [] { zmaallo(49, 1, 1, 'r'); }, "ERROR: zmaallo: matrix number 49 out of range."},
        {"lock unallocated", [] { zmakey(7, 'l'); }, "ERROR: zmakey: matrix=7 is unallocated, key=l."},
        {"bad key", [] { zmakey(7, 'q'); }, "ERROR: zmakey: matrix=7 invalid key=113."},
        {"read unlocked", [] { zmacb()->mem.limit = 0; alloc_filled(2, 1, 1, 'r', 0); zmakey(2, 'u'); zmaread(2); },
         "ERROR: zmaread: matrix 2 has lock u."},
        {"element count type", [] { zmanele(2, 2, 'q'); }, "ERROR: zmanele: q is an invalid matrix type."},
        {"gord range", [] { int r, c; zmagord(-3, &r, &c); }, "ERROR: zmagord: matrix number -3 out of range."},
    };
    // All cases share one host, so each ending step must give back its pools and file; the normal
    // step at the end shows the host still works.
    auto host = make_host("");
    for (const MisuseCase &c : cases) {
        EXPECT_EQ(with_store(*host, c.call), 1012) << c.name;
        EXPECT_NE(host->log().find(c.line), std::string::npos) << c.name;
    }
    EXPECT_EQ(with_store(*host, [] { alloc_filled(1, 2, 2, 'r', 0); }), -1);
    EXPECT_EQ(host::store_state().live_pools, 0);
    EXPECT_EQ(host::store_state().open_util_files, 0);
}

TEST(ZmaKeys, ToleratedErrorsAreCountedUntilTheLimit)
{
    // With zmaabort=2 each error is counted and the call returns, until the third error, which
    // ends the step.
    auto host = make_host("zmaabort=2");
    int counts[2] = {0, 0};
    EXPECT_EQ(with_store(*host, [&] {
        zmakey(7, 'l');
        counts[0] = zmacb()->proc.error;
        zmakey(7, 'b');
        counts[1] = zmacb()->proc.error;
        zmakey(7, 'f');
        ADD_FAILURE() << "the third error should end the step";
    }), 1012);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 2);
}

}  // namespace
