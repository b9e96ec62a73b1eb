// Diagnostics of the store: the descriptor dump, the consistency check,
// the memory map with its overlap detection and the guard byte check.
#include <gtest/gtest.h>

#include "module/com.h"
#include "tests/zma/zma_fixture.h"

namespace {

using zmatest::alloc_filled;
using zmatest::count_of;
using zmatest::make_host;
using zmatest::with_store;

TEST(ZmaDiag, DumpOfTheMarkerHasOnlyItsFrame)
{
    auto host = make_host("");
    EXPECT_EQ(with_store(*host, [] {
        // Neither -3 nor 49 is an allocated matrix. The log shows only the frame with the number,
        // and "(NOARG)" for -3.
        zmadump(-3);
        zmadump(49);
        alloc_filled(4, 2, 3, 'c', 0.0);
        zmadump(4);
    }), -1);
    std::string log = host->log();
    const std::string rule = "-----------------------------------------";
    EXPECT_NE(log.find(rule + "\nMatrix number     = -3 (NOARG)\n" + rule), std::string::npos);
    EXPECT_NE(log.find(rule + "\nMatrix number     = 49 \n" + rule), std::string::npos);
    EXPECT_NE(log.find("Matrix number     = 4 \nNumber of rows    = 2 \nNumber of columns = 3 \n"
                       "Type              = c \nLock              = l "),
              std::string::npos);
    // 6 is the 2 rows times 3 columns of matrix 4.
    EXPECT_NE(log.find("Memory space      = 6"), std::string::npos);
}

TEST(ZmaDiag, CheckFindsAndRepairs)
{
    auto host = make_host("zmaabort=10 zmamemflow=1");
    int errors = 0;
    EXPECT_EQ(with_store(*host, [&] {
        ZMACB *zc = zmacb();
        // proc.error accumulates across calls. The first check counts 1, and a sound entry adds
        // nothing.
        zmachek(5);                                // unallocated: invalid
        EXPECT_EQ(zc->proc.error, 1);
        alloc_filled(5, 2, 2, 'r', 0.0);
        zmachek(5);
        EXPECT_EQ(zc->proc.error, 1);              // a sound entry: nothing found
        // Corrupts three fields of the shared state. The next check restores each one (type to
        // matrix 5's 'r') and adds three errors, giving 4.
        zc->mem.zero = 3.0;
        zc->proc.type = 'q';
        zc->proc.base = 7;
        zmachek(5);
        EXPECT_EQ(zc->mem.zero, 0.0);
        EXPECT_EQ(zc->proc.type, 'r');
        EXPECT_EQ(zc->proc.base, 0);
        EXPECT_EQ(zc->proc.error, 4);
        // Checking a different number makes zmachek examine matrix 5 as a listed entry.
        // Re-appending afterwards restores the list before the store closes, and the count is read
        // before with_store returns.
        zma_list_unlink(5);                        // holds an array, not on the list
        zmachek(1 /* another number, so 5 is examined */);
        zma_list_append(5);
        errors = zc->proc.error;
    }), -1);
    EXPECT_EQ(errors, 5);   // 1 unallocated and 5 off the list: one error for both
    std::string log = host->log();
    EXPECT_NE(log.find("ERROR: zmachek: invalid matrix=5."), std::string::npos);
    EXPECT_NE(log.find("ERROR: zmachek: static zero is nonzero."), std::string::npos);
    EXPECT_NE(log.find("ERROR: zmachek: zZMAPROC.type=q is invalid."), std::string::npos);
    EXPECT_NE(log.find("ERROR: zmachek: ZMAPROC.base=7 is invalid."), std::string::npos);
    EXPECT_NE(log.find("but matrix not in memory list."), std::string::npos);
}

TEST(ZmaDiag, MapShowsOverlapsAndStrayArrays)
{
    // The same scenario runs once under each zmamap setting.
    for (const char *words : {"zmamap=1", "zmamap=3"}) {
        auto host = make_host(words);
        EXPECT_EQ(with_store(*host, [&] {
            zmacb()->mem.limit = 0;                  // every array in the main pool
            alloc_filled(1, 1, 10, 'r', 0.0);
            alloc_filled(2, 1, 4, 'r', 0.0);
            alloc_filled(3, 1, 2, 'r', 0.0);
            zmamap();
            ZMAMAT *two = zmaent(2);
            double *own = two->ptr;
            two->ptr = zmaent(1)->ptr + 2;           // two arrays sharing memory
            zma_list_unlink(3);                      // an array missing from the list
            // The memspace values are recorded before the second map to show that mapping the
            // overlap and the stray array leaves them unchanged.
            int spaces[3] = {zmaent(1)->memspace, zmaent(2)->memspace, zmaent(3)->memspace};
            zmamap();
            EXPECT_EQ(zmaent(1)->memspace, spaces[0]);
            EXPECT_EQ(zmaent(2)->memspace, spaces[1]);
            EXPECT_EQ(zmaent(3)->memspace, spaces[2]);
            // Restores matrix 2's own array and puts matrix 3 back on the list so that teardown
            // sees the original layout.
            zmaent(2)->ptr = own;
            zma_list_append(3);
        }), -1) << words;
        // the traces go into the log, the map's lines into the listing
        const std::string log = host->log(), map = host->listing();
        // Besides the two explicit calls, one "enter" trace appears for each logged zmafree.
        EXPECT_EQ(count_of(log, "zmamap : enter."), 2 + count_of(log, "zmafree: free matrix")) << words;
        EXPECT_NE(map.find("memory list: 1  2  3 "), std::string::npos) << words;
        EXPECT_NE(map.find("*** not in memory list: matrix 3 "), std::string::npos) << words;
        EXPECT_EQ(log.find("memory list:"), std::string::npos) << words;
        // With zmamap=1, or when the drawing is too wide, the overlap is reported in the log.
        // Otherwise it is marked in the listing's map.
        bool wide = log.find("too wide to draw") != std::string::npos;
        if (std::string(words) == "zmamap=1" || wide) {
            EXPECT_NE(log.find("*** OVERLAP *** 1 2"), std::string::npos) << words;
        } else {
            EXPECT_NE(map.find("  *** OVERLAP ***"), std::string::npos) << words;
        }
    }
}

TEST(ZmaDiag, SentinelCheckReportsOverwrittenGuards)
{
    auto host = make_host("zmasentinel=1");
    EXPECT_EQ(with_store(*host, [] {
        alloc_filled(1, 2, 2, 'r', 0.0);
        alloc_filled(2, 2, 2, 'r', 0.0);
        zmakey(1, 'u');
        // Points just past matrix 2's four doubles (2 x 2), where its tail guard lies.
        auto *tail = reinterpret_cast<unsigned char *>(zmaent(2)->ptr + 4);
        tail[0] = 7;
        // The sentinel check run on this key change of matrix 1 reports matrix 2 with tail=7.
        // Matrix 1, whose guards are untouched, is not reported.
        zmakey(1, 'l');
        // Writes back 66, the value the logged head shows, so the tail guard matches again before
        // the store closes.
        tail[0] = 66;
    }), -1);
    std::string log = host->log();
    EXPECT_NE(log.find("zmakey : sentinel checking, matrix=2  lock=l key=l, head=66, tail=7."),
              std::string::npos);
    EXPECT_EQ(log.find("sentinel checking, matrix=1 "), std::string::npos);   // intact
}

}  // namespace
